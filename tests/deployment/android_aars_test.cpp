#include <filesystem>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/lang.h"
#include "common/platform/message_box.h"
#include "common/zip_archive.h"
#include "deployment/project_config.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::SampleAar;
using test::TempDir;
using test::WriteBytes;
using test::ZipBuilder;

struct AarFixture : ::testing::Test {
    void SetUp() override {
        WriteBytes(Project(), ReadBytes(std::string(VELTOSDK_FIXTURES_DIR) + "/projects/DemoApp.dproj"));
    }
    std::string Project() const { return Dir.File("DemoApp.dproj"); }

    TempDir Dir;
    TProjectConfig Config;
    test::TMessageRecorder Messages;
    std::vector<std::string>& Boxes = Messages.Boxes;
    std::vector<std::string>& Channel = Messages.Channel;
};

TEST_F(AarFixture, AarIsUnpackedReferencedAndDeployed) {
    SampleAar().Save(Dir.Path() / "libs" / "foo.aar");
    ASSERT_TRUE(Config.SaveAndroidAarListToProject({"libs\\foo.aar"}, Project()));

    const fs::path unpacked = Dir.Path() / "libs" / "foo_aar";
    EXPECT_TRUE(fs::is_regular_file(unpacked / "foo.aar.jar"));
    EXPECT_FALSE(fs::exists(unpacked / "classes.jar"));
    EXPECT_TRUE(fs::is_regular_file(unpacked / "AndroidManifest.xml"));
    EXPECT_TRUE(fs::is_regular_file(unpacked / "R.txt"));

    TStringList jars;
    Config.LoadAndroidJarListFromProject(jars, Project());
    EXPECT_EQ(jars, TStringList{"libs\\foo_aar\\foo.aar.jar"});

    ASSERT_TRUE(Config.LoadDeployFileListFromProject(Project()));
    const TDeployFileList& entries = *Config.FCurrentDeployFileList;
    // The resource file carries the unpack folder's name, as every SDK's res files do.
    const TDeployFile* strings = entries.FindItemByLocalName("libs\\foo_aar\\res\\values\\strings_foo_aar.xml");
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->PlatformsCommaText(), "Android,Android64");
    EXPECT_EQ(strings->Platforms.Items(0)->RemoteDir, "res\\values\\");
    EXPECT_EQ(strings->Platforms.Items(0)->RemoteName, "strings.xml");
    const TDeployFile* lib = entries.FindItemByLocalName("libs\\foo_aar\\jni\\armeabi-v7a\\libx.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->Platforms.Items(0)->RemoteDir, "library\\lib\\armeabi-v7a\\");
    EXPECT_EQ(lib->Platforms.Items(0)->RemoteName, "libx.so");
    EXPECT_EQ(lib->Platforms.Items(1)->Enabled, "true");
}

TEST_F(AarFixture, SecondRunDoesNotUnpackAgain) {
    SampleAar().Save(Dir.Path() / "libs" / "foo.aar");
    ASSERT_TRUE(Config.SaveAndroidAarListToProject({"libs\\foo.aar"}, Project()));
    const fs::path marker = Dir.Path() / "libs" / "foo_aar" / "R.txt";
    WriteBytes(marker, "edited by hand");
    Channel.clear();

    ASSERT_TRUE(Config.SaveAndroidAarListToProject({"libs\\foo.aar"}, Project()));
    EXPECT_EQ(ReadBytes(marker), "edited by hand");
    EXPECT_EQ(Channel, std::vector<std::string>{"This Jar is already exist:libs\\foo_aar\\foo.aar.jar"});
    // The renamed resource file reaches the remote side on this second run...
    ASSERT_TRUE(Config.LoadDeployFileListFromProject(Project()));
    const TDeployFile* strings = Config.FCurrentDeployFileList->FindItemByLocalName(
        "libs\\foo_aar\\res\\values\\strings_foo_aar.xml");
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->Platforms.Items(0)->RemoteName, "strings_foo_aar.xml");
    // ...and from then on nothing changes.
    const std::string project = ReadBytes(Project());
    ASSERT_TRUE(Config.SaveAndroidAarListToProject({"libs\\foo.aar"}, Project()));
    EXPECT_EQ(ReadBytes(Project()), project);
}

TEST_F(AarFixture, AbsoluteAarAndArchiveWithoutClassesJar) {
    ZipBuilder bare;
    bare.AddFile("AndroidManifest.xml", "<manifest package=\"x\"/>");
    const fs::path aar = Dir.Path() / "elsewhere" / "bare.aar";
    bare.Save(aar);
    ASSERT_TRUE(Config.SaveAndroidAarListToProject({"  " + aar.string() + "  "}, Project()));
    EXPECT_TRUE(fs::is_regular_file(Dir.Path() / "elsewhere" / "bare_aar" / "AndroidManifest.xml"));
    // The jar is referenced all the same: there is simply no file behind it yet.
    TStringList jars;
    Config.LoadAndroidJarListFromProject(jars, Project());
    ASSERT_EQ(jars.size(), 1u);
    EXPECT_EQ(jars[0], (Dir.Path() / "elsewhere" / "bare_aar").string() + "\\bare.aar.jar");
}

TEST_F(AarFixture, BlankListStillWritesNothingAndSucceeds) {
    const std::string project = ReadBytes(Project());
    EXPECT_TRUE(Config.SaveAndroidAarListToProject({"", "   "}, Project()));
    EXPECT_EQ(ReadBytes(Project()), project);
}

TEST_F(AarFixture, BadArchivesRaiseAndLeaveNothingBehind) {
    const std::string project = ReadBytes(Project());
    std::string half = SampleAar().Build();
    half.resize(half.size() / 2);
    WriteBytes(Dir.Path() / "libs" / "cut.aar", half);
    try {
        Config.SaveAndroidAarListToProject({"libs\\cut.aar"}, Project());
        FAIL();
    } catch (const EZipError& e) {
        EXPECT_NE(std::string(e.what()).find("cut.aar"), std::string::npos) << e.what();
    }

    ZipBuilder evil = SampleAar();
    evil.AddFile("../../escaped.txt", "x");
    evil.Save(Dir.Path() / "libs" / "evil.aar");
    try {
        Config.SaveAndroidAarListToProject({"libs\\evil.aar"}, Project());
        FAIL();
    } catch (const EZipError& e) {
        EXPECT_NE(std::string(e.what()).find("../../escaped.txt"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(Dir.Path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(Dir.Path().parent_path() / "escaped.txt"));

    EXPECT_THROW(Config.SaveAndroidAarListToProject({"libs\\missing.aar"}, Project()),
                 EFileNotExist);

    // No half-unpacked folder that a later run would take for done.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Dir.Path() / "libs"))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cut.aar", "evil.aar"}));
    EXPECT_EQ(ReadBytes(Project()), project);
}

} // namespace
} // namespace velto
