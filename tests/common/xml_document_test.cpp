#include "common/xml_document.h"


#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/platform/encoding.h"
#include "common/xml_helpers.h"
#include "support/code_page.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::FileIdentityOf;
using test::ReadBytes;
using test::ScopedEnv;
using test::TFileIdentity;
using test::TempDir;
using test::WriteBytes;

const std::string Fixtures = std::string(VELTOSDK_FIXTURES_DIR);
const std::string FixtureProject = Fixtures + "/projects/DemoApp.dproj";

TXMLDocument LoadString(const std::string& AText) {
    TXMLDocument doc;
    doc.LoadFromBytes(AText, "test.xml");
    return doc;
}

// Lines of a and b that differ, with one side's extra lines, as a plain diff would show them.
std::vector<std::string> AddedLines(const std::string& ABefore, const std::string& AAfter) {
    auto split = [](const std::string& s) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(s.substr(start, nl + 1 - start));
        if (start < s.size())
            lines.push_back(s.substr(start));
        return lines;
    };
    auto a = split(ABefore), b = split(AAfter);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    EXPECT_EQ(head + tail, a.size()) << "lines of the original were changed or removed";
    return std::vector<std::string>(b.begin() + static_cast<long>(head),
                                     b.end() - static_cast<long>(tail));
}

TEST(XMLDocument, UnchangedDocumentsRoundTripByteForByte) {
    const std::string cases[] = {
        ReadBytes(FixtureProject),
        // declaration, doctype, processing instruction, comments around the root
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
        "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<?pi  data ?>\n"
        "<!-- head -->\n<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>x</string>\n"
        "</dict>\n</plist>\n<!-- tail -->\n\n",
        // odd but legal tag spelling: single quotes, blanks around '=', attributes over lines
        "<a  x = 'q\"uote'\r\n   y=\"2\" ><b   /><c></c><![CDATA[<raw>]]>&#x41;&lt;</a>",
        // escapes and line ends inside attribute values
        "<r v=\"a&#10;b\" w=\"line1\r\nline2\">&apos;&quot;</r>",
    };
    for (const auto& text : cases) {
        TXMLDocument doc = LoadString(text);
        EXPECT_EQ(doc.SaveToBytes(), text);
    }
}

TEST(XMLDocument, KeepsUtf16AndItsBom) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a>中文</a>\r\n";
    const std::string bytes = std::string(Utf16LEBom) + EncodeText(text, TTextEncoding::UTF16LE);
    TXMLDocument doc = LoadString(bytes);
    EXPECT_EQ(XMLGetText(doc.DocumentElement()), "中文");
    EXPECT_EQ(doc.SaveToBytes(), bytes);
}

TEST(XMLDocument, ReadsDeclaredCodePage) {
    const std::string bytes = "<?xml version=\"1.0\" encoding=\"GBK\"?><a>" +
                              EncodeText("中文", TTextEncoding::CP936) + "</a>";
    TXMLDocument doc = LoadString(bytes);
    EXPECT_EQ(XMLGetText(doc.DocumentElement()), "中文");
    EXPECT_EQ(doc.SaveToBytes(), bytes);
}

TEST(XMLDocument, AddedEntryChangesOnlyItsOwnLines) {
    TempDir dir;
    const std::string path = dir.File("DemoApp.dproj");
    const std::string before = ReadBytes(FixtureProject);
    WriteBytes(path, before);

    TXMLDocument doc;
    doc.LoadFromFile(path);
    TXMLNode deployment = doc.DocumentElement()
                              .child("ProjectExtensions")
                              .child("BorlandProject")
                              .child("Deployment");
    int last = FindLastChildXMLNodeIndex("DeployFile", deployment);
    ASSERT_EQ(last, 0);
    TXMLNode file = XMLAddChild(deployment, "DeployFile", last + 1);
    XMLSetAttribute(file, "LocalName", "sdk\\pay\\res\\values\\strings.xml");
    XMLSetAttribute(file, "Configuration", "Release");
    XMLSetAttribute(file, "Class", "File");
    TXMLNode platform = XMLAddChild(file, "Platform");
    XMLSetAttribute(platform, "Name", "Android64");
    XMLSetText(XMLAddChild(platform, "RemoteDir"), "res\\values\\");
    XMLSetText(XMLAddChild(platform, "Overwrite"), "true");
    EXPECT_TRUE(doc.SaveToFile(path));

    const std::string after = ReadBytes(path);
    ASSERT_EQ(after.substr(0, 3), Utf8Bom);
    const std::vector<std::string> expected = {
        "                <DeployFile LocalName=\"sdk\\pay\\res\\values\\strings.xml\" "
        "Configuration=\"Release\" Class=\"File\">\r\n",
        "                    <Platform Name=\"Android64\">\r\n",
        "                        <RemoteDir>res\\values\\</RemoteDir>\r\n",
        "                        <Overwrite>true</Overwrite>\r\n",
        "                    </Platform>\r\n",
        "                </DeployFile>\r\n",
    };
    EXPECT_EQ(AddedLines(before, after), expected);
}

