#include "common/platform/registry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/platform/path.h"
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
    std::u16string out = Utf8ToUtf16(AName);
    for (auto& c : out)
        c = UpCase(c);
    return out;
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

enum class TValueKind { String, DWord, Other };

struct TLine {
    std::string Text; // without the line break
    std::string Eol;  // "\r\n", "\n", or "" for a last line without one
};

struct TValue {
    std::string Name; // as first written; "" for the default value
    std::u16string Folded;
    TValueKind Kind = TValueKind::Other;
    std::string Text;
    uint32_t DWord = 0;
    size_t FirstLine = 0;
    size_t LineCount = 1;
};

struct TSection {
    bool CurrentUser = false; // false: another root, kept but never addressed
    TStringList Path;         // names below HKEY_CURRENT_USER, as written
    TFoldedPath Folded;
    size_t HeaderLine = 0;
    size_t ContentEnd = 0; // one past the header or the last value line
    std::vector<TValue> Values;
};

// A registry file as lines, with an index of its keys and values. Changes edit the lines and
// index them again, so unchanged lines always keep their exact text.
class TRegDocument {
public:
    // An empty registry; the file does not exist yet.
    explicit TRegDocument(std::string AFileName = {}) : FFileName(std::move(AFileName)) {}
    TRegDocument(std::string_view ABytes, const std::string& AFileName);

    std::string Serialize() const;

    bool KeyExists(const TFoldedPath& APath) const;
    const TSection* FindSection(const TFoldedPath& APath) const;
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
    void ParseValue(size_t& ALine, TSection& ASection);
    std::string ParseQuoted(std::string_view AText, size_t& APos, size_t ALine) const;
    void InsertLines(size_t AAt, const TStringList& ATexts);
    size_t NewSectionPosition(const TFoldedPath& APath) const;
    std::string SpelledName(const TFoldedPath& APrefix, const std::string& AGiven) const;
    TStringList ValueLines(const std::string& AName, TValueKind AKind, const std::string& AText,
                           uint32_t ADWord) const;

    std::string FFileName;
    std::vector<TLine> FLines;
    TFileEncoding FEncoding = TFileEncoding::UTF16LE;
    std::string FEol = "\r\n";
    std::vector<TSection> FSections;
    std::map<TFoldedPath, size_t> FSectionByPath; // keys of HKEY_CURRENT_USER only
};

TRegDocument::TRegDocument(std::string_view ABytes, const std::string& AFileName)
    : FFileName(AFileName) {
    Decode(ABytes);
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
        std::u16string units;
        units.reserve(body.size() / 2);
        for (size_t i = 0; i + 1 < body.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(body[i]) |
                                                  static_cast<unsigned char>(body[i + 1]) << 8));
        // Only complete, correctly paired code units round-trip unchanged.
        size_t line = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            char16_t u = units[i];
            if (u == u'\n')
                ++line;
            else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                     units[i + 1] <= 0xDFFF)
                ++i;
            else if (u >= 0xD800 && u <= 0xDFFF)
                Fail(line, "the text is not valid UTF-16LE");
        }
        if (body.size() % 2)
            Fail(line, "the text is not valid UTF-16LE (odd number of bytes)");
        text = Utf16ToUtf8(units);
    } else {
        FEncoding = HasUtf8Bom(ABytes) ? TFileEncoding::UTF8Bom : TFileEncoding::UTF8;
        text = ABytes.substr(FEncoding == TFileEncoding::UTF8Bom ? Utf8Bom.size() : 0);
        size_t line = 0;
        for (size_t start = 0; start < text.size(); ++line) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (!IsValidUtf8(std::string_view(text).substr(start, end - start)))
                Fail(line, "the text is neither UTF-16LE with a byte order mark nor UTF-8");
            start = end + 1;
        }
    }

    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        TLine line;
        if (end == std::string::npos) {
            line.Text = text.substr(start);
            start = text.size();
        } else {
            bool crlf = end > start && text[end - 1] == '\r';
            line.Text = text.substr(start, end - start - (crlf ? 1 : 0));
            line.Eol = crlf ? "\r\n" : "\n";
            start = end + 1;
        }
        FLines.push_back(std::move(line));
    }
    if (!FLines.empty() && !FLines.front().Eol.empty())
        FEol = FLines.front().Eol;
}

