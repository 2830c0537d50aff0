/*
 * Tests how TProjectConfig reads and writes JavaReference entries in a .dproj project file kept in
 * a temporary folder. SetUp writes the same project before each test. Its first ItemGroup holds
 * one disabled JavaReference and its second ItemGroup holds another. Loading returns only the
 * first group's Include paths, and saving appends new entries to that first group. An entry counts
 * as a duplicate when its file name matches, whatever its folder or letter case. Duplicates are
 * reported on the recorded message channel and are not written. Exact bytes and file identity are
 * compared to show what a save changes and when it writes nothing.
 */
#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/lang.h"
#include "common/platform/message_box.h"
#include "deployment/project_config.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The head starts with a UTF-8 byte order mark and uses CRLF line ends, so the byte-for-byte
// comparisons below also check that a save keeps both.
const std::string ProjectHead =
    "\xEF\xBB\xBF<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\r\n"
    "    <PropertyGroup>\r\n        <MainSource>App.dpr</MainSource>\r\n    </PropertyGroup>\r\n";
// This is the only group the code under test reads or extends, and its Alipay.jar entry is what
// the later duplicate checks match against.
const std::string FirstGroup =
    "    <ItemGroup>\r\n"
    "        <DelphiCompile Include=\"$(MainSource)\">\r\n"
    "            <MainSource>MainSource</MainSource>\r\n"
    "        </DelphiCompile>\r\n"
    "        <JavaReference Include=\"android\\libs\\Alipay.jar\">\r\n"
    "            <Disabled/>\r\n"
    "        </JavaReference>\r\n"
    "    </ItemGroup>\r\n";
// This second group's entry must stay invisible to both loading and duplicate checks.
const std::string SecondGroup =
    "    <ItemGroup>\r\n"
    "        <JavaReference Include=\"other\\ignored.jar\"/>\r\n"
    "    </ItemGroup>\r\n";
const std::string ProjectTail = "</Project>\r\n";

// The project is rewritten fresh before every test. Boxes and Channel alias the recorder's lists
// so tests can read and clear them directly.
struct JarFixture : ::testing::Test {
    void SetUp() override {
        WriteBytes(Project(), ProjectHead + FirstGroup + SecondGroup + ProjectTail);
    }
    std::string Project() const { return Dir.File("App.dproj"); }

    TempDir Dir;
    TProjectConfig Config;
    test::TMessageRecorder Messages;
    std::vector<std::string>& Boxes = Messages.Boxes;
    std::vector<std::string>& Channel = Messages.Channel;
};

TEST_F(JarFixture, LoadReadsOnlyTheFirstItemGroup) {
    // The list is seeded with a stale entry to show that loading replaces the list's contents
    // rather than appending to them.
    TStringList jars = {"stale"};
    EXPECT_TRUE(Config.LoadAndroidJarListFromProject(jars, Project()));
    EXPECT_EQ(jars, TStringList{"android\\libs\\Alipay.jar"});

    // A project with no ItemGroup still loads successfully and yields an empty list.
    WriteBytes(Project(), ProjectHead + ProjectTail);
    EXPECT_TRUE(Config.LoadAndroidJarListFromProject(jars, Project()));
    EXPECT_TRUE(jars.empty());
}

TEST_F(JarFixture, NewJarsAreAppendedToTheFirstItemGroupAndNothingElseChanges) {
    // The whitespace-only entry is skipped, so only two JavaReference blocks are added. Each gets
    // a Disabled child and the same indentation and CRLF style as the existing entry.
    ASSERT_TRUE(Config.SaveAndroidJarListToProject({"sdk\\wx\\wechat.jar", "  ", "sdk\\pay\\pay.jar"},
                                                   Project()));
    const std::string expected =
        ProjectHead +
        "    <ItemGroup>\r\n"
        "        <DelphiCompile Include=\"$(MainSource)\">\r\n"
        "            <MainSource>MainSource</MainSource>\r\n"
        "        </DelphiCompile>\r\n"
        "        <JavaReference Include=\"android\\libs\\Alipay.jar\">\r\n"
        "            <Disabled/>\r\n"
        "        </JavaReference>\r\n"
        "        <JavaReference Include=\"sdk\\wx\\wechat.jar\">\r\n"
        "            <Disabled/>\r\n"
        "        </JavaReference>\r\n"
        "        <JavaReference Include=\"sdk\\pay\\pay.jar\">\r\n"
        "            <Disabled/>\r\n"
        "        </JavaReference>\r\n"
        "    </ItemGroup>\r\n" +
        SecondGroup + ProjectTail;
    EXPECT_EQ(ReadBytes(Project()), expected);
    // Nothing is reported when every entry is new.
    EXPECT_TRUE(Channel.empty());
}

