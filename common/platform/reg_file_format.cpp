#include "common/platform/reg_file_format.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/error.h"
#include "common/platform/encoding.h"
#include "common/platform/registry.h"
#include "common/platform/registry_stamp.h"
#include "common/strings.h"

namespace velto::regfile {

namespace {

constexpr std::string_view HeaderV5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view HeaderV4 = "REGEDIT4";
constexpr std::string_view CurrentUserRoot = "HKEY_CURRENT_USER";

// Windows compares registry names by their upper-case form. The letters of the Latin, Greek
// and Cyrillic alphabets fold here; other characters compare as they are.
char16_t UpCase(char16_t c) {
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    // Latin Extended-A: upper/lower pairs, the lower one odd, then (after 0x138) even.
    if ((c >= 0x101 && c <= 0x137 && c != 0x131 && (c & 1)) ||
        (c >= 0x14B && c <= 0x177 && (c & 1)))
        return static_cast<char16_t>(c - 1);
    if ((c >= 0x13A && c <= 0x148 && !(c & 1)) || (c >= 0x17A && c <= 0x17E && !(c & 1)))
        return static_cast<char16_t>(c - 1);
    return c;
}

} // namespace

std::u16string Fold(std::string_view AName) {
    // Every value name of a parsed file comes through here: most are ASCII.
    if (std::all_of(AName.begin(), AName.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::u16string out(AName.size(), u'\0');
        for (size_t i = 0; i < AName.size(); ++i)
            out[i] = UpCase(static_cast<char16_t>(AName[i]));
        return out;
    }
    std::u16string out = Utf8ToUtf16(AName);
    for (auto& c : out)
        c = UpCase(c);
    return out;
}

TFoldedPath FoldPath(const TStringList& APath) {
    TFoldedPath out;
    out.reserve(APath.size());
    for (const auto& name : APath)
        out.push_back(Fold(name));
    return out;
}

namespace {

// A hash of the name as Fold gives it, without building that.
uint64_t NameHash(std::string_view AName) {
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    auto add = [&hash](char16_t AUnit) { hash = (hash ^ AUnit) * 1099511628211ull; };
    if (std::all_of(AName.begin(), AName.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (char c : AName)
            add(UpCase(static_cast<char16_t>(c)));
    } else {
        for (char16_t u : Fold(AName))
            add(u);
    }
    return hash;
}

// The name hashes of one key's values: an open-addressing table that grows with the key.
class TNameHashes {
public:
    // False when the hash was there already.
    bool Add(uint64_t AHash) {
        AHash |= 1; // 0 marks a free slot
        if (2 * (FCount + 1) > FSlots.size())
            Grow();
        const size_t mask = FSlots.size() - 1;
        for (size_t i = (AHash >> 1) & mask;; i = (i + 1) & mask) {
            if (FSlots[i] == AHash)
                return false;
            if (FSlots[i] == 0) {
                FSlots[i] = AHash;
                ++FCount;
                return true;
            }
        }
    }
    void Clear() {
        if (FCount > 0)
            std::fill(FSlots.begin(), FSlots.end(), 0);
        FCount = 0;
    }

private:
    void Grow() {
        std::vector<uint64_t> old(std::max<size_t>(64, 2 * FSlots.size()), 0);
        old.swap(FSlots);
        FCount = 0;
        for (uint64_t hash : old)
            if (hash != 0)
                Add(hash);
    }
    std::vector<uint64_t> FSlots;
    size_t FCount = 0;
};

bool StartsWithPath(const TFoldedPath& APath, const TFoldedPath& APrefix) {
    return APath.size() >= APrefix.size() &&
           std::equal(APrefix.begin(), APrefix.end(), APath.begin());
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

std::string Quote(std::string_view AText) {
    std::string out = "\"";
    for (char c : AText) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string NameText(const std::string& AName) {
    return AName.empty() ? "@" : Quote(AName);
}


// Looks through the units of a file's text several at a time: eight bytes of UTF-8 or four
// units of UTF-16LE in one machine word.
template <bool AWide> struct TUnitScan {
    const unsigned char* Data;
    size_t Count; // units

    static constexpr uint64_t Ones = AWide ? 0x0001000100010001u : 0x0101010101010101u;
    static constexpr uint64_t Highs = AWide ? 0x8000800080008000u : 0x8080808080808080u;
    static constexpr uint64_t NonAscii = AWide ? 0xFF80FF80FF80FF80u : 0x8080808080808080u;
    static constexpr size_t PerWord = AWide ? 4 : 8;

    char32_t operator[](size_t AIndex) const {
        if constexpr (AWide)
            return static_cast<char32_t>(Data[2 * AIndex] | Data[2 * AIndex + 1] << 8);
        else
            return Data[AIndex];
    }

    static bool HasUnit(uint64_t AWord, char AUnit) {
        // A unit equal to AUnit leaves a zero unit, which the borrow trick finds.
        const uint64_t x = AWord ^ (static_cast<uint64_t>(AUnit) * Ones);
        return ((x - Ones) & ~x & Highs) != 0;
    }

    static bool Stop(char32_t AUnit, bool AQuotes) {
        return AUnit == U'\n' || AUnit == U'\r' || AUnit >= 0x80 || (AQuotes && AUnit == U'"');
    }

    // The first index from AFrom that holds a line break, a unit of 0x80 and above or, with
    // AQuotes, a quote (or Count): everything before it is plain ASCII.
    template <bool AQuotes> size_t SkipPlain(size_t AFrom) const {
        size_t i = AFrom;
#ifdef __SSE2__
        // Sixteen bytes at a time where the processor has the instructions for it.
        constexpr size_t PerBlock = AWide ? 8 : 16;
        const __m128i lf = AWide ? _mm_set1_epi16('\n') : _mm_set1_epi8('\n');
        const __m128i cr = AWide ? _mm_set1_epi16('\r') : _mm_set1_epi8('\r');
        const __m128i quote = AWide ? _mm_set1_epi16('"') : _mm_set1_epi8('"');
        const __m128i high = AWide ? _mm_set1_epi16(static_cast<short>(0xFF80))
                                   : _mm_set1_epi8(static_cast<char>(0x80));
        const __m128i zero = _mm_setzero_si128();
        while (i + PerBlock <= Count) {
            const __m128i block = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(Data + (AWide ? 2 * i : i)));
            const __m128i ascii = AWide ? _mm_cmpeq_epi16(_mm_and_si128(block, high), zero)
                                        : _mm_cmpeq_epi8(_mm_and_si128(block, high), zero);
            __m128i stop = AWide ? _mm_or_si128(_mm_cmpeq_epi16(block, lf),
                                                _mm_cmpeq_epi16(block, cr))
                                 : _mm_or_si128(_mm_cmpeq_epi8(block, lf),
                                                _mm_cmpeq_epi8(block, cr));
            if (AQuotes)
                stop = _mm_or_si128(stop, AWide ? _mm_cmpeq_epi16(block, quote)
                                                : _mm_cmpeq_epi8(block, quote));
            const unsigned mask =
                static_cast<unsigned>(_mm_movemask_epi8(stop)) |
                (~static_cast<unsigned>(_mm_movemask_epi8(ascii)) & 0xFFFFu);
            if (mask != 0)
                return i + static_cast<size_t>(std::countr_zero(mask)) / (AWide ? 2 : 1);
            i += PerBlock;
        }
#else
        if constexpr (std::endian::native == std::endian::little) {
            while (i + PerWord <= Count) {
                uint64_t word;
                std::memcpy(&word, Data + (AWide ? 2 * i : i), sizeof word);
                if ((word & NonAscii) || (AQuotes && HasUnit(word, '"')) ||
                    HasUnit(word, '\n') || HasUnit(word, '\r'))
                    break;
                i += PerWord;
            }
        }
#endif
        while (i < Count && !Stop((*this)[i], AQuotes))
            ++i;
        return i;
    }

    // Whether a unit of 0x80 and above is taken as it is: any but a surrogate in UTF-16LE;
    // UTF-8 beyond ASCII is left to the full parse.
    static bool PlainWide(char32_t AUnit) {
        return AWide && (AUnit < 0xD800 || AUnit > 0xDFFF);
    }
};

constexpr size_t NoLine = std::string_view::npos;

} // namespace

uint64_t TRegDocument::NextGeneration() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

TRegDocument::TRegDocument(std::shared_ptr<const std::string> ABytes, const std::string& AFileName,
                           bool AQuick)
    : FFileName(AFileName), FRaw(std::move(ABytes)) {
    if (AQuick && (FQuick = QuickIndex()))
        return;
    Decode(*FRaw);
    Index();
}

void TRegDocument::Fail(size_t ALine, const std::string& AReason) const {
    throw ERegistryError("Registry file " + QuotedStr(FFileName) + ", line " +
                         std::to_string(ALine + 1) + ": " + AReason);
}

void TRegDocument::Decode(std::string_view ABytes) {
    std::string text;
    if (HasUtf16LEBom(ABytes)) {
        FEncoding = TFileEncoding::UTF16LE;
        std::string_view body = ABytes.substr(Utf16LEBom.size());
        // Turned into UTF-8 without a copy as UTF-16 in between: a store reaches here when the
        // quick parse left it, and may still run to megabytes. Only complete, correctly paired
        // code units round-trip unchanged.
        const TUnitScan<true> units{reinterpret_cast<const unsigned char*>(body.data()),
                                    body.size() / 2};
        const size_t count = units.Count;
        // First the check, the length and where lines begin, then the text written in place.
        size_t line = 0, length = 0;
        FLineRaw.push_back(Utf16LEBom.size());
        for (size_t i = 0; i < count; ++i) {
            const size_t plain = units.SkipPlain<false>(i);
            length += plain - i;
            if ((i = plain) >= count)
                break;
            const char32_t u = units[i];
            if (u < 0x80) {
                length += 1;
                if (u == U'\n') {
                    ++line;
                    FLineRaw.push_back(Utf16LEBom.size() + 2 * (i + 1));
                }
            } else if (u < 0x800) {
                length += 2;
            } else if (u < 0xD800 || u > 0xDFFF) {
                length += 3;
            } else if (u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
                       units[i + 1] <= 0xDFFF) {
                length += 4;
                ++i;
            } else {
                Fail(line, "the text is not valid UTF-16LE");
            }
        }
        if (body.size() % 2)
            Fail(line, "the text is not valid UTF-16LE (odd number of bytes)");
        text.resize(length);
        char* out = text.data();
        for (size_t i = 0; i < count; ++i) {
            for (const size_t plain = units.SkipPlain<false>(i); i < plain; ++i)
                *out++ = static_cast<char>(body[2 * i]);
            if (i >= count)
                break;
            const char32_t u = units[i];
            if (u < 0x80) {
                *out++ = static_cast<char>(u);
            } else if (u < 0x800) {
                *out++ = static_cast<char>(0xC0 | u >> 6);
                *out++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if (u < 0xD800 || u > 0xDFFF) {
                *out++ = static_cast<char>(0xE0 | u >> 12);
                *out++ = static_cast<char>(0x80 | (u >> 6 & 0x3F));
                *out++ = static_cast<char>(0x80 | (u & 0x3F));
            } else {
                const char32_t c = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
                *out++ = static_cast<char>(0xF0 | c >> 18);
                *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
                *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    } else {
        FEncoding = HasUtf8Bom(ABytes) ? TFileEncoding::UTF8Bom : TFileEncoding::UTF8;
        const size_t bom = FEncoding == TFileEncoding::UTF8Bom ? Utf8Bom.size() : 0;
        text = ABytes.substr(bom);
        size_t line = 0;
        for (size_t start = 0; start < text.size(); ++line) {
            FLineRaw.push_back(bom + start);
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (!IsValidUtf8(std::string_view(text).substr(start, end - start)))
                Fail(line, "the text is neither UTF-16LE with a byte order mark nor UTF-8");
            start = end + 1;
        }
    }

    FText = std::make_unique<const std::string>(std::move(text));
    SplitIntoLines(*FText, FLines);
    if (!FLines.empty() && !FLines.front().Eol.empty())
        FEol = FLines.front().Eol;
}


bool TRegDocument::QuickIndex() {
    const std::string_view raw = *FRaw;
    if (HasUtf16LEBom(raw)) {
        FEncoding = TFileEncoding::UTF16LE;
        if (QuickIndexOf<true>(Utf16LEBom.size()))
            return true;
    } else {
        FEncoding = HasUtf8Bom(raw) ? TFileEncoding::UTF8Bom : TFileEncoding::UTF8;
        if (QuickIndexOf<false>(FEncoding == TFileEncoding::UTF8Bom ? Utf8Bom.size() : 0))
            return true;
    }
    FSections.clear();
    FSectionByPath.clear();
    FPrologue.clear();
    FText.reset();
    FEol = "\r\n";
    return false;
}

// Checks every line as Index does, without decoding the file: only key lines and the lines
// before the first key are turned into text; a key's other lines wait for EnsureLines. Any
// line it is not sure of, an error or an unusual form, ends it with false.
template <bool AWide> bool TRegDocument::QuickIndexOf(size_t ABom) {
    const size_t bytes = FRaw->size() - ABom;
    if (bytes == 0 || (AWide && bytes % 2))
        return false;
    const TUnitScan<AWide> u{reinterpret_cast<const unsigned char*>(FRaw->data()) + ABom,
                             AWide ? bytes / 2 : bytes};
    const size_t count = u.Count;
    auto rawAt = [&](size_t AIndex) { return ABom + (AWide ? 2 * AIndex : AIndex); };
    auto blank = [](char32_t c) { return c == U' ' || c == U'\t'; };
    // From AFrom to the line's end: the index of its '\n' (or count), NoLine when the line
    // holds a unit left to the full parse.
    auto endOfLine = [&](size_t AFrom) {
        for (size_t i = AFrom;;) {
            i = u.template SkipPlain<false>(i);
            if (i >= count)
                return count;
            const char32_t c = u[i];
            if (c == U'\n')
                return i;
            if (c == U'\r')
                return i + 1 < count && u[i + 1] == U'\n' ? i + 1 : NoLine;
            if (c >= 0x80 && !TUnitScan<AWide>::PlainWide(c))
                return NoLine;
            ++i;
        }
    };
    // The line's end when nothing but blanks lie between AFrom and it.
    auto blankToEnd = [&](size_t AFrom) {
        size_t i = AFrom;
        while (i < count && blank(u[i]))
            ++i;
        if (i >= count || u[i] == U'\n')
            return i;
        return u[i] == U'\r' && i + 1 < count && u[i + 1] == U'\n' ? i + 1 : NoLine;
    };
    // The quote that closes the string opened at AOpen, in the same line. A backslash escapes
    // a backslash or a quote, so a quote closes it when an even number of backslashes stands
    // before it within the string.
    auto closingQuote = [&](size_t AOpen) {
        for (size_t p = AOpen + 1;;) {
            p = u.template SkipPlain<true>(p);
            if (p >= count)
                return NoLine;
            const char32_t c = u[p];
            if (c == U'"') {
                size_t slashes = 0;
                while (p - slashes - 1 > AOpen && u[p - slashes - 1] == U'\\')
                    ++slashes;
                if (slashes % 2 == 0)
                    return p;
            } else if (c == U'\n' || c == U'\r' ||
                       (c >= 0x80 && !TUnitScan<AWide>::PlainWide(c))) {
                return NoLine;
            }
            ++p;
        }
    };
    // The text of the line [ABegin, AEnd), AEnd at its '\n' or the end of the file.
    auto lineText = [&](size_t ABegin, size_t AEnd) {
        if (AEnd < count && AEnd > ABegin && u[AEnd - 1] == U'\r')
            --AEnd;
        return DecodeRaw(rawAt(ABegin), rawAt(AEnd));
    };

    const size_t headerEnd = endOfLine(0);
    if (headerEnd == NoLine)
        return false;
    const std::string header = lineText(0, headerEnd);
    if (TrimRightBlanks(header) != HeaderV5 && TrimRightBlanks(header) != HeaderV4)
        return false;
    if (headerEnd < count)
        FEol = headerEnd > 0 && u[headerEnd - 1] == U'\r' ? "\r\n" : "\n";

    TNameHashes nameHashes; // of the current key's values
    std::vector<size_t> rawBegins; // of the sections' key lines
    TValue scratch;
    size_t line = 1;
    for (size_t next = headerEnd + 1; next < count; ++line) {
        const size_t begin = next;
        size_t p = begin;
        while (p < count && blank(u[p]))
            ++p;
        size_t end; // of this line
        if (p >= count) {
            end = count;
        } else if (u[p] == U'\n' || u[p] == U'\r') {
            end = blankToEnd(p);
        } else if (u[p] == U';') {
            end = endOfLine(p);
        } else if (u[p] == U'[') {
            end = endOfLine(p);
            if (end == NoLine)
                return false;
            const std::string text = lineText(begin, end);
            try {
                AddSection(TrimLeftBlanks(text), line);
            } catch (const ERegistryError&) {
                return false;
            }
            rawBegins.push_back(rawAt(begin));
            nameHashes.Clear();
        } else if (u[p] == U'"' || u[p] == U'@') {
            if (FSections.empty())
                return false;
            // The name, unescaped and folded into its hash (see NameHash).
            uint64_t hash = 14695981039346656037ull;
            if (u[p] == U'@') {
                ++p;
            } else {
                const size_t close = closingQuote(p);
                if (close == NoLine)
                    return false;
                for (size_t k = p + 1; k < close; ++k) {
                    char32_t c = u[k];
                    if (c == U'\\' && (u[k + 1] == U'\\' || u[k + 1] == U'"'))
                        c = u[++k];
                    const char16_t folded = c >= U'a' && c <= U'z' ? static_cast<char16_t>(c - 0x20)
                                            : c < 0x80            ? static_cast<char16_t>(c)
                                                      : UpCase(static_cast<char16_t>(c));
                    hash = (hash ^ folded) * 1099511628211ull;
                }
                p = close + 1;
            }
            while (p < count && blank(u[p]))
                ++p;
            if (p >= count || u[p] != U'=')
                return false;
            ++p;
            while (p < count && blank(u[p]))
                ++p;
            auto isDWord = [&] {
                constexpr std::string_view DWord = "dword:";
                if (p + DWord.size() > count)
                    return false;
                for (size_t k = 0; k < DWord.size(); ++k) {
                    const char32_t c = u[p + k];
                    if ((c >= U'A' && c <= U'Z' ? c + 0x20 : c) !=
                        static_cast<char32_t>(DWord[k]))
                        return false;
                }
                return true;
            };
            if (p < count && u[p] == U'"') {
                const size_t close = closingQuote(p);
                if (close == NoLine)
                    return false;
                end = blankToEnd(close + 1);
            } else if (isDWord()) {
                p += 6;
                size_t digits = 0;
                while (p < count && digits <= 8 && u[p] < 0x80 &&
                       IsHexDigit(static_cast<char>(u[p]))) {
                    ++p;
                    ++digits;
                }
                if (digits == 0 || digits > 8)
                    return false;
                end = blankToEnd(p);
            } else {
                // Anything else (hex data, which may go on over lines) is checked as Index
                // checks it, on the text of its lines.
                std::vector<std::string> texts;
                for (size_t from = begin;;) {
                    const size_t to = endOfLine(from);
                    if (to == NoLine)
                        return false;
                    texts.push_back(lineText(from, to));
                    end = to;
                    // A line break that ends the file starts no line to go on with.
                    if (to + 1 >= count || !TrimRightBlanks(texts.back()).ends_with('\\'))
                        break;
                    from = to + 1;
                    ++line;
                }
                std::vector<TLine> lines;
                for (const auto& text : texts)
                    lines.push_back({text, "\n"});
                size_t last = 0;
                try {
                    ParseValue(lines, last, 0, scratch, false);
                } catch (const ERegistryError&) {
                    return false;
                }
                if (last + 1 != lines.size() || NameHash(scratch.Name) != hash)
                    return false;
            }
            if (end != NoLine && !nameHashes.Add(hash))
                return false; // the same name twice (or two names of one hash): told line by line
        } else {
            return false;
        }
        if (end == NoLine)
            return false;
        next = end + 1;
    }

    // The lines before the first key as text; each key's bytes for EnsureLines.
    const size_t prologueEnd = rawBegins.empty() ? FRaw->size() : rawBegins.front();
    FText = std::make_unique<const std::string>(DecodeRaw(ABom, prologueEnd));
    SplitIntoLines(*FText, FPrologue);
    FPrologueRawBegin = ABom;
    FPrologueDirty = false;
    for (size_t i = 0; i < FSections.size(); ++i) {
        TSection& section = FSections[i];
        section.RawBegin = rawBegins[i];
        section.RawEnd = i + 1 < FSections.size() ? rawBegins[i + 1] : FRaw->size();
        section.Dirty = false;
        section.LinesRead = false;
    }
    FGeneration = NextGeneration();
    return true;
}

void TRegDocument::SplitIntoLines(std::string_view AText, std::vector<TLine>& ALines) {
    ALines.reserve(ALines.size() +
                   static_cast<size_t>(std::count(AText.begin(), AText.end(), '\n')) + 1);
    for (size_t start = 0; start < AText.size();) {
        size_t end = AText.find('\n', start);
        TLine line;
        if (end == std::string_view::npos) {
            line.Text = AText.substr(start);
            start = AText.size();
        } else {
            bool crlf = end > start && AText[end - 1] == '\r';
            line.Text = AText.substr(start, end - start - (crlf ? 1 : 0));
            line.Eol = crlf ? "\r\n" : "\n";
            start = end + 1;
        }
        ALines.push_back(line);
    }
}

std::string TRegDocument::DecodeRaw(size_t ABegin, size_t AEnd) const {
    const std::string_view bytes = std::string_view(*FRaw).substr(ABegin, AEnd - ABegin);
    return FEncoding == TFileEncoding::UTF16LE ? Utf16LEBytesToUtf8(bytes) : std::string(bytes);
}

void TRegDocument::EnsureLines(const TSection& ASection) const {
    if (ASection.LinesRead)
        return;
    // The quick parse checked these bytes: nothing here fails.
    ASection.LinesText =
        std::make_unique<const std::string>(DecodeRaw(ASection.RawBegin, ASection.RawEnd));
    SplitIntoLines(*ASection.LinesText, ASection.Lines);
    // Where the key's content ends: after its last value, whose hex data may go on over lines,
    // blank ones included.
    ASection.ContentEnd = 1;
    TValue scratch;
    for (size_t i = 1; i < ASection.Lines.size(); ++i) {
        const std::string_view text = TrimLeftBlanks(ASection.Lines[i].Text);
        if (text.empty() || (text.front() != '"' && text.front() != '@'))
            continue;
        ParseValue(ASection.Lines, i, ASection.HeaderLine, scratch, false);
        ASection.ContentEnd = i + 1;
    }
    ASection.LinesRead = true;
}

TStoreBytes TRegDocument::SerializePieces() const {
    // Keys as parsed are the file's own bytes, runs of them that lie next to each other in one
    // piece; only changed ones are encoded, so a change costs what its keys cost, not what the
    // file does.
    TStoreBytes out;
    out.Source = FRaw;
    std::vector<std::pair<size_t, size_t>> parts; // raw ranges, or [n, n] for Encoded[n]
    constexpr size_t EncodedPart = std::string_view::npos;
    size_t runBegin = 0, runEnd = 0; // of unchanged bytes not taken yet
    bool encoding = false;           // the last part is Encoded.back(), still open
    auto unchanged = [&](size_t ABegin, size_t AEnd) {
        if (runBegin == runEnd || ABegin != runEnd) {
            if (runBegin != runEnd)
                parts.emplace_back(runBegin, runEnd);
            runBegin = ABegin;
        }
        runEnd = AEnd;
        encoding = false;
    };
    const bool wide = FEncoding == TFileEncoding::UTF16LE;
    // Straight into UTF-16LE, without the whole text in between: almost every line is ASCII.
    auto append = [wide](std::string& ABytes, std::string_view AText) {
        if (!wide) {
            ABytes += AText;
            return;
        }
        if (std::all_of(AText.begin(), AText.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            size_t at = ABytes.size();
            ABytes.resize(at + 2 * AText.size());
            for (char c : AText) {
                ABytes[at++] = c;
                ABytes[at++] = '\0';
            }
            return;
        }
        for (char16_t u : Utf8ToUtf16(AText)) {
            ABytes += static_cast<char>(u & 0xFF);
            ABytes += static_cast<char>(u >> 8);
        }
    };
    auto changed = [&](const std::vector<TLine>& ALines) {
        if (runBegin != runEnd)
            parts.emplace_back(runBegin, runEnd);
        runBegin = runEnd = 0;
        if (!encoding) {
            parts.emplace_back(out.Encoded.size(), EncodedPart);
            out.Encoded.emplace_back();
            encoding = true;
        }
        for (const auto& line : ALines) {
            append(out.Encoded.back(), line.Text);
            append(out.Encoded.back(), line.Eol);
        }
    };
    const size_t prologueEnd =
        FSections.empty() ? (FRaw ? FRaw->size() : 0) : FSections.front().RawBegin;
    if (FPrologueDirty)
        changed(FPrologue);
    else
        unchanged(FPrologueRawBegin, prologueEnd);
    for (const auto& section : FSections)
        if (section.Dirty)
            changed(section.Lines);
        else
            unchanged(section.RawBegin, section.RawEnd);
    if (runBegin != runEnd)
        parts.emplace_back(runBegin, runEnd);

    // Views only now that the encoded texts have their final places.
    out.Pieces.reserve(parts.size() + 1);
    if (FEncoding != TFileEncoding::UTF8)
        out.Pieces.push_back(wide ? Utf16LEBom : Utf8Bom);
    for (const auto& [first, second] : parts)
        out.Pieces.push_back(second == EncodedPart
                                 ? std::string_view(out.Encoded[first])
                                 : std::string_view(*FRaw).substr(first, second - first));
    return out;
}

std::string TRegDocument::Serialize() const {
    return SerializePieces().Joined();
}

size_t TStoreBytes::Size() const {
    size_t size = 0;
    for (const std::string_view piece : Pieces)
        size += piece.size();
    return size;
}

std::string TStoreBytes::Joined() const {
    std::string out;
    out.reserve(Size());
    for (const std::string_view piece : Pieces)
        out += piece;
    return out;
}

bool TStoreBytes::Holds(std::string_view ABytes) const {
    TBytesCursor cursor(Pieces);
    return cursor.Next(ABytes) && cursor.AtEnd();
}

bool TStoreBytes::operator==(const TStoreBytes& AOther) const {
    if (Size() != AOther.Size())
        return false;
    TBytesCursor cursor(Pieces);
    for (const std::string_view piece : AOther.Pieces)
        if (!cursor.Next(piece))
            return false;
    return cursor.AtEnd();
}

bool TBytesCursor::Next(std::string_view ABytes) {
    while (!ABytes.empty()) {
        while (FPiece < FPieces.size() && FOffset == FPieces[FPiece].size()) {
            ++FPiece;
            FOffset = 0;
        }
        if (FPiece >= FPieces.size())
            return false;
        const std::string_view piece = FPieces[FPiece].substr(FOffset);
        const size_t count = std::min(piece.size(), ABytes.size());
        if (std::memcmp(piece.data(), ABytes.data(), count) != 0)
            return false;
        FOffset += count;
        ABytes.remove_prefix(count);
    }
    return true;
}

bool TBytesCursor::AtEnd() {
    while (FPiece < FPieces.size() && FOffset == FPieces[FPiece].size()) {
        ++FPiece;
        FOffset = 0;
    }
    return FPiece >= FPieces.size();
}

void TRegDocument::ParseQuoted(std::string_view AText, size_t& APos, size_t ALine,
                               std::string* AOut) const {
    // APos is at the opening quote; it ends after the closing one. Plain characters are copied
    // a run at a time, up to the next backslash before the next quote.
    size_t quote = APos; // the next quote at or after i, once looked for
    for (size_t i = APos + 1; i <= AText.size();) {
        if (quote < i && (quote = AText.find('"', i)) == std::string_view::npos)
            break;
        const size_t slash = AText.substr(0, quote).find('\\', i);
        const size_t stop = std::min(slash, quote);
        if (AOut)
            AOut->append(AText.substr(i, stop - i));
        if (stop == quote) {
            APos = quote + 1;
            return;
        }
        // A backslash escapes a backslash or a quote; before anything else it stands for itself.
        const bool escape =
            stop + 1 < AText.size() && (AText[stop + 1] == '\\' || AText[stop + 1] == '"');
        if (AOut)
            *AOut += AText[escape ? stop + 1 : stop];
        i = stop + (escape ? 2 : 1);
    }
    Fail(ALine, "unterminated string");
}

std::string TRegDocument::ValueNameOf(std::string_view ALine, size_t ALineNumber) const {
    std::string name;
    size_t pos = ALine.find_first_not_of(" \t");
    if (ALine[pos] != '@')
        ParseQuoted(ALine, pos, ALineNumber, &name);
    return name;
}

void TRegDocument::ParseValue(const std::vector<TLine>& ALines, size_t& ALine, size_t AFirstLine,
                              TValue& AValue, bool AReadData) const {
    // Line numbers of errors count in the file.
    auto fail = [&](size_t AAt, const std::string& AReason) { Fail(AFirstLine + AAt, AReason); };
    const size_t first = ALine;
    std::string_view text = ALines[ALine].Text;
    size_t pos = text.find_first_not_of(" \t");
    TValue& value = AValue;
    value.Name.clear();
    value.Text.clear();
    value.Kind = TValueKind::Other;
    value.DWord = 0;
    value.FirstLine = first;
    if (text[pos] == '@')
        ++pos;
    else
        ParseQuoted(text, pos, AFirstLine + ALine, &value.Name);
    pos = std::min(text.find_first_not_of(" \t", pos), text.size());
    if (pos >= text.size() || text[pos] != '=')
        fail(ALine, "'=' expected after the value name");
    std::string_view data = TrimLeftBlanks(text.substr(pos + 1));

    if (!data.empty() && data.front() == '"') {
        size_t end = 0;
        ParseQuoted(data, end, AFirstLine + ALine, AReadData ? &value.Text : nullptr);
        if (!IsBlank(data.substr(end)))
            fail(ALine, "unexpected text after the string");
        value.Kind = TValueKind::String;
    } else if (StartsWithTextAscii(data, "dword:")) {
        std::string_view digits = TrimRightBlanks(data.substr(6));
        if (digits.empty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), IsHexDigit))
            fail(ALine, "bad dword value (1 to 8 hex digits expected)");
        for (char c : digits)
            value.DWord = value.DWord << 4 | static_cast<uint32_t>(HexValue(c));
        value.Kind = TValueKind::DWord;
    } else if (StartsWithTextAscii(data, "hex")) {
        // hex:, hex(N): with N the registry type in hex; bytes may go on over lines ending '\'.
        size_t p = 3;
        unsigned type = 3; // REG_BINARY
        if (p < data.size() && data[p] == '(') {
            size_t close = data.find(')', p);
            if (close == std::string_view::npos || close == p + 1 || close - p > 9 ||
                !std::all_of(data.begin() + static_cast<std::ptrdiff_t>(p + 1),
                             data.begin() + static_cast<std::ptrdiff_t>(close), IsHexDigit))
                fail(ALine, "bad value type");
            type = 0;
            for (size_t i = p + 1; i < close; ++i)
                type = type << 4 | static_cast<unsigned>(HexValue(data[i]));
            p = close + 1;
        }
        if (p >= data.size() || data[p] != ':')
            fail(ALine, "bad value type");
        std::string bytesText(TrimRightBlanks(data.substr(p + 1)));
        while (!bytesText.empty() && bytesText.back() == '\\') {
            bytesText.pop_back();
            if (++ALine >= ALines.size())
                fail(first, "the value goes on past the end of the file");
            bytesText += TrimRightBlanks(ALines[ALine].Text);
        }
        std::string bytes;
        if (!IsBlank(bytesText)) {
            size_t start = 0;
            while (true) {
                size_t comma = std::min(bytesText.find(',', start), bytesText.size());
                std::string_view token =
                    TrimRightBlanks(TrimLeftBlanks(std::string_view(bytesText).substr(start, comma - start)));
                if (token.empty() || token.size() > 2 || !IsHexDigit(token[0]) ||
                    (token.size() == 2 && !IsHexDigit(token[1])))
                    fail(first, "bad hex data");
                int byte = 0;
                for (char c : token)
                    byte = byte << 4 | HexValue(c);
                bytes += static_cast<char>(byte);
                if (comma >= bytesText.size())
                    break;
                start = comma + 1;
            }
        }
        // REG_SZ in hex form, and REG_EXPAND_SZ (only ever written so): UTF-16LE text.
        if ((type == 1 || type == 2) && bytes.size() % 2 == 0) {
            value.Kind = type == 2 ? TValueKind::ExpandString : TValueKind::String;
            std::u16string units;
            for (size_t i = 0; AReadData && i < bytes.size(); i += 2)
                units.push_back(
                    static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
            while (!units.empty() && units.back() == 0)
                units.pop_back();
            if (AReadData)
                value.Text = Utf16ToUtf8(units);
        } else if (type == 4 && bytes.size() == 4) { // REG_DWORD in hex form
            for (size_t i = 4; i-- > 0;)
                value.DWord = value.DWord << 8 | static_cast<unsigned char>(bytes[i]);
            value.Kind = TValueKind::DWord;
        }
    } else {
        fail(ALine, "bad value data");
    }

    value.LineCount = ALine - first + 1;
}

void TRegDocument::Index() {
    FGeneration = NextGeneration();
    FSections.clear();
    FSectionByPath.clear();
    FPrologue.clear();
    if (FLines.empty())
        return; // an empty file is an empty registry
    std::string_view header = TrimRightBlanks(FLines[0].Text);
    if (header != HeaderV5 && header != HeaderV4)
        Fail(0, "\"" + std::string(HeaderV5) + "\" or \"" + std::string(HeaderV4) + "\" expected");

    // Every value is checked here, in file order, but only read when its key is looked up.
    // Names within a key are told apart by a hash of their folded form, without allocating;
    // names whose hashes meet are compared in full.
    TValue scratch;
    TNameHashes nameHashes;         // of the current key's values
    std::vector<size_t> valueLines; // of the current key
    for (size_t i = 1; i < FLines.size(); ++i) {
        std::string_view text = TrimLeftBlanks(FLines[i].Text);
        if (text.empty() || text.front() == ';')
            continue;
        if (text.front() == '[') {
            nameHashes.Clear();
            valueLines.clear();
            AddSection(text, i);
            continue;
        }
        if (text.front() == '"' || text.front() == '@') {
            if (FSections.empty())
                Fail(i, "a value before the first key");
            const size_t first = i;
            ParseValue(FLines, i, 0, scratch, false);
            TSection& section = FSections.back();
            section.ContentEnd = i + 1;
            if (!section.CurrentUser)
                continue;
            if (!nameHashes.Add(NameHash(scratch.Name))) {
                const std::u16string folded = Fold(scratch.Name);
                for (size_t line : valueLines)
                    if (Fold(ValueNameOf(FLines[line].Text, line)) == folded)
                        Fail(first,
                             "the value " + Quote(scratch.Name) + " appears twice in the key");
            }
            valueLines.push_back(first);
            continue;
        }
        Fail(i, "bad line");
    }

    // Hand the lines to their keys, with the bytes they were read from.
    auto rawAt = [this](size_t ALine) {
        return ALine < FLineRaw.size() ? FLineRaw[ALine] : FRaw->size();
    };
    const size_t firstKey = FSections.empty() ? FLines.size() : FSections.front().HeaderLine;
    FPrologue.assign(
        std::make_move_iterator(FLines.begin()),
        std::make_move_iterator(FLines.begin() + static_cast<std::ptrdiff_t>(firstKey)));
    FPrologueRawBegin = rawAt(0);
    FPrologueDirty = false;
    for (size_t i = 0; i < FSections.size(); ++i) {
        TSection& section = FSections[i];
        const size_t end = i + 1 < FSections.size() ? FSections[i + 1].HeaderLine : FLines.size();
        section.Lines.assign(
            std::make_move_iterator(FLines.begin() +
                                    static_cast<std::ptrdiff_t>(section.HeaderLine)),
            std::make_move_iterator(FLines.begin() + static_cast<std::ptrdiff_t>(end)));
        section.ContentEnd -= section.HeaderLine;
        section.RawBegin = rawAt(section.HeaderLine);
        section.RawEnd = rawAt(end);
        section.Dirty = false;
    }
    FLines.clear();
    FLines.shrink_to_fit();
    FLineRaw.clear();
    FLineRaw.shrink_to_fit();
}

void TRegDocument::AddSection(std::string_view AText, size_t ALine) {
    std::string_view text = TrimRightBlanks(AText);
    if (text.size() < 3 || text.back() != ']' || text[1] == '-')
        Fail(ALine, "bad key line");
    std::string_view inner = text.substr(1, text.size() - 2);
    TSection section;
    section.HeaderLine = ALine;
    section.ContentEnd = ALine + 1;
    section.ValuesRead = false;
    size_t sep = inner.find('\\');
    std::string_view root = inner.substr(0, sep);
    section.CurrentUser =
        root.size() == CurrentUserRoot.size() && StartsWithTextAscii(root, CurrentUserRoot);
    if (section.CurrentUser) {
        while (sep != std::string::npos) {
            size_t next = inner.find('\\', sep + 1);
            std::string_view name = inner.substr(
                sep + 1, next == std::string::npos ? std::string::npos : next - sep - 1);
            if (name.empty())
                Fail(ALine, "bad key name");
            section.Path.emplace_back(name);
            sep = next;
        }
        section.Folded = FoldPath(section.Path);
        auto [it, added] = FSectionByPath.emplace(section.Folded, FSections.size());
        if (!added)
            Fail(ALine, "the key appears twice (first on line " +
                            std::to_string(FSections[it->second].HeaderLine + 1) + ")");
    }
    FSections.push_back(std::move(section));
}

void TRegDocument::ReadValues(const TSection& ASection) const {
    if (ASection.ValuesRead)
        return;
    EnsureLines(ASection);
    // The lines were checked by the parse: nothing here fails.
    for (size_t i = 1; i < ASection.ContentEnd; ++i) {
        std::string_view text = TrimLeftBlanks(ASection.Lines[i].Text);
        if (text.empty() || (text.front() != '"' && text.front() != '@'))
            continue;
        TValue value;
        ParseValue(ASection.Lines, i, ASection.HeaderLine, value, true);
        if (ASection.CurrentUser)
            ASection.ValueByName.emplace(Fold(value.Name), ASection.Values.size());
        ASection.Values.push_back(std::move(value));
    }
    ASection.ValuesRead = true;
}

bool TRegDocument::KeyExists(const TFoldedPath& APath) const {
    if (APath.empty())
        return true;
    auto it = FSectionByPath.lower_bound(APath);
    return it != FSectionByPath.end() && StartsWithPath(it->first, APath);
}

const TSection* TRegDocument::FindSection(const TFoldedPath& APath) const {
    auto it = FSectionByPath.find(APath);
    if (it == FSectionByPath.end())
        return nullptr;
    ReadValues(FSections[it->second]);
    return &FSections[it->second];
}

TSection* TRegDocument::FindSection(const TFoldedPath& APath) {
    auto it = FSectionByPath.find(APath);
    if (it == FSectionByPath.end())
        return nullptr;
    ReadValues(FSections[it->second]);
    return &FSections[it->second];
}

TStringList TRegDocument::SubkeyNames(const TFoldedPath& APath) const {
    // Listing the versions walks every key below them; a run lists them once per library.
    if (FSubkeysGeneration != FGeneration) {
        FSubkeys.clear();
        FSubkeysGeneration = FGeneration;
    }
    if (auto cached = FSubkeys.find(APath); cached != FSubkeys.end())
        return cached->second;
    // The keys below APath lie together in the index; each name as the first of its keys in
    // the file spells it.
    std::map<std::u16string, size_t> first; // sorted the way Windows enumerates
    for (auto it = FSectionByPath.lower_bound(APath);
         it != FSectionByPath.end() && StartsWithPath(it->first, APath); ++it) {
        if (it->first.size() <= APath.size())
            continue;
        auto [entry, added] = first.emplace(it->first[APath.size()], it->second);
        if (!added && it->second < entry->second)
            entry->second = it->second;
    }
    TStringList out;
    out.reserve(first.size());
    for (const auto& entry : first)
        out.push_back(FSections[entry.second].Path[APath.size()]);
    FSubkeys.emplace(APath, out);
    return out;
}

void TRegDocument::IndexSections() {
    FGeneration = NextGeneration();
    FSectionByPath.clear();
    for (size_t i = 0; i < FSections.size(); ++i)
        if (FSections[i].CurrentUser)
            FSectionByPath.emplace(FSections[i].Folded, i);
}

void TRegDocument::InsertSection(const TFoldedPath& AFolded, const TStringList& APath) {
    // After the last key that sorts before the new one: a file in `reg export` order (each key
    // followed by its subtree, siblings sorted) stays in that order.
    std::optional<size_t> before, firstKey;
    for (size_t i = 0; i < FSections.size(); ++i) {
        if (!FSections[i].CurrentUser)
            continue;
        if (!firstKey)
            firstKey = i;
        if (FSections[i].Folded < AFolded)
            before = i;
    }
    std::vector<TLine>* lines; // where the new key's line goes: into these, at `at`
    bool* dirty;               // of their owner
    size_t at;
    size_t index; // of the new section
    if (before) {
        EnsureLines(FSections[*before]);
        lines = &FSections[*before].Lines;
        dirty = &FSections[*before].Dirty;
        at = FSections[*before].ContentEnd;
        while (at < lines->size() && IsBlank((*lines)[at].Text))
            ++at;
        index = *before + 1;
    } else if (firstKey) {
        // Comment lines just above a key belong to it.
        if (*firstKey > 0)
            EnsureLines(FSections[*firstKey - 1]);
        lines = *firstKey == 0 ? &FPrologue : &FSections[*firstKey - 1].Lines;
        dirty = *firstKey == 0 ? &FPrologueDirty : &FSections[*firstKey - 1].Dirty;
        at = lines->size();
        while (at > 1 && TrimLeftBlanks((*lines)[at - 1].Text).starts_with(";"))
            --at;
        index = *firstKey;
    } else {
        if (!FSections.empty())
            EnsureLines(FSections.back());
        lines = FSections.empty() ? &FPrologue : &FSections.back().Lines;
        dirty = FSections.empty() ? &FPrologueDirty : &FSections.back().Dirty;
        at = lines->size();
        index = FSections.size();
    }
    *dirty = true;

    if (at > 0 && (*lines)[at - 1].Eol.empty())
        (*lines)[at - 1].Eol = FEol;
    if (at > 0 && !IsBlank((*lines)[at - 1].Text)) {
        lines->insert(lines->begin() + static_cast<std::ptrdiff_t>(at), TLine{"", FEol});
        ++at;
    }
    std::string header(CurrentUserRoot);
    for (const auto& name : APath)
        header += "\\" + name;
    TSection section;
    section.CurrentUser = true;
    section.Path = APath;
    section.Folded = AFolded;
    section.Lines = {{Own("[" + header + "]"), FEol}, {"", FEol}};
    // What followed the insertion point now follows the new key.
    section.Lines.insert(section.Lines.end(),
                         std::make_move_iterator(lines->begin() + static_cast<std::ptrdiff_t>(at)),
                         std::make_move_iterator(lines->end()));
    lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(at), lines->end());
    FSections.insert(FSections.begin() + static_cast<std::ptrdiff_t>(index), std::move(section));
    IndexSections();
}

std::string TRegDocument::SpelledName(const TFoldedPath& APrefix, const std::string& AGiven) const {
    // A key that exists keeps the spelling it was first written with.
    for (const auto& section : FSections)
        if (section.CurrentUser && section.Path.size() >= APrefix.size() &&
            StartsWithPath(section.Folded, APrefix))
            return section.Path[APrefix.size() - 1];
    return AGiven;
}

const TSection* TRegDocument::CreateKey(const TStringList& APath, bool AOwnSection) {
    if (FPrologue.empty() && FSections.empty()) {
        FPrologue = {{HeaderV5, FEol}, {"", FEol}};
        FPrologueDirty = true;
    }
    TFoldedPath folded = FoldPath(APath);
    TFoldedPath prefix;
    for (size_t depth = 0; depth <= APath.size(); ++depth) {
        if (depth > 0)
            prefix.push_back(folded[depth - 1]);
        bool missing = depth > 0 && !KeyExists(prefix);
        bool needOwn = depth == APath.size() && AOwnSection && !FindSection(prefix);
        if (!missing && !needOwn)
            continue;
        TStringList spelled;
        TFoldedPath part;
        for (size_t i = 0; i < depth; ++i) {
            part.push_back(folded[i]);
            spelled.push_back(SpelledName(part, APath[i]));
        }
        InsertSection(prefix, spelled);
    }
    return FindSection(folded);
}

TStringList TRegDocument::ValueLines(const std::string& AName, TValueKind AKind,
                                     const std::string& AText, uint32_t ADWord) const {
    if (AKind == TValueKind::DWord) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", ADWord);
        return {NameText(AName) + "=dword:" + digits};
    }
    if (AText.find_first_of("\r\n") == std::string::npos)
        return {NameText(AName) + "=" + Quote(AText)};
    // A line break cannot stand inside a quoted string: REG_SZ in its hex form, wrapped the
    // way `reg export` wraps it.
    std::string bytes;
    for (char16_t u : Utf8ToUtf16(AText)) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    bytes.append(2, '\0');
    TStringList lines;
    std::string line = NameText(AName) + "=hex(1):";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%02x", static_cast<unsigned char>(bytes[i]));
        if (line.size() + 3 > 79) {
            lines.push_back(line + "\\");
            line = "  ";
        }
        line += piece;
        if (i + 1 < bytes.size())
            line += ",";
    }
    lines.push_back(line);
    return lines;
}

bool TRegDocument::SetValue(const TStringList& APath, const std::string& AName, TValueKind AKind,
                            const std::string& AText, uint32_t ADWord) {
    const TFoldedPath path = FoldPath(APath);
    const std::u16string folded = Fold(AName);
    TSection* section = FindSection(path);
    if (section) {
        auto it = section->ValueByName.find(folded);
        if (it != section->ValueByName.end()) {
            const TValue& value = section->Values[it->second];
            // A REG_EXPAND_SZ given back the text it holds, or the text it is read as (expanded,
            // on Windows), stays as it is, type and all.
            const bool expandable =
                value.Kind == TValueKind::ExpandString && AKind == TValueKind::String;
            const bool sameKind = value.Kind == AKind || expandable;
            if (sameKind &&
                (AKind == TValueKind::DWord
                     ? value.DWord == ADWord
                     : value.Text == AText ||
                           (expandable && ExpandRegistryString(value.Text) == AText)))
                return false;
        }
    } else {
        CreateKey(APath, true);
        section = FindSection(path);
        if (!section)
            throw ERegistryError("Cannot create the key of " + QuotedStr(AName));
    }
    auto& lines = section->Lines;
    section->Dirty = true;
    if (auto it = section->ValueByName.find(folded); it != section->ValueByName.end()) {
        // In place, under the name's first spelling; the last line keeps its line break.
        TValue& value = section->Values[it->second];
        const size_t first = value.FirstLine;
        const TStringList texts = ValueLines(value.Name, AKind, AText, ADWord);
        const std::string_view lastEol = lines[first + value.LineCount - 1].Eol;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
                    lines.begin() + static_cast<std::ptrdiff_t>(first + value.LineCount));
        std::vector<TLine> added;
        for (const auto& text : texts)
            added.push_back({Own(text), FEol});
        added.back().Eol = lastEol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), added.begin(),
                     added.end());
        const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(texts.size()) -
                                     static_cast<std::ptrdiff_t>(value.LineCount);
        for (auto& other : section->Values)
            if (other.FirstLine > first)
                other.FirstLine =
                    static_cast<size_t>(static_cast<std::ptrdiff_t>(other.FirstLine) + delta);
        section->ContentEnd =
            static_cast<size_t>(static_cast<std::ptrdiff_t>(section->ContentEnd) + delta);
        value.Kind = AKind;
        value.Text = AKind == TValueKind::String ? AText : std::string();
        value.DWord = ADWord;
        value.LineCount = texts.size();
        return true;
    }
    const size_t at = section->ContentEnd;
    if (lines[at - 1].Eol.empty())
        lines[at - 1].Eol = FEol;
    const TStringList texts = ValueLines(AName, AKind, AText, ADWord);
    std::vector<TLine> added;
    for (const auto& text : texts)
        added.push_back({Own(text), FEol});
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    TValue value;
    value.Name = AName;
    value.Kind = AKind;
    value.Text = AKind == TValueKind::String ? AText : std::string();
    value.DWord = ADWord;
    value.FirstLine = at;
    value.LineCount = texts.size();
    section->ValueByName.emplace(folded, section->Values.size());
    section->Values.push_back(std::move(value));
    section->ContentEnd = at + texts.size();
    return true;
}

} // namespace velto::regfile
