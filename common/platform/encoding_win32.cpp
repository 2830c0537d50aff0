/*
 * Converts text between UTF-8 and Windows code pages given by name, such as "UTF-8", "GBK",
 * "CP1252" or "windows-1252". Every conversion passes through UTF-16: bytes are decoded with
 * MultiByteToWideChar and handed to Utf16ToUtf8, and the reverse path runs Utf8ToUtf16 and then
 * WideCharToMultiByte. The strict conversions raise EEncodingError on bytes or characters the code
 * page cannot represent. The lenient one lets the API substitute for such bytes and can also
 * report where the first bad byte lies.
 */
#include "common/platform/encoding.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/error.h"

namespace velto {

namespace {

// Only ASCII letters are upper-cased, so names match in any case: "windows-1252" becomes
// "WINDOWS-1252" and yields 1252, and "cp936" yields 936. Any other name raises EEncodingError.
UINT CodePageNumber(const std::string& AName) {
    std::string u;
    for (char c : AName)
        u += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (u == "UTF-8" || u == "UTF8")
        return CP_UTF8;
    if (u == "GBK" || u == "GB2312")
        return 936;
    if (u.rfind("CP", 0) == 0)
        return static_cast<UINT>(std::strtoul(u.c_str() + 2, nullptr, 10));
    if (u.rfind("WINDOWS-", 0) == 0)
        return static_cast<UINT>(std::strtoul(u.c_str() + 8, nullptr, 10));
    throw EEncodingError("Unknown code page '" + AName + "'");
}

std::string FromCodePage(std::string_view ABytes, const std::string& ACodePage, DWORD AFlags) {
    if (ABytes.empty())
        return {};
    const UINT cp = CodePageNumber(ACodePage);
    // This first call has no buffer and only measures: it returns the number of UTF-16 units
    // needed, or 0 when the flags reject the input.
    int n = MultiByteToWideChar(cp, AFlags, ABytes.data(), static_cast<int>(ABytes.size()),
                                nullptr, 0);
    if (n <= 0)
        throw EEncodingError("Invalid " + ACodePage + " byte sequence");
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(cp, AFlags, ABytes.data(), static_cast<int>(ABytes.size()), w.data(), n);
    // wchar_t is 16 bits on Windows, so each unit copies across unchanged.
    return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

} // namespace

std::string AnsiCodePageName() {
    // A non-empty VELTOSDK_ANSI_CODEPAGE overrides the system ANSI code page. Otherwise a GetACP
    // value of 1252 gives "CP1252", which CodePageNumber reads back as 1252.
    if (const char* v = std::getenv("VELTOSDK_ANSI_CODEPAGE"); v && *v)
        return v;
    return "CP" + std::to_string(GetACP());
}

std::string FallbackAnsiCodePageName() { return "CP" + std::to_string(GetACP()); }

std::string ConvertFromCodePage(std::string_view ABytes, const std::string& ACodePage) {
    return FromCodePage(ABytes, ACodePage, MB_ERR_INVALID_CHARS);
}

std::string ConvertFromCodePageLenient(std::string_view ABytes, const std::string& ACodePage,
                                       size_t* AFirstInvalid) {
    std::string text = FromCodePage(ABytes, ACodePage, 0);
    if (AFirstInvalid) {
        *AFirstInvalid = std::string_view::npos;
        // The API names no position: the longest prefix that converts strictly ends there (a
        // prefix that cuts a double-byte character in two is given its second byte).
        auto converts = [&](size_t ALength) {
            try {
                FromCodePage(ABytes.substr(0, ALength), ACodePage, MB_ERR_INVALID_CHARS);
                return true;
            } catch (const EEncodingError&) {
                return ALength < ABytes.size() && [&] {
                    try {
                        FromCodePage(ABytes.substr(0, ALength + 1), ACodePage,
                                     MB_ERR_INVALID_CHARS);
                        return true;
                    } catch (const EEncodingError&) {
                        return false;
                    }
                }();
            }
        };
        // converts(0) holds because an empty input converts without any call, and converts(size)
        // has just failed. The search keeps good passing and bad failing until the two are
        // adjacent. For the UTF-8 bytes 'a', 'b', 0xFF: prefixes of length 1 and 2 pass, which
        // gives 2, the offset of the bad byte.
        if (!converts(ABytes.size())) {
            size_t good = 0, bad = ABytes.size();
            while (bad - good > 1) {
                const size_t mid = good + (bad - good) / 2;
                (converts(mid) ? good : bad) = mid;
            }
            *AFirstInvalid = good;
        }
    }
    return text;
}

std::string ConvertToCodePage(std::string_view AUtf8, const std::string& ACodePage) {
    if (AUtf8.empty())
        return {};
    const UINT cp = CodePageNumber(ACodePage);
    std::u16string u = Utf8ToUtf16(AUtf8);
    std::wstring w(u.begin(), u.end());
    BOOL usedDefault = FALSE;
    // The UTF-8 code page takes no used-default pointer, so this check covers only other code
    // pages. There, any character replaced by the default character makes the text unwritable.
    BOOL* pUsed = cp == CP_UTF8 ? nullptr : &usedDefault;
    int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                                pUsed);
    if (n <= 0 || usedDefault)
        throw EEncodingError("Text cannot be written in code page " + ACodePage);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

} // namespace velto
