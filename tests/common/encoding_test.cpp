/*
 * Tests conversion between UTF-8 text and byte encodings. Fixed encodings must round-trip, and
 * bytes that cannot be decoded turn into replacement characters. The ANSI encoding's code page
 * comes from the VELTOSDK_ANSI_CODEPAGE override, otherwise from the system code page on Windows
 * or from the locale variables elsewhere. When ANSI is read as UTF-8, bytes that are not valid
 * UTF-8 are decoded with a Windows code page instead. The last test covers the UTF-8 prefix and
 * validity helpers.
 */
#include "common/platform/encoding.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velto {
namespace {

using test::ScopedEnv;

const std::string Zh = "中文";                       // UTF-8
const std::string ZhGbk = "\xD6\xD0\xCE\xC4";        // the same in code page 936
const std::string ZhUtf16 = "\x2D\x4E\x87\x65";      // and in UTF-16LE

TEST(Encoding, EncodesAndDecodesEachEncoding) {
    // Encoding valid UTF-8 text as UTF-8 returns it unchanged.
    EXPECT_EQ(EncodeText(Zh, TTextEncoding::UTF8), Zh);
    EXPECT_EQ(EncodeText(Zh, TTextEncoding::CP936), ZhGbk);
    EXPECT_EQ(EncodeText(Zh, TTextEncoding::UTF16LE), ZhUtf16);
    EXPECT_EQ(DecodeText(ZhGbk, TTextEncoding::CP936), Zh);
    EXPECT_EQ(DecodeText(ZhUtf16, TTextEncoding::UTF16LE), Zh);
    // A BOM of the encoding is not part of the text.
    EXPECT_EQ(DecodeText(std::string(Utf8Bom) + "a", TTextEncoding::UTF8), "a");
    EXPECT_EQ(DecodeText(std::string(Utf16LEBom) + ZhUtf16, TTextEncoding::UTF16LE), Zh);
    // Characters outside the basic plane survive UTF-16.
    const std::string emoji = "\xF0\x9F\x98\x80";
    // A character outside the basic plane must survive the round trip through UTF-16 surrogates.
    EXPECT_EQ(DecodeText(EncodeText(emoji, TTextEncoding::UTF16LE), TTextEncoding::UTF16LE), emoji);
}

TEST(Encoding, InvalidBytesBecomeReplacementCharacters) {
    // A single invalid byte becomes one replacement character, and the bytes around it are kept.
    EXPECT_EQ(DecodeText("a\xFF" "b", TTextEncoding::UTF8), "a\xEF\xBF\xBD" "b");
    // The explicit length 3 keeps the embedded zero byte; the trailing odd byte becomes a
    // replacement character after "A".
    EXPECT_EQ(DecodeText(std::string("\x41\x00\x42", 3), TTextEncoding::UTF16LE), "A\xEF\xBF\xBD");
    // A character that cannot be mapped into CP936 throws instead of being replaced.
    EXPECT_THROW(EncodeText("\xF0\x9F\x98\x80", TTextEncoding::CP936), EEncodingError) << "emoji";
}

#ifdef _WIN32
TEST(Encoding, AnsiIsTheSystemCodePageUnlessOverridden) {
    // Windows reports the code page as "CP" followed by its number.
    const std::string system = "CP" + std::to_string(GetACP());
    {
        // Locale variables are a POSIX matter: Windows keeps its own code page.
        ScopedEnv all("LC_ALL", "zh_CN.GBK"), lang("LANG", "ru_RU.CP1251"),
            cp("VELTOSDK_ANSI_CODEPAGE", nullptr);
        EXPECT_EQ(AnsiCodePageName(), system);
        EXPECT_EQ(FallbackAnsiCodePageName(), system);
    }
    {
        // The override takes precedence over the system code page.
        ScopedEnv cp("VELTOSDK_ANSI_CODEPAGE", "CP936");
        EXPECT_EQ(EncodeText(Zh, TTextEncoding::ANSI), ZhGbk);
        EXPECT_EQ(DecodeText(ZhGbk, TTextEncoding::ANSI), Zh);
    }
    {
        ScopedEnv cp("VELTOSDK_ANSI_CODEPAGE", "UTF-8");
        EXPECT_EQ(EncodeText(Zh, TTextEncoding::ANSI), Zh);
    }
}

TEST(Encoding, AnsiReadingFallsBackToTheSystemCodePage) {
    // With UTF-8 asked for, bytes that are not UTF-8 are read in the system's code page.
    struct TCase {
        UINT CodePage;
        std::string Bytes;
        std::string Text;
    };
    const TCase cases[] = {
        {936, ZhGbk, Zh},
        {1252, "caf\xE9", "caf\xC3\xA9"},
        {1251, "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
    };
    // Only the case whose code page matches the system's is checked, because the fallback follows
    // that code page.
    ScopedEnv cp("VELTOSDK_ANSI_CODEPAGE", "UTF-8");
    EXPECT_EQ(DecodeText(Zh, TTextEncoding::ANSI), Zh) << "valid UTF-8 stays as it is";
    for (const auto& c : cases) {
        if (c.CodePage == GetACP()) {
            EXPECT_EQ(DecodeText(c.Bytes, TTextEncoding::ANSI), c.Text) << c.CodePage;
        }
    }
}
#else
TEST(Encoding, AnsiFollowsTheLocaleAndTheOverride) {
    {
        ScopedEnv all("LC_ALL", nullptr), ctype("LC_CTYPE", nullptr), lang("LANG", nullptr),
            cp("VELTOSDK_ANSI_CODEPAGE", nullptr);
        // With every locale variable unset, ANSI resolves to UTF-8.
        EXPECT_EQ(AnsiCodePageName(), "UTF-8") << "a plain C locale must not lose characters";
        EXPECT_EQ(EncodeText(Zh, TTextEncoding::ANSI), Zh);
    }
    {
        ScopedEnv all("LC_ALL", nullptr), lang("LANG", "zh_CN.GBK"),
            cp("VELTOSDK_ANSI_CODEPAGE", nullptr);
        EXPECT_EQ(AnsiCodePageName(), "GBK");
        EXPECT_EQ(EncodeText(Zh, TTextEncoding::ANSI), ZhGbk);
        EXPECT_EQ(DecodeText(ZhGbk, TTextEncoding::ANSI), Zh);
    }
    {
        // The override takes precedence over LC_ALL.
        ScopedEnv all("LC_ALL", "en_US.UTF-8"), cp("VELTOSDK_ANSI_CODEPAGE", "CP936");
        EXPECT_EQ(EncodeText(Zh, TTextEncoding::ANSI), ZhGbk);
    }
}

TEST(Encoding, AnsiReadingFallsBackToTheWindowsCodePageOfTheLanguage) {
    struct TCase {
        const char* Locale;
        std::string Bytes;
        std::string Text;
    };
    const TCase cases[] = {
        {"zh_CN.UTF-8", ZhGbk, Zh},                        // a file saved by the tool on Windows
        {"zh_CN.UTF-8", Zh, Zh},                           // valid UTF-8 stays as it is
        {"en_US.UTF-8", "caf\xE9", "caf\xC3\xA9"},          // 1252
        {"ru_RU.UTF-8", "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"}, // 1251
        {"en_US.UTF-8", "\x81", "\xEF\xBF\xBD"},            // undefined in 1252: no failure
    };
    for (const auto& c : cases) {
        ScopedEnv all("LC_ALL", c.Locale), cp("VELTOSDK_ANSI_CODEPAGE", nullptr);
        EXPECT_EQ(DecodeText(c.Bytes, TTextEncoding::ANSI), c.Text) << c.Locale;
    }
    ScopedEnv all("LC_ALL", "ja_JP.UTF-8");
    // The fallback follows the locale's language even when the locale's charset is UTF-8.
    EXPECT_EQ(FallbackAnsiCodePageName(), "CP932");
}

#endif

TEST(Encoding, CompleteUtf8Prefix) {
    const std::string zh = Zh; // two 3-byte characters
    // The prefix length counts bytes of whole characters only: two 3-byte characters give 6, and a
    // cut after byte 4 or 5 gives 3.
    EXPECT_EQ(CompleteUtf8PrefixLength(zh), 6u);
    EXPECT_EQ(CompleteUtf8PrefixLength(zh.substr(0, 4)), 3u);
    EXPECT_EQ(CompleteUtf8PrefixLength(zh.substr(0, 5)), 3u);
    EXPECT_EQ(CompleteUtf8PrefixLength("ab"), 2u);
    EXPECT_EQ(CompleteUtf8PrefixLength(""), 0u);
    // "a" followed by three of a 4-byte sequence's bytes keeps only the 1 byte of "a".
    EXPECT_EQ(CompleteUtf8PrefixLength("a\xF0\x9F\x98"), 1u);
    EXPECT_TRUE(IsValidUtf8(zh));
    EXPECT_FALSE(IsValidUtf8(zh.substr(0, 4)));
    // Validity rejects cut-off sequences, overlong forms and encoded surrogates.
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF")) << "overlong";
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")) << "surrogate";
}

} // namespace
} // namespace velto
