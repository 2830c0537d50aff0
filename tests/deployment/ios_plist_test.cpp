/*
 * Tests the iOS deployment edits of TProjectConfig: merging plist key/value entries into the
 * info.plist template that sits beside a project, writing template skeletons, and merging linker
 * options into the project's device property groups. Each test gets an IOSFixture with its own
 * temporary folder and a minimal project written at SetUp, and message boxes are captured by
 * TMessageRecorder. Templates are checked two ways: as raw bytes (BOM, how many document types and
 * placeholders there are) and as parsed dicts through Parsed, Dict and FindKeyValueNode. Linker
 * results are read back one PropertyGroup at a time with LinkerOptionsOf.
 */
#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/platform/encoding.h"
#include "common/platform/message_box.h"
#include "common/string_list.h"
#include "common/xml_helpers.h"
#include "deployment/project_config.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The document type a template gets when the tool writes the skeleton itself; Parsed strips it,
// and several tests count how often it appears.
const std::string DocType = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

// Dir is a new temporary folder for each test, so Project and Template always name the same two
// files inside it.
struct IOSFixture : ::testing::Test {
    void SetUp() override {
        // SaveIOSInfoPlistToProject refuses a project that does not exist (see
        // FailuresAreReportedAndWriteNothing), so every test starts with one present.
        WriteBytes(Project(), "<Project/>");
    }
    std::string Project() const { return Dir.File("App.dproj"); }
    // The template is found by a fixed name in the project's folder, not by reading the project.
    std::string Template() const { return Dir.File("info.plist.TemplateiOS.xml"); }

    // The template's dict, parsed the way the IDE will read it once placeholders are filled.
    TXMLDocument Parsed() const {
        // The bytes are decoded as UTF-8 before the search, because the merge writes the template
        // as UTF-8 with a BOM.
        std::string text = DecodeText(ReadBytes(Template()), TTextEncoding::UTF8);
        // Every occurrence of each string is erased, not just the first, so a template holding two
        // copies still parses; the <%...%> placeholders are not valid XML elements.
        for (const std::string& p : {DocType, std::string("<%VersionInfoPListKeys%>"),
                                     std::string("<%ExtraInfoPListKeys%>")})
            for (size_t at; (at = text.find(p)) != std::string::npos;)
                text.erase(at, p.size());
        TXMLDocument doc;
        doc.LoadFromBytes(text, "template");
        return doc;
    }
    // Child 0 of the document element is the <dict> under <plist>, where all merged keys live.
    TXMLNode Dict(const TXMLDocument& ADoc) const { return XMLChildAt(ADoc.DocumentElement(), 0); }

    TempDir Dir;
    TProjectConfig Config;
    TConfigVariableList Variables;
    test::TMessageRecorder Messages;
    // These references alias the recorder's vectors, so tests compare the captured message boxes
    // directly.
    std::vector<std::string>& Boxes = Messages.Boxes;
    std::vector<std::string>& Channel = Messages.Channel;
};

// Each entry is one line of plist XML, and the array elements open and close on separate entries,
// so the merge has to join the lines before it parses them; the $(...) name is replaced from
// Variables.
const TStringList FacebookEntries = {
    "<key>CFBundleURLTypes</key>",
    "<array>",
    "  <dict>",
    "    <key>CFBundleURLSchemes</key>",
    "    <array><string>fb$(FacebookAppID)</string></array>",
    "  </dict>",
    "</array>",
    "<key>FacebookAppID</key>",
    "<string>$(FacebookAppID)</string>",
    "<key>LSApplicationQueriesSchemes</key>",
    "<array>",
    "  <string>fbapi</string>",
    "  <string>fb-messenger-api</string>",
    "</array>",
};

// An empty entry list succeeds and never creates the template.
TEST_F(IOSFixture, NoEntriesCreateNothing) {
    EXPECT_TRUE(Config.SaveIOSInfoPlistToProject(Project(), {}, Variables));
    EXPECT_FALSE(std::filesystem::exists(Template()));
}

