/*
 * Drives TProjectConfig::SaveAndroidAarListToProject on a copy of a fixture project. Each listed
 * aar, given relative to the project folder, is unpacked beside itself into a <name>_aar folder,
 * and its classes.jar is renamed to <name>.aar.jar. That jar is added to the project's jar list
 * and the unpacked files are added to the deploy list. Problems are reported through the recorded
 * channel and make the call return false, except a missing aar, which throws EFileNotExist. A
 * later run does not unpack a folder that already holds its renamed jar, and it finishes a folder
 * still holding classes.jar.
 */
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/platform/message_box.h"
#include "common/string_list.h"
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
        // Each test starts from a fresh copy of the fixture project; VELTOSDK_FIXTURES_DIR is
        // expected from the build.
        WriteBytes(Project(), ReadBytes(std::string(VELTOSDK_FIXTURES_DIR) + "/projects/DemoApp.dproj"));
    }
    std::string Project() const { return Dir.File("DemoApp.dproj"); }

    TempDir Dir;
    TProjectConfig Config;
    // Boxes and Channel are references into the recorder, declared after it so they bind to its
    // members.
    test::TMessageRecorder Messages;
    std::vector<std::string>& Boxes = Messages.Boxes;
    std::vector<std::string>& Channel = Messages.Channel;
};

TEST_F(AarFixture, AarIsUnpackedReferencedAndDeployed) {
    SampleAar().Save(Dir.Path() / "libs" / "foo.aar");
    // List entries use backslashes and are relative to the project's folder.
    ASSERT_TRUE(Config.SaveAndroidAarListToProject({"libs\\foo.aar"}, Project()));

    const fs::path unpacked = Dir.Path() / "libs" / "foo_aar";
    // The finisher renamed classes.jar after the archive's own file name: foo.aar becomes
    // foo.aar.jar.
    EXPECT_TRUE(fs::is_regular_file(unpacked / "foo.aar.jar"));
    EXPECT_FALSE(fs::exists(unpacked / "classes.jar"));
    EXPECT_TRUE(fs::is_regular_file(unpacked / "AndroidManifest.xml"));
    EXPECT_TRUE(fs::is_regular_file(unpacked / "R.txt"));

    TStringList jars;
    Config.LoadAndroidJarListFromProject(jars, Project());
    // The jar reference is relative to the project and spelled with backslashes.
    EXPECT_EQ(jars, TStringList{"libs\\foo_aar\\foo.aar.jar"});

    ASSERT_TRUE(Config.LoadDeployFileListFromProject(Project()));
    const TDeployFileList& entries = *Config.FCurrentDeployFileList;
    // The resource file carries the unpack folder's name, as every SDK's res files do.
    const TDeployFile* strings = entries.FindItemByLocalName("libs\\foo_aar\\res\\values\\strings_foo_aar.xml");
    ASSERT_NE(strings, nullptr);
    // Each deploy entry covers both Android platforms.
    EXPECT_EQ(strings->PlatformsCommaText(), "Android,Android64");
    EXPECT_EQ(strings->Platforms.Items(0)->RemoteDir, "res\\values\\");
    // On the first run the remote name is still strings.xml; the next test shows it becoming
    // strings_foo_aar.xml on the second run.
    EXPECT_EQ(strings->Platforms.Items(0)->RemoteName, "strings.xml");
    const TDeployFile* lib = entries.FindItemByLocalName("libs\\foo_aar\\jni\\armeabi-v7a\\libx.so");
    ASSERT_NE(lib, nullptr);
    // Native libraries are deployed under library\lib\<abi>\, keeping their own file name.
    EXPECT_EQ(lib->Platforms.Items(0)->RemoteDir, "library\\lib\\armeabi-v7a\\");
    EXPECT_EQ(lib->Platforms.Items(0)->RemoteName, "libx.so");
    // The second platform entry of the library is enabled as well.
    EXPECT_EQ(lib->Platforms.Items(1)->Enabled, "true");
}

