#include "common/platform/registry.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/platform/disk_interface.h"
#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "common/platform/registry_stamp.h"
#include "common/platform/system.h"

namespace velto {

// ---------------------------------------------------------------------------------------------
// TRegistry

TRegistry::TRegistry() : TRegistry(CurrentUserRegistry()) {}

TRegistry::TRegistry(std::shared_ptr<IRegistryHive> AHive) : FHive(std::move(AHive)) {}

TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const std::string& AKey, bool ACanCreate) {
    TStringList path;
    if (AKey.empty() || AKey.front() != '\\')
        path = FPath; // relative to the open key
    size_t start = 0;
    while (start <= AKey.size()) {
        size_t end = AKey.find('\\', start);
        if (end == std::string::npos)
            end = AKey.size();
        if (end > start)
            path.push_back(AKey.substr(start, end - start));
        start = end + 1;
    }
    auto key = FHive->OpenKey(path, ACanCreate);
    if (!key)
        return false;
    FKey = std::move(key);
    FPath = std::move(path);
    return true;
}

void TRegistry::CloseKey() {
    FKey.reset();
    FPath.clear();
}

std::string TRegistry::CurrentPath() const {
    if (!FKey)
        return {};
    std::string out;
    for (const auto& name : FPath)
        out += "\\" + name;
    return out.empty() ? "\\" : out;
}

IRegistryKey& TRegistry::Current() {
    if (!FKey) {
        FKey = FHive->OpenKey({}, false);
        if (!FKey)
            throw ERegistryError("Cannot open HKEY_CURRENT_USER");
        FPath.clear();
    }
    return *FKey;
}

TStringList TRegistry::GetKeyNames() {
    return Current().GetKeyNames();
}
TStringList TRegistry::GetValueNames() {
    return Current().GetValueNames();
}
bool TRegistry::ValueExists(const std::string& AName) {
    return Current().ValueExists(AName);
}
int32_t TRegistry::ReadInteger(const std::string& AName) {
    return Current().ReadInteger(AName);
}
std::string TRegistry::ReadString(const std::string& AName) {
    return Current().ReadString(AName);
}
void TRegistry::WriteInteger(const std::string& AName, int32_t AValue) {
    Current().WriteInteger(AName, AValue);
}
void TRegistry::WriteString(const std::string& AName, const std::string& AValue) {
    Current().WriteString(AName, AValue);
}

// ---------------------------------------------------------------------------------------------
// The registry file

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

using TFoldedPath = std::vector<std::u16string>;

TFoldedPath FoldPath(const TStringList& APath) {
    TFoldedPath out;
    out.reserve(APath.size());
    for (const auto& name : APath)
        out.push_back(Fold(name));
    return out;
}

bool StartsWithPath(const TFoldedPath& APath, const TFoldedPath& APrefix) {
    return APath.size() >= APrefix.size() &&
           std::equal(APrefix.begin(), APrefix.end(), APath.begin());
}

bool IsBlank(std::string_view AText) {
    return AText.find_first_not_of(" \t") == std::string_view::npos;
}

std::string_view TrimRight(std::string_view AText) {
    size_t end = AText.find_last_not_of(" \t");
    return end == std::string_view::npos ? std::string_view() : AText.substr(0, end + 1);
}

std::string_view TrimLeft(std::string_view AText) {
    size_t start = AText.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : AText.substr(start);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool StartsWithNoCase(std::string_view AText, std::string_view APrefix) {
    if (AText.size() < APrefix.size())
        return false;
    for (size_t i = 0; i < APrefix.size(); ++i) {
        char a = AText[i], b = APrefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a | 0x20);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b | 0x20);
        if (a != b)
            return false;
    }
    return true;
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

[[noreturn]] void InvalidType(const std::string& AName) {
    throw ERegistryError("Invalid data type for " + QuotedStr(AName));
}

// How the file was stored, so that it is written back the same way.
enum class TFileEncoding { UTF16LE, UTF8Bom, UTF8 };

enum class TValueKind { String, ExpandString, DWord, Other };

// Views into the text of the document that holds the line: a parse allocates no line of its own.
struct TLine {
    std::string_view Text; // without the line break
    std::string_view Eol;  // "\r\n", "\n", or "" for a last line without one; a literal
};

struct TValue {
    std::string Name; // as first written; "" for the default value; folded in ValueByName
    TValueKind Kind = TValueKind::Other;
    std::string Text;
    uint32_t DWord = 0;
    size_t FirstLine = 0;
    size_t LineCount = 1;
};