TEST(XMLDocument, ChangingOneAttributeKeepsTheRestOfTheTag) {
    TXMLDocument doc = LoadString("<a>\r\n  <b  x='1'\r\n     y=\"&apos;2\"  z=\"3\" />\r\n</a>");
    TXMLNode b = doc.DocumentElement().child("b");
    XMLSetAttribute(b, "z", "4 & 5");
    EXPECT_EQ(doc.SaveToString(),
              "<a>\r\n  <b  x='1'\r\n     y=\"&apos;2\"  z=\"4 &amp; 5\" />\r\n</a>");
    EXPECT_EQ(XMLGetAttribute(b, "y"), "'2");
}

TEST(XMLDocument, EmptyElementsGainAndLoseChildren) {
    TXMLDocument doc = LoadString("<r>\n  <empty />\n  <full><x/></full>\n</r>");
    XMLSetText(doc.DocumentElement().child("empty"), "now text");
    XMLSetText(doc.DocumentElement().child("full"), "");
    EXPECT_EQ(doc.SaveToString(), "<r>\n  <empty>now text</empty>\n  <full></full>\n</r>");
}

TEST(XMLDocument, NewChildOfEmptyElementIsIndentedOneLevelDeeper) {
    TXMLDocument doc = LoadString("<r>\r\n\t<list/>\r\n\t<other>\r\n\t\t<x/>\r\n\t</other>\r\n</r>");
    TXMLNode list = doc.DocumentElement().child("list");
    XMLSetText(XMLAddChild(list, "item"), "1");
    XMLSetText(XMLAddChild(list, "item"), "2");
    EXPECT_EQ(doc.SaveToString(), "<r>\r\n\t<list>\r\n\t\t<item>1</item>\r\n\t\t<item>2</item>\r\n"
                                  "\t</list>\r\n\t<other>\r\n\t\t<x/>\r\n\t</other>\r\n</r>");
}

TEST(XMLDocument, InsertAndRemoveKeepSiblingIndentation) {
    TXMLDocument doc = LoadString("<r>\n    <a/>\n    <c/>\n</r>\n");
    TXMLNode r = doc.DocumentElement();
    XMLAddChild(r, "b", 1);
    XMLAddChild(r, "first", 0);
    EXPECT_EQ(doc.SaveToString(), "<r>\n    <first/>\n    <a/>\n    <b/>\n    <c/>\n</r>\n");
    XMLRemoveChild(r.child("a"));
    XMLRemoveChild(r.child("c"));
    EXPECT_EQ(doc.SaveToString(), "<r>\n    <first/>\n    <b/>\n</r>\n");
}

