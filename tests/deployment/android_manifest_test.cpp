/*
 * Tests how TProjectConfig adds uses-permission entries and application child nodes to
 * AndroidManifest.template.xml beside the project file, and how GetAndroidPackageName reads a
 * built manifest. A save first writes a fixed 43-line skeleton if the template is missing. It then
 * substitutes configuration variables into a copy of the entries and does nothing if every entry
 * is already present as a trimmed, case-insensitive line. Otherwise it inserts one block of all
 * the entries above the line before an anchor: the first line containing <uses-feature for
 * permissions, or </application> for application nodes. Templates are read as UTF-8 or in the
 * system code page and written back as UTF-8 with a byte order mark. A missing anchor, an
 * unreadable byte or an uncreatable template is refused and leaves the file alone.
 */
#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/lang.h"
#include "common/platform/encoding.h"
#include "common/platform/message_box.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "deployment/android_manifest.h"
#include "deployment/project_config.h"
#include "support/code_page.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// Checked-in templates are read from here and copied into the temporary folder, so the tests never
// modify the originals.
const std::string Fixtures = std::string(VELTOSDK_FIXTURES_DIR) + "/manifests/";

// Records message boxes and channel messages, in English, for the length of a test.
struct ManifestFixture : ::testing::Test {
    // The tests expect the code under test to find the template in the project's folder under the
    // name Template() returns.
    std::string Project() const { return Dir.File("App.dproj"); }
    std::string Template() const { return Dir.File("AndroidManifest.template.xml"); }
    TStringList TemplateLines() const { return ReadTextFileLines(Template()); }

    TempDir Dir;
    TProjectConfig Config;
    TConfigVariableList Variables;
    test::TMessageRecorder Messages;
    std::vector<std::string>& Boxes = Messages.Boxes;
    std::vector<std::string>& Channel = Messages.Channel;
};

const std::string Internet = "<uses-permission android:name=\"android.permission.INTERNET\" />";
const std::string Camera = "<uses-permission android:name=\"android.permission.CAMERA\" />";

TEST_F(ManifestFixture, EmptyListDoesNothingAtAll) {
    EXPECT_TRUE(Config.SaveAndroidUsersPermissionsToProject({}, Variables, Project()));
    EXPECT_TRUE(Config.SaveAndroidApplicationChildNodesToProject({}, Variables, Project()));
    // Not even the skeleton is written when the list is empty, so the folder stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
}

TEST_F(ManifestFixture, MissingTemplateGetsTheSkeletonThenTheEntries) {
    EXPECT_TRUE(Config.SaveAndroidUsersPermissionsToProject({Internet, Camera}, Variables, Project()));
    const std::string bytes = ReadBytes(Template());
    ASSERT_EQ(bytes.substr(0, 3), Utf8Bom);
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    const TStringList lines = TemplateLines();
    // The count is 43 skeleton lines plus a ten-line block: five empty lines, the two entries,
    // then three empty lines.
    ASSERT_EQ(lines.size(), 43u + 10u);
    EXPECT_EQ(lines[2], "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\"");
    // Lines made only of spaces are kept verbatim from the skeleton, so reading and writing must
    // not trim them.
    EXPECT_EQ(lines[7], std::string(53, ' '));
    EXPECT_EQ(lines[8].substr(0, 13), "    <uses-sdk");
    // Between <uses-sdk and <%uses-permission%>: five empty lines, the entries, three empty.
    const TStringList block(lines.begin() + 9, lines.begin() + 19);
    EXPECT_EQ(block, (TStringList{"", "", "", "", "", Internet, Camera, "", "", ""}));
    // The block lands directly above this line, which is the one before the first <uses-feature
    // line.
    EXPECT_EQ(lines[19], "    <%uses-permission%>");
    EXPECT_EQ(lines[30], std::string(44, ' '));
    EXPECT_EQ(lines.back(), "<!-- END_INCLUDE(manifest) -->");
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(Channel.empty());
}

