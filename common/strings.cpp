/*
 * Byte-level helpers for UTF-8 text: ASCII case folding and comparison, trimming, replacing,
 * splitting into and joining lines, and a comma text form. SplitCommaText reads that form and
 * StringListCommaText writes it. Every test looks at single bytes in the ASCII range, so
 * multi-byte UTF-8 sequences, whose bytes are all above 127, pass through untouched.
 */
#include "common/strings.h"

#include <utility>

namespace velto {

std::string AsciiLowerCase(std::string_view AText) {
    std::string out(AText);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

bool SameTextAscii(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i) {
        char a = A[i], b = B[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + ('a' - 'A'));
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b + ('a' - 'A'));
        if (a != b)
            return false;
    }
    return true;
}

bool StartsWithTextAscii(std::string_view AText, std::string_view APrefix) {
    // The prefix is compared with a slice of equal length through SameTextAscii, so "ABCdef"
    // starts with "abc".
    return AText.size() >= APrefix.size() && SameTextAscii(AText.substr(0, APrefix.size()), APrefix);
}

std::string Trim(std::string_view AText) {
    size_t b = 0, e = AText.size();
    // Any byte up to 32 counts as blank here, every control character as well as the space.
    // TrimBlanks, by contrast, cuts only spaces and tabs.
    while (b < e && static_cast<unsigned char>(AText[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(AText[e - 1]) <= 32)
        --e;
    return std::string(AText.substr(b, e - b));
}

// Returns a view into AText, so the caller's text must outlive the result.
std::string_view TrimBlanks(std::string_view AText) {
    return TrimRightBlanks(TrimLeftBlanks(AText));
}

std::string_view TrimLeftBlanks(std::string_view AText) {
    const auto first = AText.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : AText.substr(first);
}

std::string_view TrimRightBlanks(std::string_view AText) {
    const auto last = AText.find_last_not_of(" \t");
    return last == std::string_view::npos ? std::string_view() : AText.substr(0, last + 1);
}

bool IsBlank(std::string_view AText) {
    return AText.find_first_not_of(" \t") == std::string_view::npos;
}

std::string StringReplaceAll(const std::string& AText, const std::string& AFrom,
                             const std::string& ATo) {
    // An empty AFrom would match everywhere, so the text is returned unchanged.
    if (AFrom.empty())
        return AText;
    std::string out;
    size_t start = 0;
    // Matches are taken left to right without overlap, and inserted text is not searched again:
    // "aaa" with "aa" replaced by "b" gives "ba".
    for (size_t at; (at = AText.find(AFrom, start)) != std::string::npos;
         start = at + AFrom.size()) {
        out.append(AText, start, at - start);
        out += ATo;
    }
    out.append(AText, start, std::string::npos);
    return out;
}

TStringList SplitLines(std::string_view AText) {
    TStringList lines;
    size_t start = 0;
    // CR, LF and CRLF each end one line, and a terminator at the end adds no empty last line. So
    // a, CRLF, LF, b yields "a", "" and "b".
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r' || AText[i] == '\n') {
            lines.emplace_back(AText.substr(start, i - start));
            if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < AText.size())
        lines.emplace_back(AText.substr(start));
    return lines;
}

std::string JoinLinesCRLF(const TStringList& ALines) {
    // Every line, the last one included, gets CRLF, and an empty list gives an empty text.
    std::string text;
    for (const auto& line : ALines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

TStringList SplitCommaText(std::string_view AText) {
    // The IDE works on a null-terminated buffer: nothing after a NUL is seen.
    AText = AText.substr(0, AText.find('\0'));
    const size_t n = AText.size();
    // Any byte up to a space separates items just as a comma does, so "a b" splits into "a" and
    // "b".
    auto isSeparatingBlank = [&](size_t i) {
        return i < n && static_cast<unsigned char>(AText[i]) <= ' ';
    };

    TStringList items;
    size_t p = 0;
    while (isSeparatingBlank(p))
        ++p;
    while (p < n) {
        std::string item;
        // A quote opens a quoted item only at the item's start. A quote inside an unquoted item is
        // kept as an ordinary byte.
        if (AText[p] == '"') {
            // Up to the closing quote (or the end), "" standing for one quote.
            ++p;
            while (p < n) {
                if (AText[p] == '"') {
                    if (p + 1 < n && AText[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += AText[p++];
            }
        } else {
            // A leading or doubled comma stops this scan at once and yields an empty item, so ",a"
            // gives "" and "a".
            const size_t start = p;
            while (p < n && !isSeparatingBlank(p) && AText[p] != ',')
                ++p;
            item.assign(AText.substr(start, p - start));
        }
        items.push_back(std::move(item));

        while (isSeparatingBlank(p))
            ++p;
        // Only a comma that is the very last byte adds the empty item. Blanks after a comma end
        // the text with nothing more, so "a, " yields only "a".
        if (p < n && AText[p] == ',') {
            // A comma that ends the text still opens one (empty) item.
            if (p + 1 == n)
                items.emplace_back();
            do
                ++p;
            while (isSeparatingBlank(p));
        }
    }
    return items;
}

std::string StringListCommaText(const TStringList& AList) {
    // A lone empty item is written as a pair of quotes, because an empty text reads back as no
    // items at all.
    if (AList.size() == 1 && AList.front().empty())
        return "\"\"";
    std::string out;
    for (size_t i = 0; i < AList.size(); ++i) {
        const std::string& item = AList[i];
        if (i > 0)
            out += ',';
        // Blanks, commas and quotes force quoting. An empty item among others stays bare: the list
        // "a" and "" becomes "a,", which reads back the same through the trailing-comma rule.
        bool quote = false;
        for (char c : item)
            if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"')
                quote = true;
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            out += c;
            // Inner quotes are doubled, so a"b is written as "a""b".
            if (c == '"')
                out += '"';
        }
        out += '"';
    }
    return out;
}

} // namespace velto
