// The R.jar road with the real tools: Debian's aapt and the JDK's javac and jar. dx is not
// packaged for Debian, so a stand-in records how it is called.

#include "deployment/r_jar.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include "common/error.h"
#include "common/platform/message_box.h"
#include "common/platform/path.h"
#include "deployment/project_config.h"
#include "deployment/resource_cache.h"
#include "support/android_tools.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// Lists entry names via libzip and returns an empty list when the file cannot be opened as a zip,
// so a non-empty result shows that the jar exists and is a real archive.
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

// Skips unless the tools are installed, then works on a copy of the example project inside the
// temp folder so runs never touch the originals.
struct RJarFixture : ::testing::Test {
    void SetUp() override {
        if (!test::AndroidToolsInstalled())
            GTEST_SKIP() << "aapt and the JDK are installed by ./test";
        fs::copy(test::ExamplesDir() / "VeltoDemo", Root / "VeltoDemo", fs::copy_options::recursive);
        test::PrepareAndroidTools(Root, Store);
        // The handler collects message-box text in Boxes; the previous handler is kept for
        // TearDown.
        FSavedBox = SetMessageBoxHandler([this](const std::string& t) { Boxes.push_back(t); });
    }
    void TearDown() override {
        // FSavedBox is empty when SetUp skipped before installing a handler, so nothing is
        // restored then.
        if (FSavedBox)
            SetMessageBoxHandler(FSavedBox);
    }

    // Writes the registry store at Store with the given default SDK name and keytool path.
    void WriteStore(const std::string& ADefault, const std::string& AKeyTool) {
        test::WriteAndroidStore(Root, Store, ADefault, AKeyTool);
    }

    // Lines is cleared on each call while ToolRuns keeps growing until a test clears it. Output is
    // stored as "tag:output", or as the output alone when the tag is empty. Only callbacks with a
    // command line are recorded in ToolRuns.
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
    bool SaidStartingWith(const std::string& APrefix) const {
        return std::any_of(Lines.begin(), Lines.end(),
                           [&](const std::string& l) { return l.starts_with(APrefix); });
    }
    bool RanToolWith(const std::string& AText) const {
        return std::any_of(ToolRuns.begin(), ToolRuns.end(), [&](const std::string& r) {
            return r.find(AText) != std::string::npos;
        });
    }
    // A tool stand-in: a sh script with the given body.
    static void StandIn(const fs::path& APath, const std::string& ABody) {
        // Removing first replaces a symlink made by useRealTools instead of writing the script
        // through it into the real JDK tool.
        fs::remove(APath);
        WriteBytes(APath, "#!/bin/sh\n" + ABody);
        // owner_all includes the execute bit, so the script can be run as a tool.
        fs::permissions(APath, fs::perms::owner_all);
    }
    fs::path RJar() const { return JarGen() / "R_JAVA_VeltoDemo.jar"; }
    fs::path PayManifest() const {
        return Root / "VeltoDemo" / "libs" / "paysdk_aar" / "AndroidManifest.xml";
    }
    std::string Project() const { return (Root / "VeltoDemo" / "VeltoDemo.dproj").string(); }
    fs::path JarGen() const { return Root / "VeltoDemo" / "VeltoSDK_JarGen" / "VeltoDemo"; }

    // Member order matters: Root and Store come from Dir, and the two ScopedEnv members come after
    // Store so Registry can use Store's text. Both variables stay set for the fixture's lifetime.
    TempDir Dir;
    fs::path Root = Dir.Path();
    std::string Store = (Dir.Path() / "HKCU.reg").string();
    ScopedEnv Registry{"VELTOSDK_REGISTRY", Store.c_str()};
    ScopedEnv Logs{"VELTOSDK_LOG_DIR", (Dir.Path() / "log").c_str()};
    std::vector<std::string> Lines, ToolRuns, Boxes;

private:
    TMessageBoxHandler FSavedBox;
};