// The variable's Name includes the $( ) delimiters, and the name is replaced as literal text, so
// "fb$(...)" with Value "1234" becomes "fb1234".
TEST_F(IOSFixture, MissingTemplateIsCreatedThenMerged) {
    auto v = std::make_unique<TConfigVariable>();
    v->Name = "$(FacebookAppID)";
    v->Value = "1234";
    Variables.Add(std::move(v));
    ASSERT_TRUE(Config.SaveIOSInfoPlistToProject(Project(), FacebookEntries, Variables));

    const std::string text = ReadBytes(Template());
    // A template the merge creates starts with the UTF-8 BOM.
    EXPECT_EQ(text.substr(0, 3), Utf8Bom);
    // The document type is written directly before the root element, with nothing in between.
    EXPECT_NE(text.find(DocType + "<plist version=\"1.0\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<dict><%VersionInfoPListKeys%><%ExtraInfoPListKeys%>"), std::string::npos);
    // When the string is present, find equal to rfind means it occurs exactly once: the skeleton
    // plus the merge never doubles it.
    EXPECT_EQ(text.find(DocType), text.rfind(DocType));
    EXPECT_EQ(text.find("<%ExtraInfoPListKeys%>"), text.rfind("<%ExtraInfoPListKeys%>"));

    TXMLDocument doc = Parsed();
    TXMLNode dict = Dict(doc);
    EXPECT_EQ(XMLGetText(FindKeyValueNode(dict, "FacebookAppID")), "1234");
    TXMLNode types = FindKeyValueNode(dict, "CFBundleURLTypes");
    ASSERT_TRUE(types);
    // The lookup goes through the URL types array, then its first dict, then that dict's
    // CFBundleURLSchemes array, then its first string.
    EXPECT_EQ(XMLGetText(XMLChildAt(FindKeyValueNode(XMLChildAt(types, 0), "CFBundleURLSchemes"), 0)),
              "fb1234");
    TXMLNode queries = FindKeyValueNode(dict, "LSApplicationQueriesSchemes");
    // Both query schemes from the entries arrive as two children.
    ASSERT_EQ(XMLChildCount(queries), 2);

    // The same configuration again adds nothing and writes nothing.
    const test::TFileIdentity before = test::FileIdentityOf(Template());
    // A second identical run adds no key, so the file keeps the same bytes and the same identity,
    // meaning it was not rewritten.
    ASSERT_TRUE(Config.SaveIOSInfoPlistToProject(Project(), FacebookEntries, Variables));
    EXPECT_EQ(ReadBytes(Template()), text);
    EXPECT_EQ(test::FileIdentityOf(Template()), before);
}

