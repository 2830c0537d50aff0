// The R.jar road with the real tools: Debian's aapt and the JDK's javac and jar. dx is not
// packaged for Debian, so a stand-in records how it is called.

#include "deployment/r_jar.h"

#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include "common/error.h"
#include "common/platform/message_box.h"
#include "common/platform/path.h"
#include "deployment/project_config.h"
#include "support/android_tools.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

std::vector<std::string> JarEntries(const fs::path& AJar) {
    std::vector<std::string> names;
    int error = 0;
    zip_t* zip = zip_open(FromNativePath(AJar).c_str(), ZIP_RDONLY, &error);
    if (!zip)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        names.push_back(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
    zip_close(zip);
    return names;
}

struct RJarFixture : ::testing::Test {
    void SetUp() override {
        if (!test::AndroidToolsInstalled())
            GTEST_SKIP() << "aapt and the JDK are installed by ./test";
        fs::copy(test::ExamplesDir() / "VeltoDemo", Root / "VeltoDemo", fs::copy_options::recursive);
        test::PrepareAndroidTools(Root, Store);
        FSavedBox = SetMessageBoxHandler([this](const std::string& t) { Boxes.push_back(t); });
    }
    void TearDown() override {
        if (FSavedBox)
            SetMessageBoxHandler(FSavedBox);
    }

    void WriteStore(const std::string& ADefault, const std::string& AKeyTool) {
        test::WriteAndroidStore(Root, Store, ADefault, AKeyTool);
    }

    bool Run() {
        Lines.clear();
        return GenerateProject_R_Java_Jar(Project(), "Android", "21.0",
                                          [this](const std::string& ACommandLine, const std::string& ATag,
                                                 const std::string& AOutput) {
                                              Lines.push_back(ATag.empty() ? AOutput : ATag + ":" + AOutput);
                                              if (!ACommandLine.empty())
                                                  ToolRuns.push_back(ACommandLine);
                                          });
    }
    bool Said(const std::string& ALine) const {
        return std::find(Lines.begin(), Lines.end(), ALine) != Lines.end();
    }
    std::string Project() const { return (Root / "VeltoDemo" / "VeltoDemo.dproj").string(); }
    fs::path JarGen() const { return Root / "VeltoDemo" / "VeltoSDK_JarGen" / "VeltoDemo"; }

    TempDir Dir;
    fs::path Root = Dir.Path();
    std::string Store = (Dir.Path() / "HKCU.reg").string();
    ScopedEnv Registry{"VELTOSDK_REGISTRY", Store.c_str()};
    ScopedEnv Logs{"VELTOSDK_LOG_DIR", (Dir.Path() / "log").c_str()};
    std::vector<std::string> Lines, ToolRuns, Boxes;

private:
    TMessageBoxHandler FSavedBox;
};

TEST_F(RJarFixture, BuildsTrimmedRClassesIntoTheJarAndReferencesIt) {
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(Said("paysdk_aar:准备生成R.java"));
    EXPECT_TRUE(Said("paysdk_aar:根据aar包中的R.txt去除R.java中的重复资源定义完成"));
    EXPECT_TRUE(Said("pushsdk_aar:准备生成R.java"));
    EXPECT_TRUE(Said("生成R.jar:任务结束"));

    // paysdk declares three resources in its R.txt: only those stay.
    const std::string pay = ReadBytes(JarGen() / "src" / "com" / "veltopay" / "sdk" / "R.java");
    EXPECT_NE(pay.find("pay_title"), std::string::npos);
    EXPECT_NE(pay.find("pay_accent"), std::string::npos);
    EXPECT_EQ(pay.find("app_name"), std::string::npos);
    EXPECT_EQ(pay.find("push_channel"), std::string::npos);
    EXPECT_NE(pay.find("package com.veltopay.sdk;"), std::string::npos);
    // pushsdk has no R.txt: aapt's R.java as it is, every app resource in it.
    const std::string push = ReadBytes(JarGen() / "src" / "com" / "veltopush" / "sdk" / "R.java");
    EXPECT_NE(push.find("app_name"), std::string::npos);

    const auto classes = JarEntries(JarGen() / "R_JAVA_VeltoDemo.jar");
    for (const char* name : {"com/veltopay/sdk/R.class", "com/veltopay/sdk/R$string.class",
                             "com/veltopush/sdk/R$color.class"})
        EXPECT_NE(std::find(classes.begin(), classes.end(), name), classes.end()) << name;

    const std::string dexed = (Root / "VeltoDemo" / "Android" / "Release" / "R_JAVA_VeltoDemo-dexed.jar").string();
    EXPECT_EQ(ReadBytes(Root / "dx-calls.txt"), "--dex --output " + dexed + " R_JAVA_VeltoDemo.jar\n");
    EXPECT_TRUE(fs::exists(JarGen() / "Generate_R_JAVA.bat"));
    EXPECT_TRUE(fs::exists(JarGen() / "Generate_R_JAVA.sh"));

    TProjectConfig config;
    TStringList jars;
    config.LoadAndroidJarListFromProject(jars, Project());
    EXPECT_EQ(jars.back(), "VeltoSDK_JarGen\\VeltoDemo\\R_JAVA_VeltoDemo.jar");

    const auto cache = nlohmann::json::parse(ReadBytes(JarGen() / "res_files_cache.json"));
    ASSERT_EQ(cache.size(), 3u);
    const fs::path res = Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "res";
    for (const auto& entry : cache) {
        const std::string name = entry["FileName"];
        ASSERT_EQ(name.front(), '\\');
        std::string relative = name.substr(1);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        EXPECT_EQ(entry["MD5"], FileMD5Hex((res / relative).string())) << name;
    }
}

TEST_F(RJarFixture, UnchangedResourcesAnswerAtOnceAndAnyChangeRunsAgain) {
    ASSERT_TRUE(Run());
    const std::string calls = ReadBytes(Root / "dx-calls.txt");
    ToolRuns.clear();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Lines, std::vector<std::string>{"生成R.jar:res目录中文件未修改,不需要重新生成!"});
    EXPECT_TRUE(ToolRuns.empty());
    EXPECT_EQ(ReadBytes(Root / "dx-calls.txt"), calls);

    // Same size, other bytes: still a change.
    const fs::path colors = Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "res" / "values" / "colors.xml";
    std::string text = ReadBytes(colors);
    text[text.find("FF2D7FF9")] = 'E';
    WriteBytes(colors, text);
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Said("生成R.jar:任务结束"));
    // A removed file is a change too.
    fs::remove(Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "res" / "drawable" / "ic_launcher.xml");
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Said("生成R.jar:任务结束"));
}