TEST(XMLDocument, NewElementsBelongToTheDefaultNamespace) {
    TXMLDocument doc = LoadString(
        "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\r\n"
        "    <ItemGroup>\r\n        <None Include=\"a\"/>\r\n    </ItemGroup>\r\n</Project>");
    TXMLNode group = doc.DocumentElement().child("ItemGroup");
    XMLSetAttribute(XMLAddChild(group, "JavaReference"), "Include", "libs\\a.jar");
    const std::string out = doc.SaveToString();
    EXPECT_NE(out.find("        <JavaReference Include=\"libs\\a.jar\"/>\r\n    </ItemGroup>"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("xmlns", 10), std::string::npos) << "no second namespace declaration";
}

TEST(XMLDocument, TextAndAttributeValuesAreEscapedAndUnescaped) {
    TXMLDocument doc = LoadString("<a v=\"x&amp;y\r\nz\">1 &lt; 2 &#x4E2D;&#25991;<![CDATA[&raw]]></a>");
    TXMLNode a = doc.DocumentElement();
    EXPECT_EQ(XMLGetAttribute(a, "v"), "x&y z");
    EXPECT_EQ(XMLGetText(a), "1 < 2 中文&raw");
    XMLSetText(a, "<b> & \"c\"");
    XMLSetAttribute(a, "v", "say \"hi\"\n");
    EXPECT_EQ(doc.SaveToString(), "<a v=\"say &quot;hi&quot;&#10;\">&lt;b&gt; &amp; \"c\"</a>");
    EXPECT_EQ(XMLGetText(a), "<b> & \"c\"");
    EXPECT_EQ(XMLGetAttribute(a, "v"), "say \"hi\"\n");
}

TEST(XMLDocument, TextOfElementWithElementsIsAnError) {
    TXMLDocument doc = LoadString("<a>\n  <b/>\n</a>");
    EXPECT_THROW(XMLGetText(doc.DocumentElement()), EXMLDocError);
    EXPECT_FALSE(XMLIsTextElement(doc.DocumentElement()));
    EXPECT_EQ(XMLGetText(doc.DocumentElement().child("b")), "");
}

TEST(XMLDocument, ChildListSkipsFormattingWhitespace) {
    TXMLDocument doc = LoadString("<a>\r\n  <b/>\r\n  <!--c-->\r\n  text\r\n</a>");
    auto kids = XMLChildNodes(doc.DocumentElement());
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(XMLNodeName(kids[0]), "b");
    EXPECT_EQ(XMLNodeName(kids[1]), "#comment");
    EXPECT_EQ(XMLNodeName(kids[2]), "#text");
    EXPECT_EQ(XMLChildAt(doc.DocumentElement(), 1), kids[1]);
    EXPECT_FALSE(XMLChildAt(doc.DocumentElement(), 3));
    EXPECT_FALSE(XMLChildAt(doc.DocumentElement(), -1));
}

TEST(XMLDocument, ParseErrorNamesFileAndPosition) {
    TempDir dir;
    const std::string path = dir.File("Broken.dproj");
    const std::string bytes = "<Project>\r\n  <PropertyGroup>\r\n  </Property>\r\n</Project>\r\n";
    WriteBytes(path, bytes);
    TXMLDocument doc;
    try {
        doc.LoadFromFile(path);
        FAIL() << "expected a parse error";
    } catch (const EXMLParseError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("'" + path + "'"), std::string::npos) << msg;
        EXPECT_NE(msg.find("line 3"), std::string::npos) << msg;
        EXPECT_NE(msg.find("column"), std::string::npos) << msg;
    }
    EXPECT_EQ(ReadBytes(path), bytes);

    for (const char* notXml : {"", "just text", "<a><b></a>", "<a/><b/>", "x<a/>", "<a/>y"})
        EXPECT_THROW(LoadString(notXml), EXMLParseError) << notXml;
}

TEST(XMLDocument, MissingFileIsNotExistError) {
    TempDir dir;
    TXMLDocument doc;
    try {
        doc.LoadFromFile(dir.File("none.dproj"));
        FAIL();
    } catch (const EFileNotExist& e) {
        EXPECT_EQ(std::string(e.what()), "'" + dir.File("none.dproj") + "' is not exist");
    }
}

TEST(XMLDocument, UnchangedDocumentIsNotWritten) {
    TempDir dir;
    const std::string path = dir.File("DemoApp.dproj");
    WriteBytes(path, ReadBytes(FixtureProject));
    const TFileIdentity before = FileIdentityOf(path);

    TXMLDocument doc;
    doc.LoadFromFile(path);
    // A change undone is no change either.
    TXMLNode group = doc.DocumentElement().child("ItemGroup");
    XMLRemoveChild(XMLAddChild(group, "Temp"));
    EXPECT_FALSE(doc.SaveToFile(path));

    EXPECT_EQ(FileIdentityOf(path), before);
}