TEST_F(ManifestFixture, SkeletonIsWrittenOnlyWhenMissing) {
    // Called directly, this writes the skeleton only if the template is missing. The second call
    // finds a file and leaves even non-XML content as it is.
    Config.CheckAndroidManifestTemplateXmlFile(Project());
    const std::string skeleton = ReadBytes(Template());
    // The skeleton has 43 newline characters, matching the 43 lines counted in the previous test.
    EXPECT_EQ(std::count(skeleton.begin(), skeleton.end(), '\n'), 43);
    WriteBytes(Template(), "mine");
    Config.CheckAndroidManifestTemplateXmlFile(Project());
    EXPECT_EQ(ReadBytes(Template()), "mine");
}

TEST_F(ManifestFixture, ApplicationBlocksStackAboveTheLineBeforeTheAnchor) {
    Config.CheckAndroidManifestTemplateXmlFile(Project());
    const std::string first = "<activity android:name=\"com.pay.A\"/>";
    const std::string second = "<service android:name=\"com.push.S\"/>";
    ASSERT_TRUE(Config.SaveAndroidApplicationChildNodesToProject({first}, Variables, Project()));
    ASSERT_TRUE(Config.SaveAndroidApplicationChildNodesToProject({second}, Variables, Project()));
    const TStringList lines = TemplateLines();
    // The lambda returns the index of the first exact match, or lines.size() when the line is
    // absent.
    auto at = [&](const std::string& s) {
        return std::find(lines.begin(), lines.end(), s) - lines.begin();
    };
    // Each save inserts above the same line before </application>, so a later block sits below an
    // earlier one.
    EXPECT_LT(at(first), at(second)) << "blocks stack in the order applied";
    // The second block ends with three empty lines, so its entry is four lines above
    // <%receivers%>, the line directly before </application>.
    EXPECT_EQ(at(second) + 4, at("        <%receivers%>"));
    EXPECT_EQ(at("        <%receivers%>") + 1, at("    </application>"));
}

TEST_F(ManifestFixture, PresentEntriesLeaveTheFileUntouched) {
    const std::string original = ReadBytes(Fixtures + "Custom.template.xml");
    WriteBytes(Template(), original);
    // Identity is compared as well as bytes, so a rewrite with the same bytes would also fail the
    // test.
    const test::TFileIdentity before = test::FileIdentityOf(Template());
    // other indentation and letter case still count as present
    EXPECT_TRUE(Config.SaveAndroidApplicationChildNodesToProject(
        {"<%PROVIDER%>", "\t  <%services%>   "}, Variables, Project()));
    EXPECT_EQ(ReadBytes(Template()), original);
    EXPECT_EQ(test::FileIdentityOf(Template()), before);
    EXPECT_EQ(Channel, std::vector<std::string>{"AndroidManifest.template.xml has been exist all need"});

    // An empty entry is present wherever the template has a blank line.
    WriteBytes(Template(), "<manifest>\n\n<uses-feature/>\n</manifest>\n");
    // Entries are compared after trimming, so an empty entry matches any blank line and nothing is
    // inserted.
    EXPECT_TRUE(Config.SaveAndroidUsersPermissionsToProject({""}, Variables, Project()));
    EXPECT_EQ(Channel.back(), "AndroidManifest.template.xml has existed all need");
}

TEST_F(ManifestFixture, OneMissingEntryInsertsTheWholeBlock) {
    WriteBytes(Template(), ReadBytes(Fixtures + "Custom.template.xml"));
    const std::string present = "<%provider%>";
    // Two entries are already present but <new/> is not, so all three are inserted and
    // <%provider%> then appears twice.
    ASSERT_TRUE(Config.SaveAndroidApplicationChildNodesToProject({present, "<new/>", "<%activity%>"},
                                                                Variables, Project()));
    const TStringList lines = TemplateLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return Trim(l) == present; }),
              2);
    EXPECT_EQ(ReadBytes(Template()).substr(0, 3), Utf8Bom) << "written back as UTF-8 with BOM";
}