TEST_F(RJarFixture, ReportsWhatIsMissingAndWritesNothing) {
    // No usable Android SDK settings.
    WriteStore("", "");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Lines, std::vector<std::string>{"Delphi的AndroidSDK配置有问题!"});
    WriteStore("AndroidSDK.sdk", test::InstalledKeyTool());

    const std::string project = ReadBytes(Project());
    fs::remove(Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "AndroidManifest.xml");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Lines, std::vector<std::string>{
                         "生成R.jar:AndroidManifest.xml不存在,请先在Android平台编译Release并运行一次!"});
    WriteBytes(Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "AndroidManifest.xml", "<manifest/>");
    fs::remove_all(Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "res");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Lines, std::vector<std::string>{
                         "生成R.jar:生成目录中不存在res目录,请先在Android平台编译Release并运行一次!"});
    EXPECT_EQ(ReadBytes(Project()), project);
    EXPECT_FALSE(fs::exists(Root / "VeltoDemo" / "VeltoSDK_JarGen"));

    WriteBytes(Project(), "<Project xmlns=\"x\"><ItemGroup/></Project>");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Lines, std::vector<std::string>{"生成R.jar:该工程尚未添加任何jar,不需要处理!"});
}

TEST(ResourceCache, MalformedCacheNamesTheFile) {
    TempDir dir;
    WriteBytes(dir.Path() / "res" / "a.xml", "a");
    WriteBytes(dir.Path() / "cache.json", "[{\"FileName\":");
    try {
        ResourceCacheIsCurrent(dir.File("cache.json"), dir.File("res"));
        FAIL();
    } catch (const EVeltoError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.File("cache.json")), std::string::npos);
    }
    // Another shape of valid JSON is just out of date.
    WriteBytes(dir.Path() / "cache.json", "{\"FileName\":\"\\\\a.xml\"}");
    EXPECT_FALSE(ResourceCacheIsCurrent(dir.File("cache.json"), dir.File("res")));
    WriteResourceCache(dir.File("cache.json"), DigestResourceFiles(dir.File("res")));
    EXPECT_TRUE(ResourceCacheIsCurrent(dir.File("cache.json"), dir.File("res")));
    EXPECT_EQ(FileMD5Hex(dir.File("res/a.xml")), "0CC175B9C0F1B6A831C399E269772661");
}

} // namespace
} // namespace velto