// The first full run should build the jar and reference it without showing any message box. It
// also leaves the generated sources, the scripts and a digest cache behind.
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
    // paysdk's R.java keeps only resources listed in its R.txt, so the app's own names are gone.
    EXPECT_EQ(pay.find("app_name"), std::string::npos);
    EXPECT_EQ(pay.find("push_channel"), std::string::npos);
    EXPECT_NE(pay.find("package com.veltopay.sdk;"), std::string::npos);
    // pushsdk has no R.txt: aapt's R.java as it is, every app resource in it.
    const std::string push = ReadBytes(JarGen() / "src" / "com" / "veltopush" / "sdk" / "R.java");
    EXPECT_NE(push.find("app_name"), std::string::npos);

    // The jar must also hold nested classes such as R$string, not just R.class.
    const auto classes = JarEntries(JarGen() / "R_JAVA_VeltoDemo.jar");
    for (const char* name : {"com/veltopay/sdk/R.class", "com/veltopay/sdk/R$string.class",
                             "com/veltopush/sdk/R$color.class"})
        EXPECT_NE(std::find(classes.begin(), classes.end(), name), classes.end()) << name;

    const std::string dexed = (Root / "VeltoDemo" / "Android" / "Release" / "R_JAVA_VeltoDemo-dexed.jar").string();
    // The dx call is recorded exactly: the input jar by its bare name and the dexed output as a
    // full path under Android/Release.
    EXPECT_EQ(ReadBytes(Root / "dx-calls.txt"), "--dex --output " + dexed + " R_JAVA_VeltoDemo.jar\n");
    EXPECT_TRUE(fs::exists(JarGen() / "Generate_R_JAVA.bat"));
#ifndef _WIN32
    EXPECT_TRUE(fs::exists(JarGen() / "Generate_R_JAVA.sh"));
#endif

    TProjectConfig config;
    TStringList jars;
    config.LoadAndroidJarListFromProject(jars, Project());
    // The jar is referenced by a backslash path relative to the project folder and is appended
    // after the existing jars.
    EXPECT_EQ(jars.back(), "VeltoSDK_JarGen\\VeltoDemo\\R_JAVA_VeltoDemo.jar");

    const auto cache = nlohmann::json::parse(ReadBytes(JarGen() / "res_files_cache.json"));
    ASSERT_EQ(cache.size(), 3u);
    const fs::path res = Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "res";
    // Each cache entry maps a backslash-prefixed path under res to the digest FileMD5Hex gives for
    // that file. The test converts the separators to '/' to reach the file on this system.
    for (const auto& entry : cache) {
        const std::string name = entry["FileName"];
        ASSERT_EQ(name.front(), '\\');
        std::string relative = name.substr(1);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        EXPECT_EQ(entry["MD5"], FileMD5Hex((res / relative).string())) << name;
    }
}

// An unchanged res folder with the jar present gives exactly one line and no tool runs. Any
// content change, removed file or missing jar triggers a full build.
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
    // One character is overwritten in place, so the file size is unchanged and only a content
    // digest can see the edit.
    text[text.find("FF2D7FF9")] = 'E';
    WriteBytes(colors, text);
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Said("生成R.jar:任务结束"));
    // A removed file is a change too.
    fs::remove(Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "res" / "drawable" / "ic_launcher.xml");
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Said("生成R.jar:任务结束"));
    // The cache vouches for a jar that is gone: build it again.
    fs::remove(RJar());
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Said("生成R.jar:任务结束"));
    EXPECT_FALSE(JarEntries(RJar()).empty());
}

