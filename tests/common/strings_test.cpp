/*
 * Tests the string helpers: comma-joined lists that must split back to the same items, case
 * folding and comparison limited to ASCII letters, and trimming of all control characters versus
 * only spaces and tabs.
 */
#include "common/strings.h"

#include <string>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(StringsCommaText, JoinedListSplitsBackToTheSameItems) {
    const TStringList lists[] = {
        {},
        {""},
        {"a", "b"},
        {"a", "", "b"},
        {"a", ""},
        {"", "a"},
        {"with blank", "tab\there", "com,ma", "say \"hi\"", "\"", ""},
        {"中文", "x"},
    };
    for (const TStringList& list : lists) {
        const std::string text = StringListCommaText(list);
        EXPECT_EQ(SplitCommaText(text), list) << text;
    }
}

TEST(StringsCase, FoldsAsciiLettersOnlyAndLeavesOtherBytesAlone) {
    // Only A to Z are lowered; the UTF-8 bytes of Ä and 中 pass through, so Ä and ä still differ.
    EXPECT_EQ(AsciiLowerCase("AbC-Z@[`{ÄÖ中"), "abc-z@[`{ÄÖ中");
    EXPECT_TRUE(SameTextAscii("Android.JAR", "android.jar"));
    EXPECT_FALSE(SameTextAscii("Ä", "ä"));
    EXPECT_FALSE(SameTextAscii("a", "ab"));
    EXPECT_FALSE(SameTextAscii("@", "`")); // one apart like a case pair, but not letters
    EXPECT_TRUE(StartsWithTextAscii("DWORD:0000001f", "dword:"));
    EXPECT_FALSE(StartsWithTextAscii("dwor", "dword:"));
    EXPECT_FALSE(StartsWithTextAscii("Ädword:", "ädword:"));
}

TEST(StringsTrim, TrimDropsControlCharactersWhereTrimBlanksDropsOnlySpacesAndTabs) {
    const std::string text = "\r\n\t a b \t\x01\r";
    EXPECT_EQ(Trim(text), "a b");
    // The CR at each end is not a blank, so TrimBlanks stops there and removes nothing.
    EXPECT_EQ(TrimBlanks(text), "\r\n\t a b \t\x01\r");
    EXPECT_EQ(TrimBlanks(" \t a b \t "), "a b");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    EXPECT_EQ(TrimLeftBlanks(" \t a b \r"), "a b \r");
    EXPECT_EQ(TrimRightBlanks("\r a b \t "), "\r a b");
    EXPECT_TRUE(IsBlank(" \t"));
    EXPECT_TRUE(IsBlank(""));
    // A CR makes the text non-blank.
    EXPECT_FALSE(IsBlank(" \r "));
    EXPECT_EQ(Trim("\x7fz"), "\x7fz"); // DEL is above the blank range
}

} // namespace
} // namespace velto