std::string TRegDocument::Serialize() const {
    std::string text;
    for (const auto& line : FLines)
        text += line.Text + line.Eol;
    switch (FEncoding) {
    case TFileEncoding::UTF8:
        return text;
    case TFileEncoding::UTF8Bom:
        return std::string(Utf8Bom) + text;
    case TFileEncoding::UTF16LE:
        break;
    }
    std::string bytes(Utf16LEBom);
    for (char16_t u : Utf8ToUtf16(text)) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

std::string TRegDocument::ParseQuoted(std::string_view AText, size_t& APos, size_t ALine) const {
    // APos is at the opening quote; it ends after the closing one.
    std::string out;
    for (size_t i = APos + 1; i < AText.size(); ++i) {
        char c = AText[i];
        if (c == '"') {
            APos = i + 1;
            return out;
        }
        if (c == '\\' && i + 1 < AText.size() && (AText[i + 1] == '\\' || AText[i + 1] == '"'))
            c = AText[++i];
        out += c;
    }
    Fail(ALine, "unterminated string");
}

void TRegDocument::ParseValue(size_t& ALine, TSection& ASection) {
    const size_t first = ALine;
    std::string_view text = FLines[ALine].Text;
    size_t pos = text.find_first_not_of(" \t");
    TValue value;
    value.FirstLine = first;
    if (text[pos] == '@')
        ++pos;
    else
        value.Name = ParseQuoted(text, pos, ALine);
    pos = std::min(text.find_first_not_of(" \t", pos), text.size());
    if (pos >= text.size() || text[pos] != '=')
        Fail(ALine, "'=' expected after the value name");
    std::string_view data = TrimLeft(text.substr(pos + 1));

    if (!data.empty() && data.front() == '"') {
        size_t end = 0;
        value.Text = ParseQuoted(data, end, ALine);
        if (!IsBlank(data.substr(end)))
            Fail(ALine, "unexpected text after the string");
        value.Kind = TValueKind::String;
    } else if (StartsWithNoCase(data, "dword:")) {
        std::string_view digits = TrimRight(data.substr(6));
        if (digits.empty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), IsHexDigit))
            Fail(ALine, "bad dword value (1 to 8 hex digits expected)");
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
                Fail(ALine, "bad value type");
            type = 0;
            for (size_t i = p + 1; i < close; ++i)
                type = type << 4 | static_cast<unsigned>(HexValue(data[i]));
            p = close + 1;
        }
        if (p >= data.size() || data[p] != ':')
            Fail(ALine, "bad value type");
        std::string bytesText(TrimRight(data.substr(p + 1)));
        while (!bytesText.empty() && bytesText.back() == '\\') {
            bytesText.pop_back();
            if (++ALine >= FLines.size())
                Fail(first, "the value goes on past the end of the file");
            bytesText += TrimRight(FLines[ALine].Text);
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
                    Fail(first, "bad hex data");
                int byte = 0;
                for (char c : token)
                    byte = byte << 4 | HexValue(c);
                bytes += static_cast<char>(byte);
                if (comma >= bytesText.size())
                    break;
                start = comma + 1;
            }
        }
        if (type == 1 && bytes.size() % 2 == 0) { // REG_SZ in hex form: UTF-16LE text
            std::u16string units;
            for (size_t i = 0; i < bytes.size(); i += 2)
                units.push_back(
                    static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
            while (!units.empty() && units.back() == 0)
                units.pop_back();
            value.Text = Utf16ToUtf8(units);
            value.Kind = TValueKind::String;
        } else if (type == 4 && bytes.size() == 4) { // REG_DWORD in hex form
            for (size_t i = 4; i-- > 0;)
                value.DWord = value.DWord << 8 | static_cast<unsigned char>(bytes[i]);
            value.Kind = TValueKind::DWord;
        }
    } else {
        Fail(ALine, "bad value data");
    }

    value.LineCount = ALine - first + 1;
    if (ASection.CurrentUser) {
        value.Folded = Fold(value.Name);
        for (const auto& other : ASection.Values)
            if (other.Folded == value.Folded)
                Fail(first, "the value " + Quote(value.Name) + " appears twice in the key");
    }
    ASection.Values.push_back(std::move(value));
    ASection.ContentEnd = ALine + 1;
}

