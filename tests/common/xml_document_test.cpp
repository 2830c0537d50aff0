#include "common/xml_document.h"


#include <gtest/gtest.h>

#include "common/error.h"
#include "common/platform/encoding.h"
#include "common/xml_helpers.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::FileIdentityOf;
using test::ReadBytes;
using test::TFileIdentity;
using test::TempDir;
using test::WriteBytes;

const std::string FixtureProject = std::string(VELTOSDK_FIXTURES_DIR) + "/projects/DemoApp.dproj";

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
              "<a>\r\n  <b  x='1'\r\n     y=\"&apos;2\" z=\"4 &amp; 5\" />\r\n</a>");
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

} // namespace
} // namespace velto
