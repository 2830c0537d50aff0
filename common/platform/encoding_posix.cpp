/*
 * Gives the POSIX side of code-page handling through iconv: it names the ANSI and fallback code
 * pages from the environment and converts to and from UTF-8. TIconv owns one converter handle and
 * drives the conversion loop. The three Convert functions differ only in direction and in the
 * callback for a bad sequence, which either throws EEncodingError or writes U+FFFD and skips one
 * byte.
 */
#include "common/platform/encoding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

#include "common/error.h"

namespace velto {

namespace {

// The locale name the C library would use for character types, from the environment: programs
// here never call setlocale, so nl_langinfo would always say ASCII.
std::string LocaleForCategory(const char* ACategory) {
    // LC_ALL wins over the category variable, which wins over LANG; empty values count as unset,
    // and an empty result means none was set.
    for (const char* var : {"LC_ALL", ACategory, "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return v;
    }
    return "";
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

class TIconv {
public:
    TIconv(const std::string& ATo, const std::string& AFrom) {
        FHandle = iconv_open(ATo.c_str(), AFrom.c_str());
        if (FHandle == reinterpret_cast<iconv_t>(-1))
            throw EEncodingError("Unknown code page '" + (ATo == "UTF-8" ? AFrom : ATo) + "'");
    }
    ~TIconv() { iconv_close(FHandle); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts everything; on an invalid or incomplete sequence calls AOnError(position) which
    // either throws or returns the number of input bytes to skip after writing a replacement.
    template <typename F> std::string Run(std::string_view AIn, F&& AOnError) {
        std::string out;
        char buf[4096];
        char* in = const_cast<char*>(AIn.data());
        size_t inLeft = AIn.size();
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            size_t r = iconv(FHandle, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<size_t>(o - buf));
            if (r != static_cast<size_t>(-1))
                continue;
            // E2BIG means buf filled; its bytes are already appended, so the loop runs again with
            // a fresh buffer.
            if (errno == E2BIG)
                continue;
            // On an invalid or incomplete sequence, the callback gets the bad byte's offset from
            // the start of AIn. The skip is clamped so inLeft cannot wrap.
            size_t skip = AOnError(static_cast<size_t>(in - AIn.data()), out);
            skip = skip > inLeft ? inLeft : skip;
            in += skip;
            inLeft -= skip;
            iconv(FHandle, nullptr, nullptr, nullptr, nullptr); // reset shift state
        }
        char* o = buf;
        size_t oLeft = sizeof buf;
        // Flushing with no input writes any closing shift sequence a stateful target needs.
        iconv(FHandle, nullptr, nullptr, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        return out;
    }

private:
    iconv_t FHandle;
};

} // namespace

std::string AnsiCodePageName() {
    if (const char* v = std::getenv("VELTOSDK_ANSI_CODEPAGE"); v && *v)
        return v;
    std::string locale = LocaleForCategory("LC_CTYPE");
    // The charset is what follows the dot, minus any @modifier: zh_CN.GB18030@x gives GB18030,
    // while C, with no dot, gives UTF-8.
    auto dot = locale.find('.');
    if (dot == std::string::npos)
        return "UTF-8";
    std::string charset = locale.substr(dot + 1);
    if (auto at = charset.find('@'); at != std::string::npos)
        charset.erase(at);
    return charset.empty() ? "UTF-8" : charset;
}

std::string FallbackAnsiCodePageName() {
    std::string lang = LocaleForCategory("LC_CTYPE");
    // Only language and territory count: zh_CN.UTF-8 becomes ZH_CN and picks CP936.
    if (auto dot = lang.find_first_of(".@"); dot != std::string::npos)
        lang.erase(dot);
    const std::string u = Upper(lang);
    if (u == "ZH_CN" || u == "ZH_SG" || u == "ZH")
        return "CP936";
    if (u == "ZH_TW" || u == "ZH_HK" || u == "ZH_MO")
        return "CP950";
    const std::string l = u.substr(0, 2);
    if (l == "JA")
        return "CP932";
    if (l == "KO")
        return "CP949";
    if (l == "RU" || l == "UK" || l == "BE" || l == "BG" || l == "SR")
        return "CP1251";
    return "CP1252";
}

std::string ConvertFromCodePage(std::string_view ABytes, const std::string& ACodePage) {
    TIconv cv("UTF-8", ACodePage);
    return cv.Run(ABytes, [&](size_t APos, std::string&) -> size_t {
        throw EEncodingError("Invalid " + ACodePage + " byte sequence at offset " +
                             std::to_string(APos));
    });
}

std::string ConvertFromCodePageLenient(std::string_view ABytes, const std::string& ACodePage,
                                       size_t* AFirstInvalid) {
    TIconv cv("UTF-8", ACodePage);
    size_t first = std::string_view::npos;
    // Only the first bad offset is kept; each bad byte adds the three UTF-8 bytes of U+FFFD and is
    // skipped on its own.
    std::string text = cv.Run(ABytes, [&](size_t APos, std::string& AOut) -> size_t {
        if (first == std::string_view::npos)
            first = APos;
        AOut += "\xEF\xBF\xBD";
        return 1;
    });
    if (AFirstInvalid)
        *AFirstInvalid = first;
    return text;
}

std::string ConvertToCodePage(std::string_view AUtf8, const std::string& ACodePage) {
    TIconv cv(ACodePage, "UTF-8");
    return cv.Run(AUtf8, [&](size_t APos, std::string&) -> size_t {
        throw EEncodingError("Text cannot be written in code page " + ACodePage +
                             " (character at offset " + std::to_string(APos) + ")");
    });
}

} // namespace velto