void TRegDocument::Index() {
    FSections.clear();
    FSectionByPath.clear();
    if (FLines.empty())
        return; // an empty file is an empty registry
    std::string_view header = TrimRight(FLines[0].Text);
    if (header != HeaderV5 && header != HeaderV4)
        Fail(0, "\"" + std::string(HeaderV5) + "\" or \"" + std::string(HeaderV4) + "\" expected");

    for (size_t i = 1; i < FLines.size(); ++i) {
        std::string_view text = TrimLeft(FLines[i].Text);
        if (text.empty() || text.front() == ';')
            continue;
        if (text.front() == '[') {
            text = TrimRight(text);
            if (text.size() < 3 || text.back() != ']' || text[1] == '-')
                Fail(i, "bad key line");
            std::string inner(text.substr(1, text.size() - 2));
            TSection section;
            section.HeaderLine = i;
            section.ContentEnd = i + 1;
            size_t sep = inner.find('\\');
            std::string root = inner.substr(0, sep);
            section.CurrentUser =
                root.size() == CurrentUserRoot.size() && StartsWithNoCase(root, CurrentUserRoot);
            if (section.CurrentUser) {
                while (sep != std::string::npos) {
                    size_t next = inner.find('\\', sep + 1);
                    std::string name = inner.substr(
                        sep + 1, next == std::string::npos ? std::string::npos : next - sep - 1);
                    if (name.empty())
                        Fail(i, "bad key name");
                    section.Path.push_back(std::move(name));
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
            ParseValue(i, FSections.back());
            continue;
        }
        Fail(i, "bad line");
    }
}

bool TRegDocument::KeyExists(const TFoldedPath& APath) const {
    if (APath.empty())
        return true;
    auto it = FSectionByPath.lower_bound(APath);
    return it != FSectionByPath.end() && StartsWithPath(it->first, APath);
}

const TSection* TRegDocument::FindSection(const TFoldedPath& APath) const {
    auto it = FSectionByPath.find(APath);
    return it == FSectionByPath.end() ? nullptr : &FSections[it->second];
}

TStringList TRegDocument::SubkeyNames(const TFoldedPath& APath) const {
    std::map<std::u16string, std::string> names; // sorted the way Windows enumerates
    for (const auto& section : FSections)
        if (section.CurrentUser && section.Path.size() > APath.size() &&
            StartsWithPath(section.Folded, APath))
            names.emplace(section.Folded[APath.size()], section.Path[APath.size()]);
    TStringList out;
    for (auto& entry : names)
        out.push_back(std::move(entry.second));
    return out;
}

void TRegDocument::InsertLines(size_t AAt, const TStringList& ATexts) {
    if (AAt > 0 && FLines[AAt - 1].Eol.empty())
        FLines[AAt - 1].Eol = FEol;
    std::vector<TLine> lines;
    for (const auto& text : ATexts)
        lines.push_back({text, FEol});
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(AAt), lines.begin(), lines.end());
}

size_t TRegDocument::NewSectionPosition(const TFoldedPath& APath) const {
    // After the last key that sorts before the new one: a file in `reg export` order (each key
    // followed by its subtree, siblings sorted) stays in that order.
    const TSection* before = nullptr;
    const TSection* firstKey = nullptr;
    for (const auto& section : FSections) {
        if (!section.CurrentUser)
            continue;
        if (!firstKey)
            firstKey = &section;
        if (section.Folded < APath)
            before = &section;
    }
    size_t pos;
    if (before) {
        pos = before->ContentEnd;
        while (pos < FLines.size() && IsBlank(FLines[pos].Text))
            ++pos;
    } else if (firstKey) {
        // Comment lines just above a key belong to it.
        pos = firstKey->HeaderLine;
        while (pos > 1 && TrimLeft(FLines[pos - 1].Text).starts_with(";"))
            --pos;
    } else {
        pos = FLines.size();
    }
    return pos;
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
    if (FLines.empty())
        InsertLines(0, {std::string(HeaderV5), ""});
    TFoldedPath folded = FoldPath(APath);
    TFoldedPath prefix;
    std::string header(CurrentUserRoot);
    for (size_t depth = 0; depth <= APath.size(); ++depth) {
        if (depth > 0) {
            prefix.push_back(folded[depth - 1]);
            header += "\\" + SpelledName(prefix, APath[depth - 1]);
        }
        bool missing = depth > 0 && !KeyExists(prefix);
        bool needOwn = depth == APath.size() && AOwnSection && !FindSection(prefix);
        if (!missing && !needOwn)
            continue;
        size_t pos = NewSectionPosition(prefix);
        TStringList lines;
        if (pos > 0 && !IsBlank(FLines[pos - 1].Text))
            lines.push_back("");
        lines.push_back("[" + header + "]");
        lines.push_back("");
        InsertLines(pos, lines);
        Index();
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
    std::u16string folded = Fold(AName);
    if (const TSection* existing = FindSection(FoldPath(APath)))
        for (const auto& value : existing->Values)
            if (value.Folded == folded && value.Kind == AKind &&
                (AKind == TValueKind::DWord ? value.DWord == ADWord : value.Text == AText))
                return false;
    const TSection* section = CreateKey(APath, true);
    if (!section)
        throw ERegistryError("Cannot create the key of " + QuotedStr(AName));
    for (const auto& value : section->Values) {
        if (value.Folded != folded)
            continue;
        // In place, under the name's first spelling; the last line keeps its line break.
        size_t first = value.FirstLine;
        std::string lastEol = FLines[first + value.LineCount - 1].Eol;
        FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(first),
                     FLines.begin() + static_cast<std::ptrdiff_t>(first + value.LineCount));
        TStringList texts = ValueLines(value.Name, AKind, AText, ADWord);
        InsertLines(first, texts);
        FLines[first + texts.size() - 1].Eol = lastEol;
        Index();
        return true;
    }
    InsertLines(section->ContentEnd, ValueLines(AName, AKind, AText, ADWord));
    Index();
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

private:
    // Forgets the changes of the update: the next read takes the file as it is.
    void Drop() {
        FValid = false;
        FModified = false;
        FChangedKeys.clear();
    }
    void Write();

    std::string FFileName;
    std::optional<std::string> FLoaded; // the bytes FDocument was read from; none: no file
    bool FValid = false;                // FDocument and FLoaded hold what was read or written
    TRegDocument FDocument;
    int FDepth = 0;       // nesting of updates
    bool FHeld = false;   // the update took its document and keeps it to its end
    bool FModified = false;
    TStringList FChangedKeys; // as "\Software\...", in the order first changed
};

class TRegFileKey : public IRegistryKey {
public:
    TRegFileKey(std::shared_ptr<TRegFileHive> AHive, TStringList APath)
        : FHive(std::move(AHive)), FPath(std::move(APath)), FFolded(FoldPath(FPath)) {}

    TStringList GetKeyNames() override { return FHive->Current().SubkeyNames(FFolded); }

    TStringList GetValueNames() override {
        TStringList names;
        if (const TSection* section = FHive->Current().FindSection(FFolded))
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
        if (value->Kind != TValueKind::String)
            InvalidType(AName);
        return value->Text;
    }

    void WriteInteger(const std::string& AName, int32_t AValue) override {
        FHive->Change(FPath, [&](TRegDocument& ADoc) {
            return ADoc.SetValue(FPath, AName, TValueKind::DWord, {},
                                 static_cast<uint32_t>(AValue));
        });
    }

    void WriteString(const std::string& AName, const std::string& AValue) override {
        FHive->Change(FPath, [&](TRegDocument& ADoc) {
            return ADoc.SetValue(FPath, AName, TValueKind::String, AValue, 0);
        });
    }

private:
    const TValue* Find(const std::string& AName) {
        const TSection* section = FHive->Current().FindSection(FFolded);
        if (!section)
            return nullptr;
        std::u16string folded = Fold(AName);
        for (const auto& value : section->Values)
            if (value.Folded == folded)
                return &value;
        return nullptr;
    }

    std::shared_ptr<TRegFileHive> FHive;
    TStringList FPath;
    TFoldedPath FFolded;
};

const TRegDocument& TRegFileHive::Current() {
    if (FHeld)
        return FDocument;
    // Read again whenever the file changed, so that no accessor writes over another's change.
    if (FileExists(FFileName)) {
        std::string bytes = ReadFileBytes(FFileName);
        if (!FValid || !FLoaded || *FLoaded != bytes) {
            FValid = false;
            ++GParses;
            FDocument = TRegDocument(bytes, FFileName);
            FLoaded = std::move(bytes);
        }
    } else if (!FValid || FLoaded) {
        FDocument = TRegDocument(FFileName);
        FLoaded.reset();
    }
    FValid = true;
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

void TRegFileHive::Write() {
    std::string bytes = FDocument.Serialize();
    try {
        if (!FLoaded || *FLoaded != bytes) {
            if (!FLoaded) // a new file: its folder may be missing too
                ForceDirectories(ExtractFileDir(FFileName));
            StoreWriter()(FFileName, bytes);
            ++GWrites;
        }
    } catch (const std::exception& e) {
        std::string keys = QuotedStr(FChangedKeys.front());
        if (FChangedKeys.size() > 1)
            keys += " and " + std::to_string(FChangedKeys.size() - 1) + " more";
        Drop();
        throw ERegistryError("Cannot write the registry store " + QuotedStr(FFileName) +
                             ", the key " + keys + " is not changed: " + e.what());
    }
    FLoaded = std::move(bytes);
    FModified = false;
    FChangedKeys.clear();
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