// Each case restores the real tools, breaks one of them, and checks the failure leaves no cache
// and the project unchanged. After the loop, a clean run with real tools builds, references and
// caches the jar.
TEST_F(RJarFixture, FailedBuildIsNeitherReferencedNorCachedAndTheNextRunBuilds) {
    const std::string project = ReadBytes(Project());
#ifdef _WIN32
    // The stand-ins, broken one at a time. The .bat's exit code is dx's alone, so a jar step
    // that fails after writing the whole jar is no failure there: the jar and its classes tell.
    const fs::path jdkBin = Root / "jdk" / "bin";
    const fs::path aapt = Root / "build-tools" / "aapt.exe";
    const auto useRealTools = [&] {
        for (const fs::path& tool : {jdkBin / "javac.exe", jdkBin / "jar.exe", aapt})
            test::InstallStandIn(tool);
    };
    const struct {
        const char* What;
        std::function<void()> Break;
        std::string Reason; // start of the reason given after the failure text
    } cases[] = {
        {"JDK without javac", [&] { fs::remove(jdkBin / "javac.exe"); }, "脚本"},
        {"javac fails",
         [&] { test::BreakStandIn(jdkBin / "javac.exe", "broken javac", false, 1); }, "脚本"},
        // An R jar of an earlier run is there; the script succeeds without building a new one.
        {"jar writes nothing",
         [&] {
             WriteBytes(RJar(), "stale");
             test::BreakStandIn(jdkBin / "jar.exe", "", false, 0);
         },
         RJar().string() + "未生成"},
        {"aapt fails", [&] { test::BreakStandIn(aapt, "broken aapt", false, 1); },
         "以下aar未能生成R.java:paysdk_aar,pushsdk_aar"},
    };
#else
    // The JDK folder is taken from the installed keytool's parent directory.
    const fs::path realJdkBin = fs::path(test::InstalledKeyTool(Root)).parent_path();
    const fs::path jdkBin = Root / "jdk" / "bin";
    const fs::path aapt = Root / "build-tools" / "aapt";
    // The store points keytool into jdkBin, the folder whose javac and jar the cases replace one
    // at a time.
    WriteStore("AndroidSDK.sdk", (jdkBin / "keytool").string());
    const auto useRealTools = [&] {
        // Rebuilt from scratch each time so the previous case's broken tool does not carry over.
        fs::remove_all(jdkBin);
        fs::create_directories(jdkBin);
        for (const char* tool : {"javac", "jar"})
            fs::create_symlink(realJdkBin / tool, jdkBin / tool);
        fs::remove(aapt);
        fs::create_symlink("/usr/lib/android-sdk/build-tools/debian/aapt", aapt);
    };
    // The jar case runs the real jar first and then exits 2, so a complete jar exists even though
    // the step fails.
    const std::string realJar = (realJdkBin / "jar").string();

    const struct {
        const char* What;
        std::function<void()> Break;
        std::string Reason; // start of the reason given after the failure text
    } cases[] = {
        {"JDK without javac", [&] { fs::remove(jdkBin / "javac"); }, "脚本"},
        {"javac fails", [&] { StandIn(jdkBin / "javac", "echo broken javac\nexit 1\n"); }, "脚本"},
        {"jar writes the jar but fails",
         [&] { StandIn(jdkBin / "jar", "'" + realJar + "' \"$@\"\nexit 2\n"); }, "脚本"},
        // An R jar of an earlier run is there; the script succeeds without building a new one.
        {"jar writes nothing",
         [&] {
             WriteBytes(RJar(), "stale");
             StandIn(jdkBin / "jar", "exit 0\n");
         },
         RJar().string() + "未生成"},
        {"aapt fails", [&] { StandIn(aapt, "echo broken aapt\nexit 1\n"); },
         "以下aar未能生成R.java:paysdk_aar,pushsdk_aar"},
    };
#endif
    // Every failure must begin with the same prefix followed by the case's reason. No run may end
    // with the completion line, write the cache or change the project file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        useRealTools();
        c.Break();
        Boxes.clear();
        ToolRuns.clear();
        EXPECT_FALSE(Run());
        EXPECT_TRUE(SaidStartingWith("生成R.jar:生成R.jar失败," + c.Reason));
        EXPECT_FALSE(Said("生成R.jar:任务结束"));
        EXPECT_FALSE(fs::exists(JarGen() / "res_files_cache.json"));
        EXPECT_EQ(ReadBytes(Project()), project);
        // A failing aapt stops the run before the script: one message box per aar and the tool's
        // own output on the R.java tag. Every other case reaches the script.
        if (std::string(c.What) == "aapt fails") {
            EXPECT_TRUE(SaidStartingWith("生成R.java:broken aapt"));
            EXPECT_EQ(Boxes.size(), 2u);
            EXPECT_FALSE(RanToolWith("Generate_R_JAVA"));
        } else {
            EXPECT_TRUE(RanToolWith("Generate_R_JAVA"));
        }
    }

    // After all the broken cases, real tools must still succeed, so no failure left state behind
    // that blocks the next build.
    useRealTools();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Said("生成R.jar:任务结束"));
    const auto classes = JarEntries(RJar());
    EXPECT_NE(std::find(classes.begin(), classes.end(), "com/veltopay/sdk/R.class"), classes.end());
    EXPECT_NE(ReadBytes(Project()).find("VeltoSDK_JarGen\\VeltoDemo\\R_JAVA_VeltoDemo.jar"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(JarGen() / "res_files_cache.json"));
}