TEST_F(JarFixture, JarsAreKnownByFileNameWhateverTheFolderOrCase) {
    const std::string before = ReadBytes(Project());
    // Identity is captured before the save so that a rewrite with identical bytes would still be
    // caught.
    const test::TFileIdentity identity = test::FileIdentityOf(Project());
    ASSERT_TRUE(Config.SaveAndroidJarListToProject({"my\\libs\\ALIPAY.JAR"}, Project()));
    EXPECT_EQ(ReadBytes(Project()), before);
    EXPECT_EQ(test::FileIdentityOf(Project()), identity) << "nothing changed, nothing written";
    // The message carries the entry as the caller gave it, not the matching entry already in the
    // project.
    EXPECT_EQ(Channel, std::vector<std::string>{"This Jar is already exist:my\\libs\\ALIPAY.JAR"});
    // ignored.jar lives in the second ItemGroup: it does not count.
    ASSERT_TRUE(Config.SaveAndroidJarListToProject({"x\\ignored.jar"}, Project()));
    EXPECT_NE(ReadBytes(Project()).find("<JavaReference Include=\"x\\ignored.jar\">"),
              std::string::npos);
}

TEST_F(JarFixture, SecondRunReportsEveryEntryAndWritesNothing) {
    const TStringList jars = {"a\\one.jar", "b\\two.jar"};
    ASSERT_TRUE(Config.SaveAndroidJarListToProject(jars, Project()));
    const std::string after = ReadBytes(Project());
    // The channel is cleared so only the second run's reports are checked. Switching LangKind to
    // lkZH shows that the duplicate message follows the current language.
    Channel.clear();
    LangKind = lkZH;
    ASSERT_TRUE(Config.SaveAndroidJarListToProject(jars, Project()));
    EXPECT_EQ(ReadBytes(Project()), after);
    EXPECT_EQ(Channel, (std::vector<std::string>{"工程文件中已经添加过该Jara\\one.jar",
                                                 "工程文件中已经添加过该Jarb\\two.jar"}));
}

TEST_F(JarFixture, SameFileNameTwiceInOneListAddsBoth) {
    // Duplicates are looked for only among entries already in the project, not within the incoming
    // list, so both entries are added although they share a file name.
    ASSERT_TRUE(Config.SaveAndroidJarListToProject({"a\\same.jar", "b\\same.jar"}, Project()));
    TStringList jars;
    // The return value is ignored here. What matters is the order: the existing entry first, then
    // the new entries in list order.
    Config.LoadAndroidJarListFromProject(jars, Project());
    EXPECT_EQ(jars, (TStringList{"android\\libs\\Alipay.jar", "a\\same.jar", "b\\same.jar"}));
}

TEST_F(JarFixture, ProjectWithoutItemGroupIsRefused) {
    const std::string text = ProjectHead + ProjectTail;
    WriteBytes(Project(), text);
    // Without an ItemGroup the save returns false and leaves the bytes as they were. It reports on
    // the channel, not in a message box.
    EXPECT_FALSE(Config.SaveAndroidJarListToProject({"a.jar"}, Project()));
    EXPECT_EQ(ReadBytes(Project()), text);
    EXPECT_EQ(Channel, std::vector<std::string>{"ItemGroup node is not exist in project file"});
}

TEST_F(JarFixture, EmptyListNeverOpensTheProject) {
    // An empty list returns true before the path is used, so a missing file is no error; the Aar
    // variant behaves the same.
    EXPECT_TRUE(Config.SaveAndroidJarListToProject({}, Dir.File("missing.dproj")));
    EXPECT_TRUE(Config.SaveAndroidAarListToProject({}, Dir.File("missing.dproj")));
    // With a non-empty list, a missing file throws EFileNotExist and malformed XML throws
    // EXMLParseError, instead of returning false.
    EXPECT_THROW(Config.SaveAndroidJarListToProject({"a.jar"}, Dir.File("missing.dproj")),
                 EFileNotExist);
    WriteBytes(Dir.Path() / "broken.dproj", "<Project><ItemGroup></Project>");
    EXPECT_THROW(Config.SaveAndroidJarListToProject({"a.jar"}, Dir.File("broken.dproj")),
                 EXMLParseError);
}

} // namespace
} // namespace velto