// Keys the template already has keep their values; URL types and query schemes are added only when
// their schemes are new, compared without regard to case.
TEST_F(IOSFixture, ExistingKeysAndSchemesWin) {
    // A hand-edited template with CRLF line ends and tab indents, already holding one URL type
    // whose scheme is WX999.
    WriteBytes(Template(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + DocType +
                   "\r\n<plist version=\"1.0\">\r\n<dict>\r\n<%VersionInfoPListKeys%>\r\n"
                   "\t<key>FacebookAppID</key>\r\n\t<string>old</string>\r\n"
                   "\t<key>CFBundleURLTypes</key>\r\n\t<array>\r\n\t\t<dict>\r\n"
                   "\t\t\t<key>CFBundleURLSchemes</key>\r\n\t\t\t<array><string>WX999</string></array>\r\n"
                   "\t\t</dict>\r\n\t</array>\r\n<%ExtraInfoPListKeys%>\r\n</dict>\r\n</plist>\r\n");
    // The CFBundleURLTypes array spans several entries; the key with nothing after it is dropped.
    const TStringList entries = {
        "<key>FacebookAppID</key><string>new</string>",
        "<key>CFBundleURLTypes</key><array>",
        "<dict><key>CFBundleURLName</key><string>wx</string>"
        "<key>CFBundleURLSchemes</key><array><string>wx999</string></array></dict>",
        "<dict><key>CFBundleURLName</key><string>no schemes</string></dict>",
        "<dict><key>CFBundleURLSchemes</key><array><string>alipay1</string></array></dict>",
        "<dict><key>CFBundleURLSchemes</key><array><string>alipay1</string></array></dict>",
        "</array>",
        "<key>LSApplicationQueriesSchemes</key><array><integer>weixin</integer><string>WEIXIN</string></array>",
        "<key>Unpaired</key>",
    };
    // Result: the first URL type is the template's own, and indexes 1 and 2 are the two alipay1
    // types. The wx999 type matches WX999 and is skipped, and the type without CFBundleURLSchemes
    // is skipped. That gives 1 + 2 = 3 children.
    ASSERT_TRUE(Config.SaveIOSInfoPlistToProject(Project(), entries, Variables));
    TXMLDocument doc = Parsed();
    TXMLNode dict = Dict(doc);
    EXPECT_EQ(XMLGetText(FindKeyValueNode(dict, "FacebookAppID")), "old");
    TXMLNode types = FindKeyValueNode(dict, "CFBundleURLTypes");
    // the wx999 type is known (case ignored), the one without schemes never goes in, the two
    // alipay1 types both do: schemes added in one run are not checked against each other
    ASSERT_EQ(XMLChildCount(types), 3);
    EXPECT_EQ(XMLGetText(XMLChildAt(FindKeyValueNode(XMLChildAt(types, 2), "CFBundleURLSchemes"), 0)),
              "alipay1");
    // query schemes: an <integer> arrives as a <string>; the template had none, and schemes
    // added in one run are not checked against each other
    TXMLNode queries = FindKeyValueNode(dict, "LSApplicationQueriesSchemes");
    ASSERT_EQ(XMLChildCount(queries), 2);
    // The value's element name is rewritten, so the query array holds only <string> elements.
    EXPECT_STREQ(XMLChildAt(queries, 0).name(), "string");
    EXPECT_EQ(XMLGetText(XMLChildAt(queries, 0)), "weixin");
    // a second run knows them all, whatever their case
    ASSERT_TRUE(Config.SaveIOSInfoPlistToProject(
        Project(), {"<key>LSApplicationQueriesSchemes</key><array><string>Weixin</string></array>"},
        Variables));
    // Weixin matches weixin or WEIXIN case-insensitively, so the count stays at 2.
    TXMLDocument again = Parsed();
    EXPECT_EQ(XMLChildCount(FindKeyValueNode(Dict(again), "LSApplicationQueriesSchemes")), 2);
    EXPECT_FALSE(FindKeyValueNode(dict, "Unpaired"));
    // -1 means no <key> element with the text Unpaired exists in the dict at all, not only that it
    // has no value.
    EXPECT_EQ(FindChildXMLNodeIndex("key", "Unpaired", dict), -1);
}

// Templates written by older IDEs or by hand spell the document type differently; the merge
// keeps the one the template has and never adds a second, which no XML reader would accept.
TEST_F(IOSFixture, TemplateKeepsItsOwnDocumentType) {
    // A second, older spelling of the public identifier, with the same system identifier.
    const std::string appleComputer =
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
    struct TCase {
        const char* Name;
        // Kept is the text expected at the single <!DOCTYPE left after the merge.
        std::string DocTypes; // what stands between the declaration and <plist>
        std::string Kept;
    };
    // With two document types, the template's first one is kept; with none, DocType is added.
    const TCase cases[] = {
        {"other spelling", appleComputer + "\r\n", appleComputer},
        {"other spelling, split over lines",
         "<!DOCTYPE plist\r\n  PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"PropertyList-1.0.dtd\">\r\n",
         "<!DOCTYPE plist\r\n  PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"PropertyList-1.0.dtd\">"},
        // What an earlier run of the tool left behind: the template's own and ours.
        {"two of them", appleComputer + "\r\n" + DocType, appleComputer},
        {"none", "", DocType},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The DocTypes text is placed between the XML declaration and <plist>, without a line
        // break of its own.
        WriteBytes(Template(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + c.DocTypes +
                       "<plist version=\"1.0\">\r\n<dict>\r\n<%VersionInfoPListKeys%>\r\n"
                       "<%ExtraInfoPListKeys%>\r\n</dict>\r\n</plist>\r\n");
        ASSERT_TRUE(
            Config.SaveIOSInfoPlistToProject(Project(), {"<key>A</key><true/>"}, Variables));
        const std::string text = ReadBytes(Template());
        const size_t at = text.find("<!DOCTYPE");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(at, text.rfind("<!DOCTYPE")) << "one document type only:\n" << text;
        // compare at the found position checks that the kept document type starts there word for
        // word, including the line break inside the split form.
        EXPECT_EQ(text.compare(at, c.Kept.size(), c.Kept), 0) << text;
        // The document type must come before the root element for the file to be well-formed.
        EXPECT_LT(at, text.find("<plist version=\"1.0\">"));

        // Well-formed once the IDE has filled its placeholders, document type included.
        std::string filled = text;
        // Each placeholder is erased once, because the merge leaves exactly one of each.
        for (const std::string p : {"<%VersionInfoPListKeys%>", "<%ExtraInfoPListKeys%>"})
            filled.erase(filled.find(p), p.size());
        pugi::xml_document doc;
        // parse_doctype and parse_declaration make pugixml keep the declaration and the document
        // type as nodes of the parsed tree.
        const pugi::xml_parse_result parsed = doc.load_string(
            filled.c_str(), pugi::parse_default | pugi::parse_doctype | pugi::parse_declaration);
        EXPECT_TRUE(parsed) << parsed.description() << "\n" << filled;
        EXPECT_TRUE(FindKeyValueNode(doc.child("plist").child("dict"), "A"));
    }
}

// Variables are replaced inside each entry on its own, before entries are joined, so a name split
// across two entries is never matched.
TEST_F(IOSFixture, VariableSplitOverTwoLinesIsNotReplaced) {
    auto v = std::make_unique<TConfigVariable>();
    v->Name = "$(AppKey)";
    v->Value = "K";
    Variables.Add(std::move(v));
    ASSERT_TRUE(Config.SaveIOSInfoPlistToProject(
        Project(), {"<key>A</key><string>$(App", "Key)</string>", "<key>B</key><string>$(AppKey)</string>"},
        Variables));
    TXMLDocument doc = Parsed();
    // A keeps the literal "$(AppKey)" once its two halves are joined; B, written in one entry,
    // gets "K".
    EXPECT_EQ(XMLGetText(FindKeyValueNode(Dict(doc), "A")), "$(AppKey)");
    EXPECT_EQ(XMLGetText(FindKeyValueNode(Dict(doc), "B")), "K");
}

// Failures leave the template as it was: a missing project shows one message box and returns
// false, and XML that does not parse throws EXMLParseError.
TEST_F(IOSFixture, FailuresAreReportedAndWriteNothing) {
    EXPECT_FALSE(Config.SaveIOSInfoPlistToProject(Dir.File("none.dproj"), {"<key>A</key><true/>"}, Variables));
    EXPECT_EQ(Boxes, std::vector<std::string>{"Project file is not exist"});
    EXPECT_FALSE(std::filesystem::exists(Template()));

    // The skeleton is written first, so the byte comparison after the throw shows the failed merge
    // wrote nothing.
    Config.CheckInfoPlistTemplateiOSXmlFile(Project());
    const std::string skeleton = ReadBytes(Template());
    // An unclosed <string> makes the joined entries unparseable.
    EXPECT_THROW(Config.SaveIOSInfoPlistToProject(Project(), {"<key>A</key><string>x"}, Variables),
                 EXMLParseError);
    EXPECT_EQ(ReadBytes(Template()), skeleton);
    // A truncated template, with no closing tags, fails to parse in the same way.
    WriteBytes(Template(), "<plist version=\"1.0\"><dict>");
    EXPECT_THROW(Config.SaveIOSInfoPlistToProject(Project(), {"<key>A</key><true/>"}, Variables),
                 EXMLParseError);
}

TEST_F(IOSFixture, TemplatesAreWrittenOnlyWhenMissing) {
    // The entitlement skeleton indents its four placeholders with a tab; the info skeleton's two
    // placeholders stand at the start of the line.
    Config.CheckEntitlementTemplateiOSXmlFile(Project());
    EXPECT_EQ(ReadBytes(Dir.File("Entitlement.TemplateiOS.xml")),
              std::string(Utf8Bom) + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + DocType +
                  "\r\n<plist version=\"1.0\">\r\n<dict>\r\n\t<%getTaskAllowKey%>\r\n"
                  "\t<%applicationIdentifier%>\r\n\t<%pushNotificationKey%>\r\n"
                  "\t<%keychainAccessGroups%>\r\n</dict>\r\n</plist>\r\n");
    Config.CheckInfoPlistTemplateiOSXmlFile(Project());
    EXPECT_EQ(ReadBytes(Template()),
              std::string(Utf8Bom) + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + DocType +
                  "\r\n<plist version=\"1.0\">\r\n<dict>\r\n<%VersionInfoPListKeys%>\r\n"
                  "<%ExtraInfoPListKeys%>\r\n</dict>\r\n</plist>\r\n");
    // Any existing content, even text that is not XML, counts as present and is never overwritten.
    WriteBytes(Template(), "kept");
    Config.CheckInfoPlistTemplateiOSXmlFile(Project());
    EXPECT_EQ(ReadBytes(Template()), "kept");
}

// Three groups: a device Base group that already has options, a device Cfg_1 group with no
// DCC_LinkerOptions, and a simulator group.
const std::string LinkerProject =
    "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\r\n"
    "    <PropertyGroup Condition=\"'$(Base_iOSDevice64)'!=''\">\r\n"
    "        <DCC_LinkerOptions>-framework SystemConfiguration -ObjC</DCC_LinkerOptions>\r\n"
    "    </PropertyGroup>\r\n"
    "    <PropertyGroup Condition=\"'$(Cfg_1_iOSDevice64)'!=''\">\r\n"
    "        <DCC_Define>DEBUG</DCC_Define>\r\n"
    "    </PropertyGroup>\r\n"
    "    <PropertyGroup Condition=\"'$(Base_iOSSimulator)'!=''\">\r\n"
    "        <DCC_Define>SIM</DCC_Define>\r\n"
    "    </PropertyGroup>\r\n"
    "</Project>\r\n";

std::string LinkerOptionsOf(const std::string& AProject, const char* ACondition) {
    TXMLDocument doc;
    doc.LoadFromFile(AProject);
    for (TXMLNode g = doc.DocumentElement().child("PropertyGroup"); g;
         g = g.next_sibling("PropertyGroup"))
        if (XMLGetAttribute(g, "Condition") == ACondition)
            return g.child("DCC_LinkerOptions") ? XMLGetText(g.child("DCC_LinkerOptions")) : "<none>";
    return "<no group>";
}

// Options merge into every iOSDevice64 group and leave the simulator group alone.
TEST_F(IOSFixture, LinkerOptionsAreMergedIntoEveryDeviceGroup) {
    WriteBytes(Project(), LinkerProject);
    // Base already has the option, so it stays the same; Cfg_1 gets a new element whose text is
    // each added option with a space in front of it.
    ASSERT_TRUE(Config.SaveIOSLinkerOptionsToProject(Project(), "-framework SystemConfiguration"));
    EXPECT_EQ(LinkerOptionsOf(Project(), "'$(Base_iOSDevice64)'!=''"),
              "-framework SystemConfiguration -ObjC");
    EXPECT_EQ(LinkerOptionsOf(Project(), "'$(Cfg_1_iOSDevice64)'!=''"), " -framework SystemConfiguration");
    EXPECT_EQ(LinkerOptionsOf(Project(), "'$(Base_iOSSimulator)'!=''"), "<none>");

    // -ObjC is already in Base, so only the later options are appended there. "-framework Foo"
    // counts as new although a "-framework" option exists, and the quoted path stays as given.
    ASSERT_TRUE(Config.SaveIOSLinkerOptionsToProject(Project(), "-ObjC -framework Foo -force_load \"lib x.a\""));
    EXPECT_EQ(LinkerOptionsOf(Project(), "'$(Cfg_1_iOSDevice64)'!=''"),
              " -framework SystemConfiguration -ObjC -framework Foo -force_load \"lib x.a\"");
    EXPECT_EQ(LinkerOptionsOf(Project(), "'$(Base_iOSDevice64)'!=''"),
              "-framework SystemConfiguration -ObjC -framework Foo -force_load \"lib x.a\"");
}

// An option with a blank reaches the linker as one argument only while it keeps its quotes;
// options without blanks go in exactly as given.
TEST_F(IOSFixture, QuotedLinkerOptionsStayOneArgument) {
    // Written is the DCC_LinkerOptions text that Cfg_1 holds after one run from a fresh project.
    struct TCase {
        const char* Options;
        const char* Written;
    };
    // Quotes are kept only around options that contain a blank, and doubled quotes inside them
    // stay doubled. "\"-ObjC\"" has no blank, so it is written bare; -DX="1" goes in as given.
    const TCase cases[] = {
        {"-force_load \"a b.a\"", " -force_load \"a b.a\""},
        {"\"-L/Users/me/My Libs\" -lz", " \"-L/Users/me/My Libs\" -lz"},
        {"-force_load \"say \"\"hi\"\" now.a\"", " -force_load \"say \"\"hi\"\" now.a\""},
        {"\"-ObjC\" -DX=\"1\"", " -ObjC -DX=\"1\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options);
        // The project is reset for each case, so Written is the whole text of the new element.
        WriteBytes(Project(), LinkerProject);
        ASSERT_TRUE(Config.SaveIOSLinkerOptionsToProject(Project(), c.Options));
        EXPECT_EQ(LinkerOptionsOf(Project(), "'$(Cfg_1_iOSDevice64)'!=''"), c.Written);
        // A second run finds every option present and leaves the project as it is.
        const std::string once = ReadBytes(Project());
        ASSERT_TRUE(Config.SaveIOSLinkerOptionsToProject(Project(), c.Options));
        EXPECT_EQ(ReadBytes(Project()), once);
    }
}

#ifndef _WIN32
// Projects and templates reached through symbolic links are edited where the links end.
TEST_F(IOSFixture, LinkedProjectAndTemplateAreEditedThroughTheLink) {
    // The real project lives in real/, and the skeleton is created beside it there.
    WriteBytes(Dir.File("real/App.dproj"), LinkerProject);
    Config.CheckInfoPlistTemplateiOSXmlFile(Dir.File("real/App.dproj"));
    // SetUp's project is removed so that the link can take its name.
    std::filesystem::remove(Project());
    // The relative target resolves against the link's own folder.
    std::filesystem::create_symlink("real/App.dproj", Project());
    std::filesystem::create_symlink("real/info.plist.TemplateiOS.xml", Template());

    ASSERT_TRUE(Config.SaveIOSLinkerOptionsToProject(Project(), "-lz"));
    ASSERT_TRUE(Config.SaveIOSInfoPlistToProject(Project(), {"<key>A</key><true/>"}, Variables));
    // Both paths are still links afterwards: the edits went into the files they point to.
    EXPECT_TRUE(std::filesystem::is_symlink(Project()));
    EXPECT_TRUE(std::filesystem::is_symlink(Template()));
    EXPECT_EQ(LinkerOptionsOf(Dir.File("real/App.dproj"), "'$(Cfg_1_iOSDevice64)'!=''"), " -lz");
    EXPECT_NE(ReadBytes(Dir.File("real/info.plist.TemplateiOS.xml")).find("<key>A</key>"),
              std::string::npos);
}
#endif

TEST_F(IOSFixture, KnownLinkerOptionsLeaveTheProjectUnsaved) {
    WriteBytes(Project(), LinkerProject);
    struct stat before {};
    ASSERT_EQ(stat(Project().c_str(), &before), 0);
    // Only Base has options; Cfg_1 would get an element, but nothing new means nothing saved.
    WriteBytes(Project(), LinkerProject);
    const std::string text = ReadBytes(Project());
    // With no options, Cfg_1 would only receive an empty element, and the project bytes stay
    // unchanged.
    ASSERT_TRUE(Config.SaveIOSLinkerOptionsToProject(Project(), ""));
    EXPECT_EQ(ReadBytes(Project()), text);
    std::string onlyBase = text;
    // The Cfg_1 group is cut out by the length of its full text, starting where it begins, leaving
    // only Base and the simulator.
    onlyBase.erase(onlyBase.find("    <PropertyGroup Condition=\"'$(Cfg_1"),
                   std::string("    <PropertyGroup Condition=\"'$(Cfg_1_iOSDevice64)'!=''\">\r\n"
                               "        <DCC_Define>DEBUG</DCC_Define>\r\n    </PropertyGroup>\r\n")
                       .size());
    WriteBytes(Project(), onlyBase);
    // Both options match Base's existing ones when case is ignored, so nothing is new and the file
    // is not saved.
    ASSERT_TRUE(Config.SaveIOSLinkerOptionsToProject(Project(), "-objc -framework systemconfiguration"));
    EXPECT_EQ(ReadBytes(Project()), onlyBase);
}

TEST_F(IOSFixture, LinkerOptionsNeedAProject) {
    // An empty path and a missing file each return false with their own box, in call order.
    EXPECT_FALSE(Config.SaveIOSLinkerOptionsToProject("", "-ObjC"));
    EXPECT_FALSE(Config.SaveIOSLinkerOptionsToProject(Dir.File("none.dproj"), "-ObjC"));
    EXPECT_EQ(Boxes, (std::vector<std::string>{"Please select project file", "Project file is not exist"}));
}

} // namespace
} // namespace velto