// Each package value is put into paysdk's manifest in turn. The values are empty, dotted at either
// end, an empty segment, path separators, a drive form, a digit-led segment, a hyphen, non-ASCII
// letters and an absolute path. Each must be refused before any paysdk_aar tool runs.
TEST_F(RJarFixture, AarPackageThatIsNoJavaPackageIsRefusedAndTouchesNothingOutside) {
    // Where an absolute "package" would lead the R.java: it must stay as it is.
    const fs::path victim = Root / "victim" / "R.java";
    WriteBytes(victim, "keep me");
    const std::string manifest = ReadBytes(PayManifest());
    const std::string project = ReadBytes(Project());
    for (const std::string& package :
         {std::string(""), std::string(".veltopay"), std::string("com.veltopay."),
          std::string("com..veltopay"), std::string("com/veltopay"), std::string("com\\veltopay"),
          std::string("C:veltopay"), std::string("com.1pay"), std::string("com.velto-pay"),
          std::string("com.支付"), (Root / "victim").string()}) {
        SCOPED_TRACE(package);
        std::string text = manifest;
        // Only the first occurrence, the manifest's package attribute, is replaced.
        text.replace(text.find("com.veltopay.sdk"), std::string("com.veltopay.sdk").size(),
                     package);
        WriteBytes(PayManifest(), text);
        ToolRuns.clear();
        Boxes.clear();
        EXPECT_FALSE(Run());
        const std::string refusal =
            "包名\"" + package + "\"不是有效的Java包名,不生成R.java:" + PayManifest().string();
        EXPECT_TRUE(Said("paysdk_aar:" + refusal));
        EXPECT_EQ(Boxes, std::vector<std::string>{"paysdk_aar:" + refusal});
        EXPECT_FALSE(RanToolWith("paysdk_aar"));
        // The other aar still gets its R.java; the run fails as a whole.
        EXPECT_TRUE(fs::exists(JarGen() / "src" / "com" / "veltopush" / "sdk" / "R.java"));
        EXPECT_TRUE(Said("生成R.jar:生成R.jar失败,以下aar未能生成R.java:paysdk_aar"));
        EXPECT_FALSE(fs::exists(JarGen() / "res_files_cache.json"));
        EXPECT_EQ(ReadBytes(Project()), project);
        EXPECT_EQ(ReadBytes(victim), "keep me");
    }
    // Identifiers may start with '_' and hold digits after the first character.
    WriteBytes(PayManifest(), std::string(manifest).replace(manifest.find("com.veltopay.sdk"), 16,
                                                            "_com.velto.pay2"));
    // A leading underscore and a digit later in a segment are accepted, and the R.java path
    // follows the package segments.
    EXPECT_TRUE(Run());
    EXPECT_TRUE(fs::exists(JarGen() / "src" / "_com" / "velto" / "pay2" / "R.java"));
}

// A relative project path with '/' separators is resolved from the current folder.
TEST_F(RJarFixture, RelativeProjectPathIsTakenFromTheCurrentFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(Root);
    const bool built = GenerateProject_R_Java_Jar(
        "VeltoDemo/VeltoDemo.dproj", "Android", "21.0",
        [](const std::string&, const std::string&, const std::string&) {});
    // The folder is restored before any check, so later tests start where they began.
    fs::current_path(before);
    EXPECT_TRUE(built);
    EXPECT_FALSE(JarEntries(RJar()).empty());
    EXPECT_NE(ReadBytes(Project()).find("VeltoSDK_JarGen\\VeltoDemo\\R_JAVA_VeltoDemo.jar"),
              std::string::npos);
}

// Each missing prerequisite gives exactly one line and stops the run. The checks go in order: SDK
// settings, manifest, res folder, then the project's jars. Until the jar check, neither the
// project file nor the JarGen folder is touched.
TEST_F(RJarFixture, ReportsWhatIsMissingAndWritesNothing) {
    // No usable Android SDK settings.
    WriteStore("", "");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Lines, std::vector<std::string>{"Delphi的AndroidSDK配置有问题!"});
    WriteStore("AndroidSDK.sdk", test::InstalledKeyTool(Root));

    const std::string project = ReadBytes(Project());
    fs::remove(Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "AndroidManifest.xml");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Lines, std::vector<std::string>{
                         "生成R.jar:AndroidManifest.xml不存在,请先在Android平台编译Release并运行一次!"});
    // A minimal manifest lets the check move on to the res folder.
    WriteBytes(Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "AndroidManifest.xml", "<manifest/>");
    fs::remove_all(Root / "VeltoDemo" / "Android" / "Release" / "VeltoDemo" / "res");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Lines, std::vector<std::string>{
                         "生成R.jar:生成目录中不存在res目录,请先在Android平台编译Release并运行一次!"});
    EXPECT_EQ(ReadBytes(Project()), project);
    EXPECT_FALSE(fs::exists(Root / "VeltoDemo" / "VeltoSDK_JarGen"));

    // A project whose ItemGroup lists no jars is the last stop, reported with its own single line.
    WriteBytes(Project(), "<Project xmlns=\"x\"><ItemGroup/></Project>");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Lines, std::vector<std::string>{"生成R.jar:该工程尚未添加任何jar,不需要处理!"});
}

// A cache that is not valid JSON throws an error naming the cache file. Valid JSON of the wrong
// shape only counts as out of date. A cache written from DigestResourceFiles of the same folder
// counts as current.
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
    // FileMD5Hex returns the digest as 32 uppercase hexadecimal characters.
    EXPECT_EQ(FileMD5Hex(dir.File("res/a.xml")), "0CC175B9C0F1B6A831C399E269772661");
}

} // namespace
} // namespace velto