TEST_F(AarFixture, SecondRunDoesNotUnpackAgain) {
    SampleAar().Save(Dir.Path() / "libs" / "foo.aar");
    ASSERT_TRUE(Config.SaveAndroidAarListToProject({"libs\\foo.aar"}, Project()));
    // R.txt is edited after the first run, so any second unpack would overwrite it and show up
    // here.
    const fs::path marker = Dir.Path() / "libs" / "foo_aar" / "R.txt";
    WriteBytes(marker, "edited by hand");
    Channel.clear();

    ASSERT_TRUE(Config.SaveAndroidAarListToProject({"libs\\foo.aar"}, Project()));
    EXPECT_EQ(ReadBytes(marker), "edited by hand");
    // The only message on the second run reports that the jar already exists, which is how the run
    // skips the unpack.
    EXPECT_EQ(Channel, std::vector<std::string>{"This Jar is already exist:libs\\foo_aar\\foo.aar.jar"});
    // The renamed resource file reaches the remote side on this second run...
    ASSERT_TRUE(Config.LoadDeployFileListFromProject(Project()));
    const TDeployFile* strings = Config.FCurrentDeployFileList->FindItemByLocalName(
        "libs\\foo_aar\\res\\values\\strings_foo_aar.xml");
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->Platforms.Items(0)->RemoteName, "strings_foo_aar.xml");
    // ...and from then on nothing changes.
    const std::string project = ReadBytes(Project());
    // A third run must leave the project byte-identical: the list has settled.
    ASSERT_TRUE(Config.SaveAndroidAarListToProject({"libs\\foo.aar"}, Project()));
    EXPECT_EQ(ReadBytes(Project()), project);
}

TEST_F(AarFixture, ArchiveWithoutClassesJar) {
    ZipBuilder bare;
    bare.AddFile("AndroidManifest.xml", "<manifest package=\"x\"/>");
    bare.Save(Dir.Path() / "elsewhere" / "bare.aar");
    // Spaces around an entry are trimmed, and the aar need not sit in libs as long as it is below
    // the project's folder.
    ASSERT_TRUE(Config.SaveAndroidAarListToProject({"  elsewhere\\bare.aar  "}, Project()));
    EXPECT_TRUE(fs::is_regular_file(Dir.Path() / "elsewhere" / "bare_aar" / "AndroidManifest.xml"));
    // The jar is referenced all the same: there is simply no file behind it yet.
    TStringList jars;
    Config.LoadAndroidJarListFromProject(jars, Project());
    EXPECT_EQ(jars, TStringList{"elsewhere\\bare_aar\\bare.aar.jar"});
    // The missing jar file raises no message.
    EXPECT_TRUE(Channel.empty());
}

TEST_F(AarFixture, EntriesOutsideTheProjectAreRefusedAndNothingOfThemIsUnpacked) {
    // The project one folder down, so that "..\" reaches a real aar beside it.
    const fs::path projectDir = Dir.Path() / "proj";
    const std::string project = (projectDir / "DemoApp.dproj").string();
    WriteBytes(project, ReadBytes(Project()));
    SampleAar().Save(Dir.Path() / "outside" / "foo.aar");
    SampleAar().Save(projectDir / "libs" / "good.aar");
    const std::string absolute = (Dir.Path() / "outside" / "foo.aar").string();
    // Every form that leaves the project's folder is refused: parent steps, absolute paths, drive
    // letters, a root-relative path, and forward slashes as well as backslashes.
    const std::vector<std::string> refused = {
        "..\\outside\\foo.aar",           absolute,
        "libs\\..\\..\\outside\\foo.aar", "../outside/foo.aar",
        "C:\\outside\\foo.aar",           "\\outside\\foo.aar"};
    TStringList list = refused;
    list.push_back("libs\\good.aar");

    // Any refusal makes the call return false, yet the good entry in the same list is still
    // processed.
    EXPECT_FALSE(Config.SaveAndroidAarListToProject(list, project));
    std::vector<std::string> expected;
    for (const std::string& entry : refused)
        expected.push_back("aar '" + entry + "' is not a path below the project's folder, refused");
    EXPECT_EQ(Channel, expected);
    EXPECT_EQ(test::ReadBytes(Dir.Path() / "outside" / "foo.aar"), SampleAar().Build());
    // The outside folder still holds only foo.aar, so no foo_aar was unpacked beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(Dir.Path() / "outside"), fs::directory_iterator()), 1);
    // The good entry of the same list still goes in.
    TStringList jars;
    Config.LoadAndroidJarListFromProject(jars, project);
    EXPECT_EQ(jars, TStringList{"libs\\good_aar\\good.aar.jar"});

    // Loaded from a configuration file, the message says which file to fix.
    TProjectConfig written;
    // The list goes through SaveToINI and LoadFromINI, and the loaded config prefixes each message
    // with the INI file's path in quotes.
    written.FAndroidAarList = {"..\\outside\\foo.aar"};
    const std::string ini = Dir.File("DeployConfig.ini");
    written.SaveToINI(ini);
    TProjectConfig loaded;
    loaded.LoadFromINI(ini);
    Channel.clear();
    EXPECT_FALSE(loaded.SaveAndroidAarListToProject(loaded.FAndroidAarList, project));
    EXPECT_EQ(Channel, std::vector<std::string>{"'" + ini +
                                                "': aar '..\\outside\\foo.aar' is not a "
                                                "path below the project's folder, refused"});
    EXPECT_FALSE(fs::exists(Dir.Path() / "outside" / "foo_aar"));
}

