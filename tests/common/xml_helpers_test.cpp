/*
 * Checks the XML helpers against small parsed documents: finding a child by name alone or by name
 * and text, finding the value node that follows a key, and copying one node's children into
 * another. Indexes count element children only, so the whitespace between elements never shifts
 * them. Name lookups are case-sensitive.
 */
#include "common/xml_helpers.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace velto {
namespace {

// Parses AText into a fresh document; "test.xml" is only the name passed along with the bytes.
TXMLDocument Load(const std::string& AText) {
    TXMLDocument doc;
    doc.LoadFromBytes(AText, "test.xml");
    return doc;
}

TEST(XMLHelpers, FindLastChildXMLNodeIndex) {
    TXMLDocument doc = Load("<r>\n  <a/>\n  <b/>\n  <a>x</a>\n</r>");
    // Both <a> elements match, and the later one, at element index 2, is the one returned.
    EXPECT_EQ(FindLastChildXMLNodeIndex("a", doc.DocumentElement()), 2);
    EXPECT_EQ(FindLastChildXMLNodeIndex("b", doc.DocumentElement()), 1);
    EXPECT_EQ(FindLastChildXMLNodeIndex("c", doc.DocumentElement()), -1);
    EXPECT_EQ(FindLastChildXMLNodeIndex("A", doc.DocumentElement()), -1);
    TXMLDocument empty = Load("<r/>");
    EXPECT_EQ(FindLastChildXMLNodeIndex("a", empty.DocumentElement()), -1);
}

TEST(XMLHelpers, FindChildXMLNodeIndexComparesNameAndTextExactly) {
    TXMLDocument doc = Load("<r><key>ABC</key><string>abc</string><key>abc</key></r>");
    // Name and text must both match exactly: "abc" skips <key>ABC</key> at 0 and
    // <string>abc</string> at 1, and lands on index 2.
    EXPECT_EQ(FindChildXMLNodeIndex("key", "abc", doc.DocumentElement()), 2);
    EXPECT_EQ(FindChildXMLNodeIndex("key", "ABC", doc.DocumentElement()), 0);
    EXPECT_EQ(FindChildXMLNodeIndex("key", "x", doc.DocumentElement()), -1);
}

TEST(XMLHelpers, FindChildXMLNodeIndexReadsOnlyMatchingNames) {
    // <array> holds elements; it is never read because its name does not match.
    TXMLDocument doc = Load("<r><array><s/></array><key>k</key></r>");
    EXPECT_EQ(FindChildXMLNodeIndex("key", "k", doc.DocumentElement()), 1);
    // A <key> whose content is an element rather than text cannot be compared, so the lookup
    // throws instead of returning -1.
    TXMLDocument bad = Load("<r><key><s/></key></r>");
    EXPECT_THROW(FindChildXMLNodeIndex("key", "k", bad.DocumentElement()), EXMLDocError);
}

TEST(XMLHelpers, FindKeyValueNode) {
    TXMLDocument doc = Load("<dict>\n\t<key>K1</key>\n\t<string>V1</string>\n\t<key>K2</key>\n</dict>");
    TXMLNode v1 = FindKeyValueNode(doc.DocumentElement(), "K1");
    ASSERT_TRUE(v1);
    EXPECT_STREQ(v1.name(), "string");
    EXPECT_EQ(XMLGetText(v1), "V1");
    // K2 is the last child, so no node follows it and the result is an empty node, the same as for
    // the absent K3.
    EXPECT_FALSE(FindKeyValueNode(doc.DocumentElement(), "K2"));
    EXPECT_FALSE(FindKeyValueNode(doc.DocumentElement(), "K3"));
}

TEST(XMLHelpers, CopyXMLNodeCopiesStructureWithoutAttributes) {
    TXMLDocument src = Load("<dict a=\"1\">\n\t<key k=\"x\">CFBundleURLTypes</key>\n\t<array>\n"
                            "\t\t<string>one</string>\n\t\t<string s=\"2\">two</string>\n"
                            "\t</array>\n</dict>");
    TXMLDocument dest = Load("<plist>\n\t<dict/>\n</plist>");
    // Only the children of the source root are copied, into dest's <dict>. Attributes are dropped,
    // and the indentation follows the destination's depth and tab layout.
    CopyXMLNode(src.DocumentElement(), dest.DocumentElement().child("dict"));
    EXPECT_EQ(dest.SaveToString(),
              "<plist>\n\t<dict>\n\t\t<key>CFBundleURLTypes</key>\n\t\t<array>\n"
              "\t\t\t<string>one</string>\n\t\t\t<string>two</string>\n\t\t</array>\n"
              "\t</dict>\n</plist>");
}

TEST(XMLHelpers, CopyXMLNodeOfTextElementSetsText) {
    TXMLDocument src = Load("<string>v &amp; w</string>");
    TXMLDocument dest = Load("<r><empty/></r>");
    CopyXMLNode(src.DocumentElement(), dest.DocumentElement().child("empty"));
    EXPECT_EQ(dest.SaveToString(), "<r><empty>v &amp; w</empty></r>");

    TXMLDocument emptySrc = Load("<dict><true/></dict>");
    TXMLDocument dest2 = Load("<r/>");
    CopyXMLNode(emptySrc.DocumentElement(), dest2.DocumentElement());
    // Copied into a bare <r/>, the saved form uses CRLF line breaks and a four-space indent,
    // unlike the tab layout above.
    EXPECT_EQ(dest2.SaveToString(), "<r>\r\n    <true/>\r\n</r>");
}

} // namespace
} // namespace velto