TEST_F(ManifestFixture, AnchorInACommentLineCounts) {
    WriteBytes(Template(), ReadBytes(Fixtures + "Custom.template.xml"));
    ASSERT_TRUE(Config.SaveAndroidUsersPermissionsToProject({Internet}, Variables, Project()));
    const TStringList lines = TemplateLines();
    // The comment is the first line holding "<uses-feature"; the block lands above the line
    // before it, <%uses-permission%>.
    const auto comment = std::find(lines.begin(), lines.end(),
                                   "  <!-- camera needs <uses-feature below -->") - lines.begin();
    // The anchor is matched as a substring, so a comment mentioning <uses-feature counts, and the
    // block goes above the line before it.
    EXPECT_EQ(lines[static_cast<size_t>(comment) - 1], "  <%uses-permission%>");
    // Reading upward from the anchor's preceding line: three empty lines at offsets 2 to 4, the
    // entry at 5, then five empty lines ending at 10.
    EXPECT_EQ(lines[static_cast<size_t>(comment) - 5], Internet);
    EXPECT_EQ(lines[static_cast<size_t>(comment) - 10], "");
}

TEST_F(ManifestFixture, AnchorOnTheFirstLinePutsTheBlockOnTop) {
    WriteBytes(Template(), "<uses-feature/>\r\n<x/>\r\n");
    ASSERT_TRUE(Config.SaveAndroidUsersPermissionsToProject({Internet}, Variables, Project()));
    // With the anchor at index zero there is no line before it, so the block goes at the very top
    // and its trailing empty lines sit directly above <uses-feature/>.
    EXPECT_EQ(TemplateLines(),
              (TStringList{"", "", "", "", "", Internet, "", "", "", "<uses-feature/>", "<x/>"}));
}

TEST_F(ManifestFixture, VariablesAreSubstitutedOnACopy) {
    // The variable's name is replaced where it appears in the entry text, including the $( )
    // wrapper.
    auto v = std::make_unique<TConfigVariable>();
    v->Name = "$(PackageName)";
    v->Value = "com.example.app";
    Variables.Add(std::move(v));
    TStringList entries = {"<permission android:name=\"$(PackageName).permission.JPUSH\"/>"};
    ASSERT_TRUE(Config.SaveAndroidUsersPermissionsToProject(entries, Variables, Project()));
    // The caller's list is left unsubstituted; substitution works on a copy.
    EXPECT_EQ(entries[0], "<permission android:name=\"$(PackageName).permission.JPUSH\"/>");
    const TStringList lines = TemplateLines();
    const std::string expected = "<permission android:name=\"com.example.app.permission.JPUSH\"/>";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    // The presence test sees the substituted text.
    ASSERT_TRUE(Config.SaveAndroidUsersPermissionsToProject(entries, Variables, Project()));
    // Only the second save reports, because the first one inserted the entry.
    EXPECT_EQ(Channel, std::vector<std::string>{"AndroidManifest.template.xml has existed all need"});
}

TEST_F(ManifestFixture, AnsiTemplateIsReadInItsCodePageAndWrittenAsUtf8) {
    // The system code page is switched for the test's lifetime so that the ANSI fixture is decoded
    // in the code page it was saved in.
    test::ScopedChineseAnsi chinese;
    WriteBytes(Template(), ReadBytes(Fixtures + "Ansi936.template.xml"));
    ASSERT_TRUE(Config.SaveAndroidUsersPermissionsToProject({Internet}, Variables, Project()));
    const std::string bytes = ReadBytes(Template());
    EXPECT_EQ(bytes.substr(0, 3), Utf8Bom);
    // The comment survives as UTF-8 text with CRLF line ends.
    EXPECT_NE(bytes.find("  <!-- 微信支付需要的权限 -->\r\n"), std::string::npos);
}

TEST_F(ManifestFixture, ForeignBytesAfterTheBomAreKeptAndTheBomStaysSingle) {
    // UTF-8 with BOM, but one comment was pasted in from a GBK editor.
    const std::string before = ReadBytes(Fixtures + "BomGbkComment.template.xml");
    WriteBytes(Template(), before);
    ASSERT_TRUE(Config.SaveAndroidUsersPermissionsToProject({Internet}, Variables, Project()));

    // The expected bytes are the input with only the block spliced in before the line above the
    // anchor. The foreign bytes are therefore carried through unchanged and no second BOM is
    // added.
    std::string expected = before;
    const std::string above = "    <%uses-permission%>\r\n";
    ASSERT_NE(expected.find(above), std::string::npos);
    // The block is five CRLFs for the leading empty lines, the entry, then four CRLFs: one ends
    // the entry line and three make the trailing empty lines.
    expected.insert(expected.find(above), "\r\n\r\n\r\n\r\n\r\n" + Internet + "\r\n\r\n\r\n\r\n");
    EXPECT_EQ(ReadBytes(Template()), expected);
}