// A key's block of the file: its "[...]" line, its values and whatever follows up to the next
// key, so that a change touches the lines of its own key only.
struct TSection {
    bool CurrentUser = false; // false: another root, kept but never addressed
    TStringList Path;         // names below HKEY_CURRENT_USER, as written
    TFoldedPath Folded;
    size_t HeaderLine = 0;    // in the file as parsed
    std::vector<TLine> Lines; // the key's line first
    size_t ContentEnd = 1;    // in Lines: one past the key's line or the last value line
    // A parse checks every value but reads them into Values only when the key is first looked
    // up (TRegDocument::ReadValues): a run reads a handful of the thousands of keys a store has.
    mutable bool ValuesRead = true;
    mutable std::vector<TValue> Values;                             // FirstLine in Lines
    mutable std::unordered_map<std::u16string, size_t> ValueByName; // HKEY_CURRENT_USER only
    // While the key's lines are as parsed (not Dirty), they are written back as the bytes
    // [RawBegin, RawEnd) of the file they were parsed from, without encoding them again.
    bool Dirty = true;
    size_t RawBegin = 0;
    size_t RawEnd = 0;
};

// A registry file as lines, with an index of its keys and values. Changes edit the lines of
// their key and its index in place, so unchanged lines always keep their exact text and a
// change costs what its key costs, not what the file does.
class TRegDocument {
public:
    // An empty registry; the file does not exist yet.
    explicit TRegDocument(std::string AFileName = {}) : FFileName(std::move(AFileName)) {}
    // The document keeps ABytes: unchanged keys are written back from them.
    TRegDocument(std::shared_ptr<const std::string> ABytes, const std::string& AFileName);
    // Lines point into FText and FOwnText, which a move carries along and a copy would not.
    TRegDocument(const TRegDocument&) = delete;
    TRegDocument& operator=(const TRegDocument&) = delete;
    TRegDocument(TRegDocument&&) = default;
    TRegDocument& operator=(TRegDocument&&) = default;

    std::string Serialize() const;

    bool KeyExists(const TFoldedPath& APath) const;
    const TSection* FindSection(const TFoldedPath& APath) const;
    // Changes whenever sections may have moved (a parse, a new key): a section found before
    // may be used again while it stays the same. Unique across documents.
    uint64_t Generation() const { return FGeneration; }
    TStringList SubkeyNames(const TFoldedPath& APath) const;

    // Adds a section for every key of the path that does not exist yet, and with AOwnSection
    // one for the key itself when it exists only through its subkeys. Returns the key's
    // section, or null when it has none.
    const TSection* CreateKey(const TStringList& APath, bool AOwnSection);
    // False when the value holds this data already: nothing is touched then.
    bool SetValue(const TStringList& APath, const std::string& AName, TValueKind AKind,
                  const std::string& AText, uint32_t ADWord);

private:
    [[noreturn]] void Fail(size_t ALine, const std::string& AReason) const;
    void Decode(std::string_view ABytes);
    void Index();
    // Parses the value whose first line is ALines[ALine] into AValue, its data only with
    // AReadData; ALine ends at its last line. AFirstLine: the number in the file of ALines[0].
    void ParseValue(const std::vector<TLine>& ALines, size_t& ALine, size_t AFirstLine,
                    TValue& AValue, bool AReadData) const;
    // The quoted text at APos (which ends after it) into AOut, or only checked when AOut is null.
    void ParseQuoted(std::string_view AText, size_t& APos, size_t ALine, std::string* AOut) const;
    std::string ValueNameOf(std::string_view ALine, size_t ALineNumber) const;
    void ReadValues(const TSection& ASection) const;
    TSection* FindSection(const TFoldedPath& APath);
    void InsertSection(const TFoldedPath& AFolded, const TStringList& APath);
    void IndexSections();
    std::string SpelledName(const TFoldedPath& APrefix, const std::string& AGiven) const;
    TStringList ValueLines(const std::string& AName, TValueKind AKind, const std::string& AText,
                           uint32_t ADWord) const;

    // Keeps the text of a line a change writes, for as long as the document lives.
    std::string_view Own(std::string AText) { return FOwnText.emplace_back(std::move(AText)); }

