/*
 * Checks the language helpers: choosing the start language from the system's language name,
 * picking a string by the global LangKind, and TLang. TLang holds the untranslated lines plus
 * named translated lists and writes them to and reads them from a binary stream. On Windows the
 * language name matches the system default language whatever the locale variables say; elsewhere
 * it follows LC_ALL, LC_MESSAGES and LANG. LangKindGuard puts the global LangKind back, so a test
 * that assigns it leaves no trace in others.
 */
#include "common/lang.h"

#include <sstream>

#include <gtest/gtest.h>

#include "common/platform/system.h"
#include "common/strings.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "common/platform/encoding.h"
#endif

namespace velto {
namespace {

using test::ScopedEnv;

// Saves the global LangKind when constructed and restores it when destroyed, whatever the test
// assigned in between.
class LangKindGuard {
public:
    LangKindGuard() : FSaved(LangKind) {}
    ~LangKindGuard() { LangKind = FSaved; }

private:
    TLangKind FSaved;
};

#ifdef _WIN32
TEST(Lang, WindowsLanguageIsTheSystemsAndNotTheLocaleVariables) {
    wchar_t name[50] = {};
    ASSERT_NE(VerLanguageNameW(GetSystemDefaultLangID(), name, 50), 0u);
    // The loop sets LC_ALL and LANG to a Chinese, an English and an empty locale, none of which
    // may change the Windows result.
    for (const char* locale : {"zh_CN.UTF-8", "en_US.UTF-8", ""}) {
        ScopedEnv all("LC_ALL", locale), lang("LANG", locale);
        // The API's name, in UTF-8.
        const std::u16string wide = Utf8ToUtf16(GetWindowsLanguage());
        EXPECT_EQ(std::wstring(wide.begin(), wide.end()), std::wstring(name)) << locale;
    }
    // The exact text decides: only this spelling, with the full-width comma, gives lkZH.
    EXPECT_EQ(StartLangKind("中文(简体，中国)"), lkZH);
    EXPECT_EQ(StartLangKind("中文(简体,中国)"), lkEN) << "ASCII comma is another name";
}
#else
TEST(Lang, StartLanguageIsChineseOnlyForSimplifiedChinaSystems) {
    struct TCase {
        const char* Locale;
        TLangKind Expected;
    };
    // Only zh_CN, with or without a charset, gives Chinese; other Chinese regions, other
    // languages, C and an empty LANG give English.
    const TCase cases[] = {
        {"zh_CN.UTF-8", lkZH}, {"zh_CN.GBK", lkZH},  {"zh_CN", lkZH},
        {"zh_TW.UTF-8", lkEN}, {"zh_HK.UTF-8", lkEN}, {"zh_SG.UTF-8", lkEN},
        {"en_US.UTF-8", lkEN}, {"de_DE.UTF-8", lkEN}, {"C", lkEN},
        {"", lkEN},
    };
    for (const auto& c : cases) {
        // LC_ALL and LC_MESSAGES are unset so that LANG alone decides.
        ScopedEnv all("LC_ALL", nullptr);
        ScopedEnv messages("LC_MESSAGES", nullptr);
        ScopedEnv lang("LANG", c.Locale);
        EXPECT_EQ(StartLangKind(GetWindowsLanguage()), c.Expected) << c.Locale;
    }
    EXPECT_EQ(StartLangKind("中文(简体，中国)"), lkZH);
    EXPECT_EQ(StartLangKind("中文(简体,中国)"), lkEN) << "ASCII comma is another name";
}

TEST(Lang, LocaleVariablesArePickedInOrder) {
    ScopedEnv all("LC_ALL", "en_US.UTF-8");
    ScopedEnv messages("LC_MESSAGES", "zh_CN.UTF-8");
    // LC_ALL wins over LC_MESSAGES; once LC_ALL is unset, LC_MESSAGES gives the Chinese name that
    // StartLangKind accepts.
    EXPECT_EQ(GetWindowsLanguage(), "English (United States)");
    ScopedEnv noAll("LC_ALL", nullptr);
    EXPECT_EQ(GetWindowsLanguage(), "中文(简体，中国)");
}

#endif

TEST(Lang, GetLangStringPicksTheCurrentLanguage) {
    LangKindGuard guard;
    // With two texts, lkZH picks the first and lkEN the second, and a single text is returned
    // under either kind; lkTag gives the first of two but the last of three.
    LangKind = lkZH;
    EXPECT_EQ(GetLangString({"中文", "English"}), "中文");
    EXPECT_EQ(GetLangString({"only"}), "only");
    LangKind = lkEN;
    EXPECT_EQ(GetLangString({"中文", "English"}), "English");
    EXPECT_EQ(GetLangString({"only"}), "only");
    EXPECT_EQ(GetLangString(std::vector<std::string>{"中文", "English"}), "English");
    LangKind = lkTag;
    EXPECT_EQ(GetLangString({"中文", "English"}), "中文");
    EXPECT_EQ(GetLangString({"a", "b", "c"}), "c");
}

std::string Written(const TLang& ALang) {
    std::ostringstream out;
    ALang.WriteResources(out);
    return out.str();
}

TEST(LangTable, StreamFormatSizes) {
    TLang empty;
    // An empty table writes a zero text length and a zero language count, eight bytes in all.
    EXPECT_EQ(Written(empty), std::string(8, '\0'));

    TLang ab;
    ab.Original() = {"a", "b"};
    const std::string bytes = Written(ab);
    // For {a, b}: four bytes hold the length in UTF-16 units, 6 for 'a', CR LF, 'b', CR LF; twelve
    // bytes of UTF-16LE text follow; the last four bytes are the language count, zero.
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x06\0\0\0", 4));
    EXPECT_EQ(bytes.substr(4, 12), std::string("a\0\r\0\n\0b\0\r\0\n\0", 12));
    EXPECT_EQ(bytes.substr(16), std::string(4, '\0'));
}

TEST(LangTable, RoundTripAddsLanguagesAfterExistingOnes) {
    TLang source;
    source.Original() = {"Open", "保存"};
    source.AddLang("Chinese");
    source.AddLang("CHINESE"); // same name, case ignored: no second entry
    *source.GetLangStr("chinese") = {"打开", "保存"};
    source.AddLang("English");
    *source.GetLangStr("English") = {"Open", "Save"};
    // AddLang with a name already present, in any case, adds nothing, so two entries remain.
    ASSERT_EQ(source.Resources().size(), 2u);

    test::TempDir dir;
    source.SaveToFile(dir.File("lang.dat"));

    TLang target;
    // target already holds an empty English entry; loading appends the file's Chinese and English
    // after it, giving three entries.
    target.AddLang("English");
    target.LoadFromFile(dir.File("lang.dat"));
    // Original is replaced by the list from the file.
    EXPECT_EQ(target.Original(), (TStringList{"Open", "保存"}));
    ASSERT_EQ(target.Resources().size(), 3u);
    EXPECT_EQ(target.Resources()[1].first, "Chinese");
    EXPECT_EQ(*target.Resources()[1].second, (TStringList{"打开", "保存"}));
    // The first entry of a name wins: the empty one that was there before.
    EXPECT_TRUE(target.GetLangStr("english")->empty());

    TLang missing;
    // Loading a file that does not exist reads nothing and raises nothing.
    missing.LoadFromFile(dir.File("none.dat"));
    EXPECT_TRUE(missing.Original().empty());
}

TEST(LangTable, TextsStartingWithAByteOrderMarkReadBackUnchanged) {
    // A table whose untranslated text, language name and list each start with U+FEFF, as a
    // text copied from a file with BOM carries it.
    const std::string bom = "\xEF\xBB\xBF";
    TLang source;
    source.Original() = {bom + "Open", "Save"};
    source.AddLang(bom + "English");
    *source.GetLangStr(bom + "English") = {bom + "Open"};
    std::ostringstream first;
    source.WriteResources(first);

    TLang loaded;
    std::istringstream in(first.str());
    loaded.ReadResources(in);
    EXPECT_EQ(loaded.Original(), source.Original());
    ASSERT_EQ(loaded.Resources().size(), 1u);
    EXPECT_EQ(loaded.Resources()[0].first, bom + "English");
    EXPECT_EQ(*loaded.Resources()[0].second, TStringList{bom + "Open"});
    std::ostringstream second;
    loaded.WriteResources(second);
    // Writing what was read gives the same bytes, so no U+FEFF at the start of a text is lost or
    // added.
    EXPECT_EQ(second.str(), first.str());
}

TEST(LangTable, DamagedStreamsAreReadAsFarAsTheyHoldTogether) {
    TLang source;
    source.Original() = {"x"};
    source.AddLang("English");
    *source.GetLangStr("English") = {"y"};
    const std::string good = Written(source);

    auto read = [](const std::string& ABytes) {
        auto lang = std::make_unique<TLang>();
        std::istringstream in(ABytes);
        lang->ReadResources(in);
        return lang;
    };
    // Every truncation reads without failing.
    for (size_t n = 0; n < good.size(); ++n)
        read(good.substr(0, n));

    // Cutting two bytes leaves the English list one UTF-16 unit short; the name was read whole, so
    // the entry stays with an empty list.
    auto cut = read(good.substr(0, good.size() - 2)); // list text cut short
    EXPECT_EQ(cut->Original(), TStringList{"x"});
    ASSERT_EQ(cut->Resources().size(), 1u);
    EXPECT_TRUE(cut->Resources()[0].second->empty());

    // A length with every bit set reads as negative, and reading stops at once with nothing
    // loaded.
    const std::string negative = std::string("\xFF\xFF\xFF\xFF", 4) + good.substr(4);
    EXPECT_TRUE(read(negative)->Original().empty());
    EXPECT_TRUE(read(negative)->Resources().empty());

    // A length near 2^31 code units must not allocate 4 GiB.
    const std::string huge = std::string("\xFF\xFF\xFF\x7F", 4) + "a\0";
    EXPECT_TRUE(read(huge)->Original().empty());

    // A language count far beyond what follows stops at the end of the stream.
    std::string manyLangs = good.substr(0, 10) + std::string("\xFF\xFF\xFF\x7F", 4);
    EXPECT_TRUE(read(manyLangs)->Resources().empty());
}

TEST(Lang, SplitLinesAcceptsAllLineEnds) {
    // CR LF, LF and a lone CR each end a line; a final line end adds no empty line, but an extra
    // blank line before it does.
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (TStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), TStringList{"a"});
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (TStringList{"a", ""}));
    EXPECT_TRUE(SplitLines("").empty());
}

} // namespace
} // namespace velto