TEST_F(AarFixture, FailedJarRenameFailsTheStepAndARerunRepairsIt) {
    // A folder where the jar should go makes the rename of classes.jar fail for real.
    ZipBuilder blocked = SampleAar();
    // A folder named foo.aar.jar inside the archive sits exactly where classes.jar would be
    // renamed to, so the rename fails on disk.
    blocked.AddFile("foo.aar.jar/in-the-way.txt", "x");
    const fs::path aar = Dir.Path() / "libs" / "foo.aar";
    blocked.Save(aar);
    const std::string project = ReadBytes(Project());

    EXPECT_FALSE(Config.SaveAndroidAarListToProject({"libs\\foo.aar"}, Project()));
    ASSERT_EQ(Channel.size(), 1u);
    // The message names the aar by its full path and then gives the rename error.
    EXPECT_THAT(Channel[0], ::testing::StartsWith("Cannot unpack the aar '" + aar.string() +
                                                  "': Cannot rename '"));
    EXPECT_THAT(Channel[0], ::testing::HasSubstr("classes.jar' to 'foo.aar.jar'"));
    // No folder that the next run would take for a finished one, and nothing referenced.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path() / "libs"), fs::directory_iterator()),
              1);
    EXPECT_EQ(ReadBytes(Project()), project);

    // Replacing the archive with a clean one lets the rerun succeed without any message.
    SampleAar().Save(aar);
    Channel.clear();
    EXPECT_TRUE(Config.SaveAndroidAarListToProject({"libs\\foo.aar"}, Project()));
    EXPECT_TRUE(Channel.empty());
    EXPECT_TRUE(fs::is_regular_file(Dir.Path() / "libs" / "foo_aar" / "foo.aar.jar"));

    // A folder an older run left with classes.jar still in it is finished by the next run.
    WriteBytes(Dir.Path() / "old" / "bar_aar" / "classes.jar", "jar bytes");
    SampleAar().Save(Dir.Path() / "old" / "bar.aar");
    EXPECT_TRUE(Config.SaveAndroidAarListToProject({"old\\bar.aar"}, Project()));
    EXPECT_EQ(ReadBytes(Dir.Path() / "old" / "bar_aar" / "bar.aar.jar"), "jar bytes");
    EXPECT_FALSE(fs::exists(Dir.Path() / "old" / "bar_aar" / "classes.jar"));
}

TEST_F(AarFixture, BlankListStillWritesNothingAndSucceeds) {
    const std::string project = ReadBytes(Project());
    // Empty and blank entries are skipped, and the project file stays unchanged.
    EXPECT_TRUE(Config.SaveAndroidAarListToProject({"", "   "}, Project()));
    EXPECT_EQ(ReadBytes(Project()), project);
}

TEST_F(AarFixture, BadArchivesFailTheStepAndLeaveNothingBehind) {
    const std::string project = ReadBytes(Project());
    std::string half = SampleAar().Build();
    half.resize(half.size() / 2);
    WriteBytes(Dir.Path() / "libs" / "cut.aar", half);
    ZipBuilder evil = SampleAar();
    // The entry climbs two levels up from the unpack folder.
    evil.AddFile("../../escaped.txt", "x");
    evil.Save(Dir.Path() / "libs" / "evil.aar");

    EXPECT_FALSE(
        Config.SaveAndroidAarListToProject({"libs\\cut.aar", "libs\\evil.aar"}, Project()));
    ASSERT_EQ(Channel.size(), 2u);
    // The path ends in a separator, so the messages show the full native path of each aar.
    const std::string libs = (Dir.Path() / "libs" / "").string();
    EXPECT_THAT(Channel[0], ::testing::StartsWith("Cannot unpack the aar '" + libs + "cut.aar': "));
    EXPECT_THAT(Channel[0], ::testing::HasSubstr("Not a zip archive"));
    EXPECT_THAT(Channel[1],
                ::testing::StartsWith("Cannot unpack the aar '" + libs + "evil.aar': "));
    EXPECT_THAT(Channel[1], ::testing::HasSubstr("'../../escaped.txt' would be written outside"));
    // The escaping entry was not written at either level it could reach.
    EXPECT_FALSE(fs::exists(Dir.Path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(Dir.Path().parent_path() / "escaped.txt"));

    // A missing aar is a missing input file, raised as everywhere else.
    EXPECT_THROW(Config.SaveAndroidAarListToProject({"libs\\missing.aar"}, Project()),
                 EFileNotExist);

    // No half-unpacked folder that a later run would take for done, no reference to a jar that
    // is not there.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Dir.Path() / "libs"))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the two archives are left in libs: no unpack folder from either failure survived.
    EXPECT_EQ(left, (std::vector<std::string>{"cut.aar", "evil.aar"}));
    EXPECT_EQ(ReadBytes(Project()), project);
}

} // namespace
} // namespace velto