    std::string FFileName;
    std::shared_ptr<const std::string> FRaw;  // the file's bytes as parsed
    std::unique_ptr<const std::string> FText; // the file's text as parsed
    std::list<std::string> FOwnText;          // lines written since: never moved in memory
    std::vector<TLine> FLines;                // the whole file while it is parsed, then empty
    std::vector<size_t> FLineRaw; // where each of FLines begins in FRaw, while it is parsed
    std::vector<TLine> FPrologue; // the lines before the first key
    bool FPrologueDirty = true;   // else FPrologue is FRaw's bytes up to the first key's
    size_t FPrologueRawBegin = 0;
    TFileEncoding FEncoding = TFileEncoding::UTF16LE;
    std::string_view FEol = "\r\n";
    std::vector<TSection> FSections;
    std::map<TFoldedPath, size_t> FSectionByPath; // keys of HKEY_CURRENT_USER only
    uint64_t FGeneration = NextGeneration();
    mutable std::map<TFoldedPath, TStringList> FSubkeys; // of FSubkeysGeneration
    mutable uint64_t FSubkeysGeneration = 0;

    static uint64_t NextGeneration() {
        static std::atomic<uint64_t> last{0};
        return ++last;
    }
};

TRegDocument::TRegDocument(std::shared_ptr<const std::string> ABytes, const std::string& AFileName)
    : FFileName(AFileName), FRaw(std::move(ABytes)) {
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
        // Turned into UTF-8 without a copy as UTF-16 in between: a real machine's store runs to
        // megabytes. Only complete, correctly paired code units round-trip unchanged.
        const size_t count = body.size() / 2;
        auto unitAt = [&](size_t AIndex) {
            return static_cast<char32_t>(static_cast<unsigned char>(body[2 * AIndex]) |
                                         static_cast<unsigned char>(body[2 * AIndex + 1]) << 8);
        };
        // Four units at a time while they are ASCII (and, in the first pass, no line feed):
        // almost the whole of a store is.
        auto fourAscii = [&](size_t AIndex, bool ANoLineFeed) {
            if (AIndex + 4 > count)
                return false;
            uint64_t units;
            std::memcpy(&units, body.data() + 2 * AIndex, sizeof units);
            if constexpr (std::endian::native != std::endian::little)
                return false;
            if (units & 0xFF80FF80FF80FF80u)
                return false;
            // A unit equal to '\n' leaves a zero unit here, which the borrow trick finds.
            const uint64_t lf = units ^ 0x000A000A000A000Au;
            return !ANoLineFeed || ((lf - 0x0001000100010001u) & ~lf & 0x8000800080008000u) == 0;
        };
        // First the check, the length and where lines begin, then the text written in place.
        size_t line = 0, length = 0;
        FLineRaw.push_back(Utf16LEBom.size());
        for (size_t i = 0; i < count; ++i) {
            if (fourAscii(i, true)) {
                length += 4;
                i += 3;
                continue;
            }
            const char32_t u = unitAt(i);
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
            } else if (u <= 0xDBFF && i + 1 < count && unitAt(i + 1) >= 0xDC00 &&
                       unitAt(i + 1) <= 0xDFFF) {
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
            if (fourAscii(i, false)) {
                for (size_t k = 0; k < 4; ++k)
                    *out++ = body[2 * (i + k)];
                i += 3;
                continue;
            }
            const char32_t u = unitAt(i);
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
                const char32_t c = 0x10000 + ((u - 0xD800) << 10) + (unitAt(++i) - 0xDC00);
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
    const std::string_view all = *FText;
    FLines.reserve(static_cast<size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        TLine line;
        if (end == std::string_view::npos) {
            line.Text = all.substr(start);
            start = all.size();
        } else {
            bool crlf = end > start && all[end - 1] == '\r';
            line.Text = all.substr(start, end - start - (crlf ? 1 : 0));
            line.Eol = crlf ? "\r\n" : "\n";
            start = end + 1;
        }
        FLines.push_back(line);
    }
    if (!FLines.empty() && !FLines.front().Eol.empty())
        FEol = FLines.front().Eol;
}

std::string TRegDocument::Serialize() const {
    // Keys as parsed are copied from the file's bytes; only changed ones are encoded, so a
    // change costs what its keys cost, not what the file does.
    auto rawOf = [this](size_t ABegin, size_t AEnd) {
        return std::string_view(*FRaw).substr(ABegin, AEnd - ABegin);
    };
    auto linesSize = [](const std::vector<TLine>& ALines) {
        size_t size = 0;
        for (const auto& line : ALines)
            size += line.Text.size() + 2;
        return size;
    };
    const size_t prologueEnd =
        FSections.empty() ? (FRaw ? FRaw->size() : 0) : FSections.front().RawBegin;
    size_t rawSize = 0, textSize = 0; // bytes copied, characters (at most) encoded
    (FPrologueDirty ? textSize : rawSize) +=
        FPrologueDirty ? linesSize(FPrologue) : prologueEnd - FPrologueRawBegin;
    for (const auto& section : FSections)
        (section.Dirty ? textSize : rawSize) +=
            section.Dirty ? linesSize(section.Lines) : section.RawEnd - section.RawBegin;
    if (FEncoding != TFileEncoding::UTF16LE) {
        std::string text(FEncoding == TFileEncoding::UTF8Bom ? Utf8Bom : std::string_view());
        text.reserve(text.size() + rawSize + textSize);
        auto appendLines = [&text](const std::vector<TLine>& ALines) {
            for (const auto& line : ALines)
                text.append(line.Text).append(line.Eol);
        };
        if (FPrologueDirty)
            appendLines(FPrologue);
        else
            text += rawOf(FPrologueRawBegin, prologueEnd);
        for (const auto& section : FSections)
            if (section.Dirty)
                appendLines(section.Lines);
            else
                text += rawOf(section.RawBegin, section.RawEnd);
        return text;
    }
    // Straight into UTF-16LE, without the whole text in between: almost every line is ASCII.
    std::string bytes(Utf16LEBom);
    bytes.reserve(Utf16LEBom.size() + rawSize + 2 * textSize);
    auto append = [&bytes](std::string_view AText) {
        if (std::all_of(AText.begin(), AText.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            size_t at = bytes.size();
            bytes.resize(at + 2 * AText.size());
            for (char c : AText) {
                bytes[at++] = c;
                bytes[at++] = '\0';
            }
            return;
        }
        for (char16_t u : Utf8ToUtf16(AText)) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
    };
    auto appendLines = [&append](const std::vector<TLine>& ALines) {
        for (const auto& line : ALines) {
            append(line.Text);
            append(line.Eol);
        }
    };
    if (FPrologueDirty)
        appendLines(FPrologue);
    else
        bytes += rawOf(FPrologueRawBegin, prologueEnd);
    for (const auto& section : FSections)
        if (section.Dirty)
            appendLines(section.Lines);
        else
            bytes += rawOf(section.RawBegin, section.RawEnd);
    return bytes;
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
    std::string_view data = TrimLeft(text.substr(pos + 1));

    if (!data.empty() && data.front() == '"') {
        size_t end = 0;
        ParseQuoted(data, end, AFirstLine + ALine, AReadData ? &value.Text : nullptr);
        if (!IsBlank(data.substr(end)))
            fail(ALine, "unexpected text after the string");
        value.Kind = TValueKind::String;
    } else if (StartsWithNoCase(data, "dword:")) {
        std::string_view digits = TrimRight(data.substr(6));
        if (digits.empty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), IsHexDigit))
            fail(ALine, "bad dword value (1 to 8 hex digits expected)");
        for (char c : digits)
            value.DWord = value.DWord << 4 | static_cast<uint32_t>(HexValue(c));
        value.Kind = TValueKind::DWord;
    } else if (StartsWithNoCase(data, "hex")) {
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
        std::string bytesText(TrimRight(data.substr(p + 1)));
        while (!bytesText.empty() && bytesText.back() == '\\') {
            bytesText.pop_back();
            if (++ALine >= ALines.size())
                fail(first, "the value goes on past the end of the file");
            bytesText += TrimRight(ALines[ALine].Text);
        }
        std::string bytes;
        if (!IsBlank(bytesText)) {
            size_t start = 0;
            while (true) {
                size_t comma = std::min(bytesText.find(',', start), bytesText.size());
                std::string_view token =
                    TrimRight(TrimLeft(std::string_view(bytesText).substr(start, comma - start)));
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
    std::string_view header = TrimRight(FLines[0].Text);
    if (header != HeaderV5 && header != HeaderV4)
        Fail(0, "\"" + std::string(HeaderV5) + "\" or \"" + std::string(HeaderV4) + "\" expected");

    // Every value is checked here, in file order, but only read when its key is looked up.
    // Names within a key are told apart by a hash of their folded form, without allocating;
    // names whose hashes meet are compared in full.
    TValue scratch;
    std::vector<uint64_t> nameHashes;            // of the current key's values, while it has few
    std::unordered_set<uint64_t> manyNameHashes; // and then
    std::vector<size_t> valueLines;              // of the current key
    auto addNameHash = [&](uint64_t AHash) {     // false when it was there
        if (nameHashes.size() < 64) {
            if (std::find(nameHashes.begin(), nameHashes.end(), AHash) != nameHashes.end())
                return false;
            nameHashes.push_back(AHash);
            return true;
        }
        if (manyNameHashes.empty())
            manyNameHashes.insert(nameHashes.begin(), nameHashes.end());
        return manyNameHashes.insert(AHash).second;
    };
    for (size_t i = 1; i < FLines.size(); ++i) {
        std::string_view text = TrimLeft(FLines[i].Text);
        if (text.empty() || text.front() == ';')
            continue;
        if (text.front() == '[') {
            nameHashes.clear();
            manyNameHashes.clear();
            valueLines.clear();
            text = TrimRight(text);
            if (text.size() < 3 || text.back() != ']' || text[1] == '-')
                Fail(i, "bad key line");
            std::string_view inner = text.substr(1, text.size() - 2);
            TSection section;
            section.HeaderLine = i;
            section.ContentEnd = i + 1;
            section.ValuesRead = false;
            size_t sep = inner.find('\\');
            std::string_view root = inner.substr(0, sep);
            section.CurrentUser =
                root.size() == CurrentUserRoot.size() && StartsWithNoCase(root, CurrentUserRoot);
            if (section.CurrentUser) {
                while (sep != std::string::npos) {
                    size_t next = inner.find('\\', sep + 1);
                    std::string_view name = inner.substr(
                        sep + 1, next == std::string::npos ? std::string::npos : next - sep - 1);
                    if (name.empty())
                        Fail(i, "bad key name");
                    section.Path.emplace_back(name);
                    sep = next;
                }
                section.Folded = FoldPath(section.Path);
                auto [it, added] = FSectionByPath.emplace(section.Folded, FSections.size());
                if (!added)
                    Fail(i, "the key appears twice (first on line " +
                                std::to_string(FSections[it->second].HeaderLine + 1) + ")");
            }
            FSections.push_back(std::move(section));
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
            if (!addNameHash(NameHash(scratch.Name))) {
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

void TRegDocument::ReadValues(const TSection& ASection) const {
    if (ASection.ValuesRead)
        return;
    // The lines were checked by the parse: nothing here fails.
    for (size_t i = 1; i < ASection.ContentEnd; ++i) {
        std::string_view text = TrimLeft(ASection.Lines[i].Text);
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
        lines = &FSections[*before].Lines;
        dirty = &FSections[*before].Dirty;
        at = FSections[*before].ContentEnd;
        while (at < lines->size() && IsBlank((*lines)[at].Text))
            ++at;
        index = *before + 1;
    } else if (firstKey) {
        // Comment lines just above a key belong to it.
        lines = *firstKey == 0 ? &FPrologue : &FSections[*firstKey - 1].Lines;
        dirty = *firstKey == 0 ? &FPrologueDirty : &FSections[*firstKey - 1].Dirty;
        at = lines->size();
        while (at > 1 && TrimLeft((*lines)[at - 1].Text).starts_with(";"))
            --at;
        index = *firstKey;
    } else {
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

// ---------------------------------------------------------------------------------------------
// The file as a hive

std::atomic<uint64_t> GParses{0};
std::atomic<uint64_t> GWrites{0};

void DefaultStoreWriter(const std::string& AFileName, std::string_view ABytes) {
    WriteFileAtomic(AFileName, ABytes);
}

TRegistryStoreWriter& StoreWriter() {
    static TRegistryStoreWriter writer = DefaultStoreWriter;
    return writer;
}

std::string KeyText(const TStringList& APath) {
    std::string out;
    for (const auto& name : APath)
        out += "\\" + name;
    return out.empty() ? "\\" : out;
}

// The stamp of the store; a store a dry run holds in memory has none on disk, so its stamp is
// never taken as proof and its bytes decide.
TStoreStamp StampOf(const std::string& AFileName) {
    IDiskInterface& disk = CurrentDisk();
    if (!disk.InMemory(AFileName))
        return StoreStampOf(AFileName);
    TStoreStamp stamp;
    stamp.Exists = disk.FileExists(AFileName);
    if (stamp.Exists)
        stamp.Size = disk.ReadFileBytes(AFileName).size();
    stamp.Modified = stamp.Changed = StoreClockNow();
    return stamp;
}

// A value as a change report shows it; none when it does not exist.
std::optional<std::string> ShownValue(const TRegDocument& ADoc, const TFoldedPath& AKey,
                                      const std::string& AName) {
    const TSection* section = ADoc.FindSection(AKey);
    if (!section)
        return std::nullopt;
    auto it = section->ValueByName.find(Fold(AName));
    if (it == section->ValueByName.end())
        return std::nullopt;
    const TValue& value = section->Values[it->second];
    switch (value.Kind) {
    case TValueKind::String:
    case TValueKind::ExpandString:
        return value.Text;
    case TValueKind::DWord:
        return std::to_string(value.DWord);
    case TValueKind::Other:
        break;
    }
    return std::string("(other type)");
}

class TRegFileHive : public IRegistryHive, public std::enable_shared_from_this<TRegFileHive> {
public:
    explicit TRegFileHive(std::string AFileName) : FFileName(std::move(AFileName)) {}

    std::unique_ptr<IRegistryKey> OpenKey(const TStringList& AKeyPath, bool ACanCreate) override;
    void BeginUpdate() override { ++FDepth; }
    void EndUpdate(bool ACommit) override;

    // The document as the file holds it now; during an update, with the update's changes.
    const TRegDocument& Current();
    // Applies AChange (which says whether it changed anything) to the document of the update
    // it belongs to, or of an update of its own.
    template <typename F> void Change(const TStringList& AKeyPath, F AChange) {
        BeginUpdate();
        try {
            Current();
            if (AChange(FDocument)) {
                FModified = true;
                std::string key = KeyText(AKeyPath);
                if (std::find(FChangedKeys.begin(), FChangedKeys.end(), key) == FChangedKeys.end())
                    FChangedKeys.push_back(std::move(key));
            }
        } catch (...) {
            EndUpdate(false);
            throw;
        }
        EndUpdate(true);
    }
    // Keeps a changed value for the change report of the write that stores it; a value
    // changed twice in one update shows its first and its last data.
    void NoteValueChange(const TStringList& AKeyPath, const std::string& AName,
                         std::optional<std::string> ABefore, std::string AAfter) {
        const std::string label =
            "HKCU" + KeyText(AKeyPath) + (AKeyPath.empty() ? "" : "\\") + AName;
        // An update may change thousands of values: found by index, not by a walk of the list.
        auto [it, added] = FValueChangeById.try_emplace(Fold(label), FValueChanges.size());
        if (!added) {
            FValueChanges[it->second].After = std::move(AAfter);
            return;
        }
        FValueChanges.push_back({label, std::move(ABefore), std::move(AAfter)});
    }

private:
    struct TValueChange {
        std::string Label;
        std::optional<std::string> Before;
        std::string After;
    };

    // Forgets the changes of the update: the next read takes the file as it is.
    void Drop() {
        FValid = false;
        FLoaded.reset(); // the document no longer matches them: parse the file afresh
        FStamp.reset();
        FModified = false;
        ClearChanges();
    }
    // Forgets the keys and values the update changed.
    void ClearChanges() {
        FChangedKeys.clear();
        FValueChanges.clear();
        FValueChangeById.clear();
    }
    // Whether the file still holds FLoaded (or is still missing). Its stamp decides, unless it
    // is too recent to tell a change made within the file system's clock granularity: then the
    // bytes do. Takes the stamp it trusts from now on.
    bool Unchanged();
    // Reads the file again if it changed; parses it only if its bytes did.
    void Refresh();
    void Write();
    std::string KeysText() const;

    std::string FFileName;
    // The bytes the file holds as FDocument was read or last written; null: no file.
    std::shared_ptr<const std::string> FLoaded;
    bool FValid = false;               // FDocument and FLoaded hold what was read or written
    std::optional<TStoreStamp> FStamp; // the file when it last held FLoaded
    int64_t FStampTaken = 0;           // when FStamp was taken
    TRegDocument FDocument;
    int FDepth = 0;     // nesting of updates
    bool FHeld = false; // the update took its document and keeps it to its end
    bool FModified = false;
    TStringList FChangedKeys;                // as "\Software\...", in the order first changed
    std::vector<TValueChange> FValueChanges; // of the update, in the order first changed
    std::unordered_map<std::u16string, size_t> FValueChangeById; // folded label -> FValueChanges
};

class TRegFileKey : public IRegistryKey {
public:
    TRegFileKey(std::shared_ptr<TRegFileHive> AHive, TStringList APath)
        : FHive(std::move(AHive)), FPath(std::move(APath)), FFolded(FoldPath(FPath)) {}

    TStringList GetKeyNames() override { return FHive->Current().SubkeyNames(FFolded); }

    TStringList GetValueNames() override {
        TStringList names;
        if (const TSection* section = Section())
            for (const auto& value : section->Values)
                names.push_back(value.Name);
        return names;
    }

    bool ValueExists(const std::string& AName) override { return Find(AName) != nullptr; }

    int32_t ReadInteger(const std::string& AName) override {
        const TValue* value = Find(AName);
        if (!value)
            throw ERegistryError("Failed to get data for " + QuotedStr(AName));
        if (value->Kind != TValueKind::DWord)
            InvalidType(AName);
        return static_cast<int32_t>(value->DWord);
    }

    std::string ReadString(const std::string& AName) override {
        const TValue* value = Find(AName);
        if (!value)
            return {};
        if (value->Kind == TValueKind::ExpandString)
            return ExpandRegistryString(value->Text);
        if (value->Kind != TValueKind::String)
            InvalidType(AName);
        return value->Text;
    }

    void WriteInteger(const std::string& AName, int32_t AValue) override {
        FHive->Change(FPath, [&](TRegDocument& ADoc) {
            std::optional<std::string> before = ShownValue(ADoc, FFolded, AName);
            if (!ADoc.SetValue(FPath, AName, TValueKind::DWord, {}, static_cast<uint32_t>(AValue)))
                return false;
            FHive->NoteValueChange(FPath, AName, std::move(before),
                                   std::to_string(static_cast<uint32_t>(AValue)));
            return true;
        });
    }

    void WriteString(const std::string& AName, const std::string& AValue) override {
        FHive->Change(FPath, [&](TRegDocument& ADoc) {
            std::optional<std::string> before = ShownValue(ADoc, FFolded, AName);
            if (!ADoc.SetValue(FPath, AName, TValueKind::String, AValue, 0))
                return false;
            FHive->NoteValueChange(FPath, AName, std::move(before), AValue);
            return true;
        });
    }

private:
    // The key's section, looked up again only when the document changed its sections.
    const TSection* Section() {
        const TRegDocument& document = FHive->Current();
        if (document.Generation() != FGeneration) {
            FSection = document.FindSection(FFolded);
            FGeneration = document.Generation();
        }
        return FSection;
    }

    const TValue* Find(const std::string& AName) {
        const TSection* section = Section();
        if (!section)
            return nullptr;
        auto it = section->ValueByName.find(Fold(AName));
        return it == section->ValueByName.end() ? nullptr : &section->Values[it->second];
    }

    std::shared_ptr<TRegFileHive> FHive;
    TStringList FPath;
    TFoldedPath FFolded;
    uint64_t FGeneration = 0;
    const TSection* FSection = nullptr;
};

// A stamp proves "unchanged" only once the file's times lie further back than any file
// system's timestamp granularity (FAT: 2 s) before the stamp was taken.
constexpr int64_t StampSettling = 2'000'000'000;

bool TRegFileHive::Unchanged() {
    const int64_t taken = StoreClockNow();
    const TStoreStamp stamp = StampOf(FFileName);
    if (FStamp && stamp == *FStamp &&
        (!stamp.Exists || (stamp.Modified + StampSettling < FStampTaken &&
                           stamp.Changed + StampSettling < FStampTaken)))
        return true;
    if (stamp.Exists != (FLoaded != nullptr) || (FLoaded && stamp.Size != FLoaded->size()))
        return false;
    if (FLoaded && ReadFileBytes(FFileName) != *FLoaded)
        return false;
    FStamp = stamp;
    FStampTaken = taken;
    return true;
}

void TRegFileHive::Refresh() {
    if (FValid && Unchanged())
        return;
    FValid = false;
    const int64_t taken = StoreClockNow();
    const TStoreStamp stamp = StampOf(FFileName);
    if (stamp.Exists) {
        std::string bytes = ReadFileBytes(FFileName);
        if (!FLoaded || *FLoaded != bytes) {
            ++GParses;
            auto loaded = std::make_shared<const std::string>(std::move(bytes));
            FDocument = TRegDocument(loaded, FFileName);
            FLoaded = std::move(loaded);
        }
    } else {
        FDocument = TRegDocument(FFileName);
        FLoaded.reset();
    }
    // Taken before the read: a change made meanwhile shows as another stamp next time.
    FStamp = stamp;
    FStampTaken = taken;
    FValid = true;
}

const TRegDocument& TRegFileHive::Current() {
    // An update works on the document it started with; outside one, every access sees the
    // file as it is, so that no accessor writes over another program's change.
    if (!FHeld)
        Refresh();
    FHeld = FDepth > 0;
    return FDocument;
}

void TRegFileHive::EndUpdate(bool ACommit) {
    if (FDepth == 0 || --FDepth > 0)
        return;
    FHeld = false;
    if (!FModified)
        return;
    if (!ACommit) {
        Drop();
        return;
    }
    Write();
}

std::string TRegFileHive::KeysText() const {
    std::string keys = QuotedStr(FChangedKeys.front());
    if (FChangedKeys.size() > 1)
        keys += " and " + std::to_string(FChangedKeys.size() - 1) + " more";
    return keys;
}

void TRegFileHive::Write() {
    std::string bytes = FDocument.Serialize();
    if (FLoaded && *FLoaded == bytes) {
        FModified = false;
        ClearChanges();
        return;
    }
    try {
        // The update read the file when it began; a change made since by another program
        // would be lost by writing over it.
        if (!Unchanged()) {
            const std::string keys = KeysText();
            Drop();
            throw ERegistryError("The registry store " + QuotedStr(FFileName) +
                                 " was changed by another program meanwhile, the key " + keys +
                                 " is not changed");
        }
        if (!FLoaded) // a new file: its folder may be missing too
            ForceDirectories(ExtractFileDir(FFileName));
        StoreWriter()(FFileName, bytes);
        ++GWrites;
    } catch (const ERegistryError&) {
        throw;
    } catch (const std::exception& e) {
        const std::string keys = KeysText();
        Drop();
        throw ERegistryError("Cannot write the registry store " + QuotedStr(FFileName) +
                             ", the key " + keys + " is not changed: " + e.what());
    }
    FLoaded = std::make_shared<const std::string>(std::move(bytes));
    // Not trusted before the next access has compared the bytes once: another program may
    // have replaced the file between the write and a stamp taken now.
    FStamp.reset();
    FModified = false;
    std::vector<std::string> report;
    for (const TValueChange& change : FValueChanges)
        if (change.Before != change.After)
            report.push_back(change.Label + ": " + change.Before.value_or("(new)") + " -> " +
                             change.After);
    ClearChanges();
    CurrentDisk().RegistryChanged(FFileName, report);
}

std::unique_ptr<IRegistryKey> TRegFileHive::OpenKey(const TStringList& AKeyPath, bool ACanCreate) {
    auto self = shared_from_this();
    if (Current().KeyExists(FoldPath(AKeyPath)))
        return std::make_unique<TRegFileKey>(self, AKeyPath);
    if (!ACanCreate)
        return nullptr;
    try {
        Change(AKeyPath, [&](TRegDocument& ADoc) {
            ADoc.CreateKey(AKeyPath, false);
            return true;
        });
    } catch (const ERegistryError& e) {
        // As RegCreateKeyEx, a key that cannot be created is an open that failed.
        SendToDebugger(std::string("Registry key not created: ") + e.what());
        return nullptr;
    }
    return std::make_unique<TRegFileKey>(self, AKeyPath);
}

} // namespace

TRegistryUpdate::TRegistryUpdate(std::shared_ptr<IRegistryHive> AHive) : FHive(std::move(AHive)) {
    FHive->BeginUpdate();
}

TRegistryUpdate::~TRegistryUpdate() {
    if (FOpen)
        FHive->EndUpdate(false);
}

void TRegistryUpdate::Commit() {
    if (!FOpen)
        return;
    FOpen = false;
    FHive->EndUpdate(true);
}

std::shared_ptr<IRegistryHive> OpenRegistryFile(const std::string& AFileName) {
    // One hive per file and process: every accessor shares its parsed document and its
    // updates, so that an update spanning several accessors is still one.
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<TRegFileHive>> hives;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::absolute(ToNativePath(AFileName), ec);
    key = (ec ? ToNativePath(AFileName) : key).lexically_normal();
    std::lock_guard lock(mutex);
    auto& hive = hives[key];
    if (!hive)
        hive = std::make_shared<TRegFileHive>(AFileName);
    return hive;
}

TRegistryStoreWriter SetRegistryStoreWriter(TRegistryStoreWriter AWriter) {
    TRegistryStoreWriter previous = std::move(StoreWriter());
    StoreWriter() = AWriter ? std::move(AWriter) : TRegistryStoreWriter(DefaultStoreWriter);
    return previous;
}

TRegistryStoreCounters RegistryStoreCounters() {
    return {GParses.load(), GWrites.load()};
}

void ResetRegistryStoreCounters() {
    GParses = 0;
    GWrites = 0;
}

} // namespace velto