TEST(XMLDocument, DeeplyNestedDocumentDoesNotExhaustTheStack) {
    std::string text;
    const int depth = 200000;
    for (int i = 0; i < depth; ++i)
        text += "<d>";
    for (int i = 0; i < depth; ++i)
        text += "</d>";
    TXMLDocument doc;
    try {
        doc.LoadFromBytes(text, "deep.xml");
    } catch (const EXMLParseError&) {
        return; // refusing it is fine too
    }
    EXPECT_EQ(doc.SaveToString(), text);
}

// Adds one Deployment entry the way the engine does, so that the document has to be written.
void AddDeployEntry(TXMLDocument& ADoc) {
    TXMLNode deployment = ADoc.DocumentElement()
                              .child("ProjectExtensions")
                              .child("BorlandProject")
                              .child("Deployment");
    ASSERT_TRUE(deployment);
    TXMLNode file = XMLAddChild(deployment, "DeployFile");
    XMLSetAttribute(file, "LocalName", "sdk\\pay\\libs\\pay.jar");
    XMLSetAttribute(file, "Class", "File");
}

TEST(XMLDocument, ForeignBytesAfterAUtf8BomSurviveAnEdit) {
    // A UTF-8 project whose comment came in from a GBK or cp1252 editor.
    const std::string gbk = ReadBytes(Fixtures + "/projects/BomGbkComment.dproj");
    std::string cp1252 = gbk;
    const std::string gbkComment = "\xD6\xA7\xB8\xB6SDK\xC5\xE4\xD6\xC3";
    ASSERT_NE(cp1252.find(gbkComment), std::string::npos);
    cp1252.replace(cp1252.find(gbkComment), gbkComment.size(), "R\xE9glages caf\xE9");

    for (const std::string& before : {gbk, cp1252}) {
        TempDir dir;
        const std::string path = dir.File("PayApp.dproj");
        WriteBytes(path, before);
        TXMLDocument doc;
        doc.LoadFromFile(path);
        AddDeployEntry(doc);
        ASSERT_TRUE(doc.SaveToFile(path));

        const std::string after = ReadBytes(path);
        EXPECT_EQ(after.substr(0, 5), std::string(Utf8Bom) + "<P") << "one BOM, then the root";
        EXPECT_EQ(after.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement characters";
        EXPECT_EQ(AddedLines(before, after),
                  std::vector<std::string>{"                <DeployFile LocalName=\"sdk\\pay\\libs"
                                           "\\pay.jar\" Class=\"File\"/>\r\n"});
    }
}

TEST(XMLDocument, BytesThatCannotBeReadFaithfullyRefuseTheEdit) {
    // Without a BOM, bytes that are not UTF-8 are read in the declared or the system code page;
    // The byte exists in neither the fallback code page nor (POSIX: 0x81) windows-1252; Windows
    // gives 0x81 a character in windows-1252, so there only the undeclared file is unreadable.
    test::ScopedUnreadableAnsi unreadable;
    const std::string bad = test::UnreadableByte();
    if (bad.empty())
        GTEST_SKIP() << "the system code page has a character for every byte";
    const std::string project = ReadBytes(Fixtures + "/projects/Declared1252.dproj");
    const std::string undeclared = project.substr(project.find('\n') + 1);
#ifdef _WIN32
    for (const std::string& clean : {undeclared}) {
#else
    for (const std::string& clean : {project, undeclared}) {
#endif
        std::string before = clean;
        const size_t at = before.find("CompanyName=") + 12;
        before.insert(at, bad);

        TempDir dir;
        const std::string path = dir.File("App.dproj");
        WriteBytes(path, before);
        TXMLDocument doc;
        doc.LoadFromFile(path); // reading alone is fine
        EXPECT_FALSE(doc.SaveToFile(path)) << "unchanged: nothing to write";

        AddDeployEntry(doc);
        try {
            doc.SaveToFile(path);
            FAIL() << "expected the edit to be refused";
        } catch (const EEncodingError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("'" + path + "'"), std::string::npos) << msg;
            EXPECT_NE(msg.find("offset " + std::to_string(at)), std::string::npos) << msg;
        }
        EXPECT_EQ(ReadBytes(path), before);
    }
}

TEST(XMLDocument, NewTextIsWrittenInTheDeclaredCodePage) {
    const std::string before = ReadBytes(Fixtures + "/projects/Declared1252.dproj");
    TempDir dir;
    const std::string path = dir.File("App.dproj");
    WriteBytes(path, before);

    TXMLDocument doc;
    doc.LoadFromFile(path);
    TXMLNode keys = doc.DocumentElement().child("PropertyGroup").child("VerInfo_Keys");
    XMLSetText(keys, "CompanyName=Caf\xC3\xA9 Pay");
    ASSERT_TRUE(doc.SaveToFile(path));
    std::string expected = before;
    expected.replace(expected.find("CompanyName=;FileDescription=$(MSBuildProjectName)"), 50,
                     "CompanyName=Caf\xE9 Pay");
    EXPECT_EQ(ReadBytes(path), expected);

    // A character windows-1252 has no byte for is refused, and the file stays as it was.
    XMLSetText(keys, "CompanyName=\xE4\xB8\xAD\xE6\x96\x87");
    try {
        doc.SaveToFile(path);
        FAIL() << "expected an encoding error";
    } catch (const EEncodingError& e) {
        EXPECT_NE(std::string(e.what()).find("'" + path + "'"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(XMLDocument, EditsKeepTheSpellingOfEndTagsAndEmptyElements) {
    const std::string before = ReadBytes(Fixtures + "/projects/EndTagSpelling.dproj");
    TXMLDocument doc;
    doc.LoadFromBytes(before, "EndTagSpelling.dproj");
    TXMLNode deployment = doc.DocumentElement()
                              .child("ProjectExtensions")
                              .child("BorlandProject")
                              .child("Deployment");
    TXMLNode file = deployment.child("DeployFile");
    TXMLNode platform = file.child("Platform");
    XMLSetText(platform.child("Overwrite"), "False");
    XMLSetAttribute(file, "Class", "ProjectFile");
    XMLSetAttribute(platform, "Name", "Android64");

    std::string expected = before;
    auto replace = [&](const std::string& AFrom, const std::string& ATo) {
        ASSERT_NE(expected.find(AFrom), std::string::npos) << AFrom;
        expected.replace(expected.find(AFrom), AFrom.size(), ATo);
    };
    replace("<Overwrite>True</Overwrite>", "<Overwrite>False</Overwrite>");
    replace("Class=\"File\" >", "Class=\"ProjectFile\" >");
    replace("<Platform Name=\"Android\" >", "<Platform Name=\"Android64\" >");
    EXPECT_EQ(doc.SaveToBytes(), expected);
}

TEST(XMLDocument, ChangedAttributeKeepsItsQuotesAndSpacing) {
    TXMLDocument doc = LoadString("<a>\r\n  <b\r\n     x = '1'  y=\"2\"/>\r\n</a>");
    TXMLNode b = doc.DocumentElement().child("b");
    XMLSetAttribute(b, "x", "one");
    XMLSetAttribute(b, "y", "it's");
    EXPECT_EQ(doc.SaveToString(), "<a>\r\n  <b\r\n     x = 'one'  y=\"it's\"/>\r\n</a>");
    // A value holding the quote it stood in gets the other quote.
    XMLSetAttribute(b, "x", "it's");
    EXPECT_EQ(doc.SaveToString(), "<a>\r\n  <b\r\n     x = \"it's\"  y=\"it's\"/>\r\n</a>");
}

// The IDE's placeholders (<%name%>) make a template XML only once they are filled; for the round
// trip they are masked as comments of their own.
std::string MaskPlaceholders(std::string AText) {
    for (size_t at = 0; (at = AText.find("<%", at)) != std::string::npos;) {
        const size_t end = AText.find("%>", at);
        if (end == std::string::npos)
            break;
        AText.replace(at, end + 2 - at, "<!--" + AText.substr(at + 1, end - at) + "-->");
        at = end;
    }
    return AText;
}

TEST(XMLDocumentRoundTrip, EveryFixtureSavesByteForByte) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Fixtures)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".dproj" || ext == ".xml" || ext == ".plist"))
            files.push_back(entry.path());
    }
    ASSERT_FALSE(files.empty());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string bytes = MaskPlaceholders(ReadBytes(file));
        TXMLDocument doc;
        doc.LoadFromBytes(bytes, file.string());
        // SaveToBytes always serialises; only SaveToFile knows the "unchanged" shortcut.
        EXPECT_EQ(doc.SaveToBytes(), bytes) << file;
    }
}

} // namespace
} // namespace velto
