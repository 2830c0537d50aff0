#pragma once

#include <string>
#include <string_view>

namespace velto {

// The text encodings the engine reads and writes. Text inside the program is always UTF-8 in
// std::string; these name the byte form of a file or a tool's output.
enum class TTextEncoding {
    UTF8,    // UTF-8; a BOM is never written by EncodeText, and is skipped by DecodeText
    ANSI,    // the system code page (see AnsiCodePageName)
    CP936,   // GBK, always, whatever the system
    UTF16LE, // UTF-16 little endian; a BOM is never written, and is skipped when read
};

// Name of the "ANSI" code page as iconv knows it. On Windows this is "CP" + GetACP(). On POSIX
// it is VELTOSDK_ANSI_CODEPAGE when set, otherwise the charset of the locale (LC_ALL, LC_CTYPE,
// LANG), and UTF-8 when the locale names none: a plain C locale must not lose non-ASCII text.
std::string AnsiCodePageName();

// True when AnsiCodePageName() is UTF-8.
bool AnsiIsUtf8();

// Windows code page that files written by the tool on Windows most likely use, chosen from the
// locale's language: zh_CN 936, ja 932, ko 949, zh_TW/zh_HK 950, ru 1251, otherwise 1252.
// Reading "ANSI" falls back to it when the bytes are not valid in the ANSI code page.
std::string FallbackAnsiCodePageName();

// UTF-8 text -> bytes. Throws EEncodingError for text that the target cannot represent.
std::string EncodeText(std::string_view AText, TTextEncoding AEncoding);

// Bytes -> UTF-8 text. A leading BOM of the encoding is skipped. Bytes that are invalid in the
// encoding become U+FFFD rather than failing, as Windows' own conversion does; for ANSI the
// fallback code page is tried first.
std::string DecodeText(std::string_view ABytes, TTextEncoding AEncoding);

// Converts between UTF-8 and a named iconv code page; strict (throws EEncodingError naming
// the code page on an invalid or unrepresentable sequence).
std::string ConvertFromCodePage(std::string_view ABytes, const std::string& ACodePage);
std::string ConvertToCodePage(std::string_view AUtf8, const std::string& ACodePage);
// As ConvertFromCodePage, but a byte that is invalid there becomes U+FFFD. AFirstInvalid, when
// given, receives the offset of the first such byte, or npos when there was none.
std::string ConvertFromCodePageLenient(std::string_view ABytes, const std::string& ACodePage,
                                       size_t* AFirstInvalid = nullptr);

// UTF-8 validity (strict: no overlongs, no surrogates).
bool IsValidUtf8(std::string_view ABytes);
// Offset of the first byte that does not start a valid UTF-8 sequence, or npos.
size_t FirstInvalidUtf8Offset(std::string_view ABytes);

// Length of the longest prefix of ABytes that does not end inside a UTF-8 sequence: the bytes
// after it are an incomplete character that a reader of pieces must carry to the next piece.
size_t CompleteUtf8PrefixLength(std::string_view ABytes);

// UTF-8 <-> UTF-16 (code units as char16_t), lenient: invalid input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view AText);
std::string Utf16ToUtf8(std::u16string_view AText);
// UTF-16LE bytes -> UTF-8, every code unit: a leading U+FEFF is text here, not a BOM (for
// length-prefixed strings, where it is part of what was written).
std::string Utf16LEBytesToUtf8(std::string_view ABytes);

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LEBom = "\xFF\xFE";

bool HasUtf8Bom(std::string_view ABytes);
bool HasUtf16LEBom(std::string_view ABytes);

} // namespace velto