TEST_F(ManifestFixture, TemplateReadableInNoEncodingIsRefusedAndKept) {
    // Neither UTF-8 nor the system's code page can read the byte.
    test::ScopedUnreadableAnsi unreadable;
    const std::string bad = test::UnreadableByte();
    // An empty result means every byte has a character in the system code page, so there is
    // nothing to test.
    if (bad.empty())
        GTEST_SKIP() << "the system code page has a character for every byte";
    const std::string text =
        "<manifest>\r\n  <!-- x" + bad + "y -->\r\n  <uses-feature/>\r\n</manifest>\r\n";
    WriteBytes(Template(), text);
    try {
        Config.SaveAndroidUsersPermissionsToProject({Internet}, Variables, Project());
        FAIL() << "expected the template to be refused";
    } catch (const EEncodingError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("'" + Template() + "'"), std::string::npos) << msg;
        // The error names the template path in quotes and the byte's offset. "<manifest>\r\n" is
        // twelve bytes and "  <!-- x" eight more, giving 20.
        EXPECT_NE(msg.find("offset 20"), std::string::npos) << msg;
    }
    // The refused template is left byte for byte as it was.
    EXPECT_EQ(ReadBytes(Template()), text);
}

TEST_F(ManifestFixture, MissingAnchorIsRefusedAndChangesNothing) {
    const std::string text = "<manifest>\r\n  <application>\r\n  </app>\r\n</manifest>\r\n";
    WriteBytes(Template(), text);
    // The line "  </app>" does not contain </application> and no line holds <uses-feature, so both
    // kinds of save find no anchor.
    EXPECT_FALSE(Config.SaveAndroidUsersPermissionsToProject({Internet}, Variables, Project()));
    EXPECT_FALSE(Config.SaveAndroidApplicationChildNodesToProject({"<a/>"}, Variables, Project()));
    EXPECT_EQ(ReadBytes(Template()), text);
    // Each failure shows one message box naming the anchor that could not be found, in the order
    // the saves ran.
    EXPECT_EQ(Boxes, (std::vector<std::string>{
                         "Can not find <uses-feature in AndroidManifest.template.xml",
                         "Can not find </application> in AndroidManifest.template.xml"}));
    // The same failure under lkZH gives the message in the other language.
    LangKind = lkZH;
    EXPECT_FALSE(Config.SaveAndroidUsersPermissionsToProject({Internet}, Variables, Project()));
    EXPECT_EQ(Boxes.back(), "AndroidManifest.template.xml格式不正确,无法定位<uses-feature");
}

TEST_F(ManifestFixture, TemplateThatCannotBeCreatedIsReported) {
    // The project's folder does not exist, so no skeleton can be written there.
    const std::string project = Dir.File("gone/App.dproj");
    // Writing the skeleton into a folder that does not exist throws EFileError rather than
    // returning false.
    EXPECT_THROW(Config.SaveAndroidUsersPermissionsToProject({Internet}, Variables, project),
                 EFileError);
}

TEST(AndroidPackageName, ReadsThePackageOfTheBuiltManifest) {
    TempDir dir;
    WriteBytes(dir.Path() / "AndroidManifest.xml",
               "<?xml version=\"1.0\"?>\n<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\"\n"
               "    package=\"com.example.demo\" android:versionCode=\"1\">\n</manifest>\n");
    // The root element's package attribute is returned. A manifest without one gives an empty
    // string, malformed XML throws EXMLParseError and a missing file throws EFileNotExist.
    EXPECT_EQ(GetAndroidPackageName(dir.File("AndroidManifest.xml")), "com.example.demo");
    WriteBytes(dir.Path() / "none.xml", "<manifest/>");
    EXPECT_EQ(GetAndroidPackageName(dir.File("none.xml")), "");
    WriteBytes(dir.Path() / "bad.xml", "<manifest");
    EXPECT_THROW(GetAndroidPackageName(dir.File("bad.xml")), EXMLParseError);
    EXPECT_THROW(GetAndroidPackageName(dir.File("missing.xml")), EFileNotExist);
}

} // namespace
} // namespace velto
