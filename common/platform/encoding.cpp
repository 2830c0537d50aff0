/*
 * Converts text between UTF-8, UTF-16 and the engine's file encodings, keeping UTF-8 as the form
 * inside the program. DecodeUtf8At is the one strict decoder under sanitizing, validation and
 * UTF-16 conversion, and AppendUtf8 is the one encoder. EncodeText and DecodeText pick a path per
 * TTextEncoding: UTF-8 and UTF-16LE are handled here, while GBK and the ANSI code page go through
 * the code-page conversion functions. In the UTF forms, each byte that cannot be decoded becomes
 * U+FFFD instead of failing.
 */
#include "common/platform/encoding.h"

#include <cstdint>
#include <cstring>

#include "common/error.h"

namespace velto {

namespace {

// Decodes one UTF-8 sequence at AText[i]; returns the code point, or -1 when the bytes there
// do not form a valid, complete sequence. ALen receives the bytes consumed (1 on failure).
long DecodeUtf8At(std::string_view AText, size_t i, size_t& ALen) {
    const auto b0 = static_cast<unsigned char>(AText[i]);
    ALen = 1;
    if (b0 < 0x80)
        return b0;
    size_t need;
    long cp;
    long min;
    // The lead byte sets the sequence length, its payload bits and the smallest code point that
    // length may carry. Overlong forms such as C0 80 decode below that minimum and are rejected.
    if ((b0 & 0xE0) == 0xC0) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    if (i + need >= AText.size())
        return -1; // runs past the end
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    for (size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(AText[i + k]);
        if ((b & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlongs, values past U+10FFFF and UTF-16 surrogate halves, which UTF-8 must not
    // carry. ALen stays 1 on every failure, so callers step one byte and resync.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    ALen = need + 1;
    return cp;
}

// Writes cp in the shortest form for its range; every caller here passes values no higher than
// U+10FFFF.
void AppendUtf8(std::string& AOut, unsigned long cp) {
    if (cp < 0x80) {
        AOut += static_cast<char>(cp);
    } else if (cp < 0x800) {
        AOut += static_cast<char>(0xC0 | (cp >> 6));
        AOut += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        AOut += static_cast<char>(0xE0 | (cp >> 12));
        AOut += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        AOut += static_cast<char>(0xF0 | (cp >> 18));
        AOut += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        AOut += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr unsigned long ReplacementChar = 0xFFFD;

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string SanitizeUtf8(std::string_view ABytes) {
    std::string out;
    out.reserve(ABytes.size());
    // A failed decode consumes one byte, so a cut-off E2 82 at the end becomes two U+FFFD. Valid
    // sequences are copied as they stand.
    for (size_t i = 0; i < ABytes.size();) {
        size_t len;
        long cp = DecodeUtf8At(ABytes, i, len);
        if (cp < 0)
            AppendUtf8(out, ReplacementChar);
        else
            out.append(ABytes.substr(i, len));
        i += len;
    }
    return out;
}

// Matching ignores case, dashes and underscores, so utf-8, UTF_8 and utf8 all count.
bool IsUtf8Name(const std::string& AName) {
    std::string n;
    for (char c : AName)
        if (c != '-' && c != '_')
            n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return n == "UTF8";
}

} // namespace

std::string Utf16LEBytesToUtf8(std::string_view ABytes) {
    // An ASCII start, most often the whole text, is its low bytes.
    std::string ascii(ABytes.size() / 2, '\0');
    size_t start = 0;
    for (; 2 * start + 1 < ABytes.size(); ++start) {
        const auto low = static_cast<unsigned char>(ABytes[2 * start]);
        if (low >= 0x80 || ABytes[2 * start + 1] != 0)
            break;
        ascii[start] = static_cast<char>(low);
    }
    // Example: bytes 41 00 42 00 end the scan at start 2 with nothing left, so AB returns without
    // building UTF-16.
    if (2 * start == ABytes.size())
        return ascii;
    // Only the ASCII prefix is kept; the rest is decoded through Utf16ToUtf8 from the first
    // non-ASCII unit, so surrogate pairs there are joined.
    ascii.resize(start);
    std::u16string units;
    units.reserve(ABytes.size() / 2 - start);
    for (size_t i = 2 * start; i + 1 < ABytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(ABytes[i]) |
                                       (static_cast<unsigned char>(ABytes[i + 1]) << 8));
    std::string out = ascii + Utf16ToUtf8(units);
    if (ABytes.size() % 2)
        AppendUtf8(out, ReplacementChar); // a dangling odd byte
    return out;
}

bool HasUtf8Bom(std::string_view ABytes) { return ABytes.substr(0, 3) == Utf8Bom; }
bool HasUtf16LEBom(std::string_view ABytes) { return ABytes.substr(0, 2) == Utf16LEBom; }

bool IsValidUtf8(std::string_view ABytes) {
    return FirstInvalidUtf8Offset(ABytes) == std::string_view::npos;
}

size_t FirstInvalidUtf8Offset(std::string_view ABytes) {
    for (size_t i = 0; i < ABytes.size();) {
        // ASCII, the bulk of every project file, eight bytes at a time.
        if (i + 8 <= ABytes.size()) {
            uint64_t word;
            std::memcpy(&word, ABytes.data() + i, 8);
            // memcpy reads eight bytes with no alignment need. The word is all ASCII when no byte
            // has its high bit set, whatever the byte order.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        // Handles tails shorter than eight bytes and single ASCII bytes in a word that also holds
        // non-ASCII.
        if (static_cast<unsigned char>(ABytes[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        if (DecodeUtf8At(ABytes, i, len) < 0)
            return i;
        i += len;
    }
    return std::string_view::npos;
}

size_t CompleteUtf8PrefixLength(std::string_view ABytes) {
    // Look back at most three bytes for a lead byte whose sequence runs past the end.
    const size_t n = ABytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(ABytes[n - back]);
        if ((b & 0xC0) == 0x80)
            continue; // continuation byte: keep looking for the lead
        size_t need = 0;
        if ((b & 0xE0) == 0xC0)
            need = 2;
        else if ((b & 0xF0) == 0xE0)
            need = 3;
        else if ((b & 0xF8) == 0xF0)
            need = 4;
        // Example: a piece ending E2 82 skips 82 as a continuation, then finds lead E2 needing 3
        // bytes with only 2 present, so n - 2 is returned. An ASCII byte, a fitting lead, an
        // invalid lead or three continuations all give n.
        if (need > back)
            return n - back;
        return n;
    }
    return n;
}

std::u16string Utf8ToUtf16(std::string_view AText) {
    std::u16string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size();) {
        size_t len;
        long cp = DecodeUtf8At(AText, i, len);
        i += len;
        if (cp < 0)
            cp = static_cast<long>(ReplacementChar);
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving D83D then DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view AText) {
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        unsigned long u = AText[i];
        // A high surrogate joins only with an immediately following low one: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 &&
            AText[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = ReplacementChar; // lone surrogate
        }
        AppendUtf8(out, u);
    }
    return out;
}

std::string EncodeText(std::string_view AText, TTextEncoding AEncoding) {
    switch (AEncoding) {
    case TTextEncoding::UTF8:
        return std::string(AText);
    case TTextEncoding::UTF16LE: {
        std::string out;
        // Each code unit is written low byte first.
        for (char16_t u : Utf8ToUtf16(AText)) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
        return out;
    }
    case TTextEncoding::CP936:
        return ConvertToCodePage(AText, "GBK");
    case TTextEncoding::ANSI:
        if (AnsiIsUtf8())
            return std::string(AText);
        return ConvertToCodePage(AText, AnsiCodePageName());
    }
    return std::string(AText);
}

std::string DecodeText(std::string_view ABytes, TTextEncoding AEncoding) {
    switch (AEncoding) {
    case TTextEncoding::UTF8:
        if (HasUtf8Bom(ABytes))
            ABytes.remove_prefix(3);
        return SanitizeUtf8(ABytes);
    case TTextEncoding::UTF16LE:
        if (HasUtf16LEBom(ABytes))
            ABytes.remove_prefix(2);
        return Utf16LEBytesToUtf8(ABytes);
    case TTextEncoding::CP936:
        return ConvertFromCodePageLenient(ABytes, "GBK");
    case TTextEncoding::ANSI: {
        // With a UTF-8 system code page, the bytes are taken as they stand only when the whole
        // body is valid; otherwise control falls to the fallback code page.
        if (AnsiIsUtf8()) {
            std::string_view body = HasUtf8Bom(ABytes) ? ABytes.substr(3) : ABytes;
            if (IsValidUtf8(body))
                return std::string(body);
        } else {
            // An EEncodingError from the strict conversion is caught, so the bytes are decoded
            // leniently in the fallback code page instead.
            try {
                return ConvertFromCodePage(ABytes, AnsiCodePageName());
            } catch (const EEncodingError&) {
            }
        }
        return ConvertFromCodePageLenient(ABytes, FallbackAnsiCodePageName());
    }
    }
    return std::string(ABytes);
}

bool AnsiIsUtf8() { return IsUtf8Name(AnsiCodePageName()); }

} // namespace velto
