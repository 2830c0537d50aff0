#include "common/ini_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/strings.h"

namespace velto {

namespace {

// The key name of a key line, trimmed, in its spelling in the file.
std::string_view KeyOf(std::string_view ALine) {
    return TrimBlanks(ALine.substr(0, ALine.find('=')));
}

// The value text of a key line as it stands: trimmed, quotes still on.
std::string_view RawValueOf(std::string_view ALine) {
    return TrimBlanks(ALine.substr(ALine.find('=') + 1));
}

// Cuts UTF-8 text to at most AMax UTF-16 code units without splitting a character; a character
// outside the basic plane needs two units and is dropped whole when only one is left.
std::string_view CutToUtf16Units(std::string_view AText, size_t AMax) {
    size_t units = 0, i = 0;
    while (i < AText.size()) {
        const auto lead = static_cast<unsigned char>(AText[i]);
        size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        bytes = std::min(bytes, AText.size() - i);
        const size_t need = bytes == 4 ? 2 : 1;
        if (units + need > AMax)
            break;
        units += need;
        i += bytes;
    }
    return AText.substr(0, i);
}

// 1-based line of the byte at APos, counting CR LF, LF and CR as SplitLines does.
size_t LineAt(std::string_view AText, size_t APos) {
    size_t line = 1;
    for (size_t i = 0; i < APos && i < AText.size(); ++i)
        if (AText[i] == '\n' ||
            (AText[i] == '\r' && (i + 1 >= AText.size() || AText[i + 1] != '\n')))
            ++line;
    return line;
}

[[noreturn]] void FailLine(const std::string& AFileName, size_t ALine, const std::string& AWhat) {
    throw EIniFileError("'" + AFileName + "' line " + std::to_string(ALine) + ": " + AWhat);
}

// The file's text as UTF-8. Damage that would make the content ambiguous is refused rather
// than read around, so that a damaged configuration is never silently rewritten with less.
std::string DecodeIniBytes(std::string_view ABytes, const std::string& AFileName) {
    if (HasUtf16LEBom(ABytes)) {
        const auto body = ABytes.substr(Utf16LEBom.size());
        if (body.size() % 2 != 0) {
            const auto text = DecodeText(body.substr(0, body.size() - 1), TTextEncoding::UTF16LE);
            FailLine(AFileName, LineAt(text, text.size()),
                     "UTF-16 text with an odd number of bytes");
        }
        auto text = DecodeText(body, TTextEncoding::UTF16LE);
        if (const auto nul = text.find('\0'); nul != std::string::npos)
            FailLine(AFileName, LineAt(text, nul), "NUL character");
        return text;
    }
    // The line breaks of every encoding read here are the ASCII bytes, so the line of a NUL can
    // be counted before decoding.
    if (const auto nul = ABytes.find('\0'); nul != std::string_view::npos)
        FailLine(AFileName, LineAt(ABytes, nul), "NUL byte (UTF-16 text without byte-order mark?)");
    if (HasUtf8Bom(ABytes))
        return DecodeText(ABytes, TTextEncoding::UTF8);
    if (IsValidUtf8(ABytes))
        return std::string(ABytes);
    return DecodeText(ABytes, TTextEncoding::ANSI);
}

// Delphi's StrToIntDef: leading spaces, optional sign, then decimal digits or hex after "$" or
// "0x". Hex takes the full 32 bits ("$FFFFFFFF" is -1), decimal must fit an Integer.
std::optional<int> ParseDelphiInteger(std::string_view AText) {
    size_t i = 0;
    while (i < AText.size() && AText[i] == ' ')
        ++i;
    bool negative = false;
    if (i < AText.size() && (AText[i] == '+' || AText[i] == '-'))
        negative = AText[i++] == '-';
    bool hex = false;
    if (i < AText.size() && AText[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < AText.size() && AText[i] == '0' &&
               (AText[i + 1] == 'x' || AText[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == AText.size())
        return std::nullopt;
    const uint64_t limit = hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
    uint64_t value = 0;
    for (; i < AText.size(); ++i) {
        const char c = AText[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        if (value > limit)
            return std::nullopt;
    }
    auto bits = static_cast<uint32_t>(value);
    if (negative)
        bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

bool HasAny(std::string_view AText, std::string_view AChars) {
    return AText.find_first_of(AChars) != std::string_view::npos;
}

const std::string_view LineBreakOrNul("\r\n\0", 3);

} // namespace

void TIniFile::TSection::Reindex() {
    KeyIndex.clear();
    for (size_t i = 0; i < Lines.size(); ++i)
        if (Lines[i].IsKey)
            KeyIndex.try_emplace(Lines[i].KeyLower, i);
}

TIniFile::TIniFile(const std::string& AFileName) {
    Load(AFileName);
}

void TIniFile::Load(const std::string& AFileName) {
    if (!FileExists(AFileName)) {
        TIniFile empty;
        empty.FFileName = AFileName;
        *this = std::move(empty);
        return;
    }
    LoadFromBytes(ReadFileBytes(AFileName), AFileName);
}

void TIniFile::LoadFromBytes(std::string_view ABytes, const std::string& AFileName) {
    // Parsed into a new object and moved in at the end, so that a damaged file changes nothing.
    // Whatever the file's encoding, UpdateFile writes UTF-8 without BOM: a file read as UTF-16,
    // with a BOM or as ANSI is converted on its first write.
    TIniFile parsed;
    parsed.FFileName = AFileName;
    const std::string text = DecodeIniBytes(ABytes, AFileName);
    // A file saved by several editors in turn can carry a BOM from each: none of them is part
    // of the first name, and none is written back.
    size_t boms = 0;
    while (std::string_view(text).substr(boms, Utf8Bom.size()) == Utf8Bom)
        boms += Utf8Bom.size();
    const auto lines = SplitLines(std::string_view(text).substr(boms));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const auto trimmed = TrimBlanks(line);
        if (trimmed.empty() || trimmed.front() == ';') {
            parsed.FSections.back().Lines.push_back({line, false, {}});
        } else if (trimmed.front() == '[') {
            const auto close = trimmed.find(']');
            if (close == std::string_view::npos)
                FailLine(AFileName, i + 1, "section header without closing ']'");
            TSection section;
            section.HasHeader = true;
            section.Header = line;
            section.Name = TrimBlanks(trimmed.substr(1, close - 1));
            section.NameLower = AsciiLowerCase(section.Name);
            parsed.FSections.push_back(std::move(section));
        } else if (line.find('=') != std::string::npos) {
            parsed.FSections.back().Lines.push_back({line, true, AsciiLowerCase(KeyOf(line))});
        } else {
            // Windows skips such a line; a configuration holding one has been damaged, and
            // dropping it on the next write would lose whatever it was meant to hold.
            FailLine(AFileName, i + 1,
                     "line without '=' that is neither a section header nor a comment");
        }
    }
    for (auto& section : parsed.FSections)
        section.Reindex();
    parsed.ReindexSections();
    *this = std::move(parsed);
}

void TIniFile::ReindexSections() {
    FSectionIndex.clear();
    FSectionIndex.emplace("", 0);
    for (size_t i = 1; i < FSections.size(); ++i)
        FSectionIndex.try_emplace(FSections[i].NameLower, i);
}

std::string TIniFile::ToText() const {
    std::string text;
    for (const auto& section : FSections) {
        if (section.HasHeader)
            text.append(section.Header).append("\r\n");
        for (const auto& line : section.Lines)
            text.append(line.Text).append("\r\n");
    }
    return text;
}

bool TIniFile::UpdateFile() const {
    if (FFileName.empty())
        throw EIniFileError("Cannot write an INI file that has no file name");
    const auto text = ToText();
    // Reading a missing file and writing nothing must not leave an empty file behind.
    if (text.empty() && !FileExists(FFileName))
        return false;
    return WriteFileIfChanged(FFileName, text);
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view ASection) const {
    const auto it = FSectionIndex.find(AsciiLowerCase(TrimBlanks(ASection)));
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

const TIniFile::TLine* TIniFile::FindKey(std::string_view ASection, std::string_view AKey) const {
    const TSection* section = FindSection(ASection);
    if (!section)
        return nullptr;
    const auto it = section->KeyIndex.find(AsciiLowerCase(TrimBlanks(AKey)));
    return it == section->KeyIndex.end() ? nullptr : &section->Lines[it->second];
}

std::string TIniFile::ReadString(std::string_view ASection, std::string_view AKey,
                                 std::string_view ADefault) const {
    const TLine* line = FindKey(ASection, AKey);
    if (!line)
        return std::string(ADefault);
    auto value = RawValueOf(line->Text);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(CutToUtf16Units(value, MaxValueLength));
}

void TIniFile::FailWrite(std::string_view ASection, std::string_view AKey,
                         const std::string& AWhat) const {
    throw EIniFileError("'" + FFileName + "': cannot write key '" + std::string(AKey) +
                        "' in section [" + std::string(ASection) + "]: " + AWhat);
}

void TIniFile::WriteString(std::string_view ASection, std::string_view AKey,
                           std::string_view AValue) {
    // Anything that would read back as another line, header, comment or key is refused: the
    // profile functions would write it and leave a damaged file.
    const auto sectionName = TrimBlanks(ASection);
    const auto key = TrimBlanks(AKey);
    if (HasAny(sectionName, LineBreakOrNul))
        FailWrite(ASection, AKey, "the section name contains a line break or NUL");
    if (HasAny(sectionName, "]"))
        FailWrite(ASection, AKey, "the section name contains ']'");
    if (key.empty())
        FailWrite(ASection, AKey, "the key name is empty");
    if (HasAny(key, LineBreakOrNul))
        FailWrite(ASection, AKey, "the key name contains a line break or NUL");
    if (HasAny(key, "="))
        FailWrite(ASection, AKey, "the key name contains '='");
    if (key.front() == '[' || key.front() == ';')
        FailWrite(ASection, AKey, "the key name starts with '[' or ';'");
    if (HasAny(AValue, LineBreakOrNul))
        FailWrite(ASection, AKey, "the value contains a line break or NUL");

    const auto keyLower = AsciiLowerCase(key);
    const auto sectionLower = AsciiLowerCase(sectionName);
    const auto found = FSectionIndex.find(sectionLower);
    if (found == FSectionIndex.end()) {
        // Windows puts the new header directly after the last line, with no blank line.
        TSection section;
        section.HasHeader = true;
        section.Header = "[" + std::string(sectionName) + "]";
        section.Name = sectionName;
        section.NameLower = sectionLower;
        section.Lines.push_back({std::string(key) + "=" + std::string(AValue), true, keyLower});
        section.Reindex();
        FSections.push_back(std::move(section));
        FSectionIndex.emplace(sectionLower, FSections.size() - 1);
        return;
    }

    TSection& section = FSections[found->second];
    if (const auto it = section.KeyIndex.find(keyLower); it != section.KeyIndex.end()) {
        TLine& line = section.Lines[it->second];
        // Writing back the value that stands there keeps the line's own spacing and quotes,
        // so saving an unchanged configuration changes no byte.
        if (RawValueOf(line.Text) == AValue)
            return;
        line.Text = std::string(KeyOf(line.Text)) + "=" + std::string(AValue);
        return;
    }

    // After the section's last key, so that blank lines and comments before the next header
    // stay there; the head of the section when it has no key yet. Every key stands before that
    // place, so no index entry moves.
    size_t pos = section.Lines.size();
    while (pos > 0 && !section.Lines[pos - 1].IsKey)
        --pos;
    section.Lines.insert(section.Lines.begin() + static_cast<ptrdiff_t>(pos),
                         {std::string(key) + "=" + std::string(AValue), true, keyLower});
    section.KeyIndex.emplace(keyLower, pos);
}

int TIniFile::ReadInteger(std::string_view ASection, std::string_view AKey, int ADefault) const {
    return ParseDelphiInteger(ReadString(ASection, AKey, {})).value_or(ADefault);
}

void TIniFile::WriteInteger(std::string_view ASection, std::string_view AKey, int AValue) {
    WriteString(ASection, AKey, std::to_string(AValue));
}

bool TIniFile::ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const {
    return ReadInteger(ASection, AKey, ADefault ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view ASection, std::string_view AKey, bool AValue) {
    WriteString(ASection, AKey, AValue ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view ASection) const {
    const TSection* section = FindSection(ASection);
    return section && !section->KeyIndex.empty();
}

bool TIniFile::ValueExists(std::string_view ASection, std::string_view AKey) const {
    return FindKey(ASection, AKey) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view ASection) const {
    std::vector<std::string> keys;
    if (const TSection* section = FindSection(ASection))
        for (size_t i = 0; i < section->Lines.size(); ++i) {
            const TLine& line = section->Lines[i];
            if (line.IsKey && section->KeyIndex.at(line.KeyLower) == i)
                keys.emplace_back(KeyOf(line.Text));
        }
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    if (!FSections.front().KeyIndex.empty())
        names.emplace_back();
    for (size_t i = 1; i < FSections.size(); ++i)
        if (FSectionIndex.at(FSections[i].NameLower) == i)
            names.push_back(FSections[i].Name);
    return names;
}

std::vector<std::pair<std::string, std::string>>
TIniFile::ReadSectionValues(std::string_view ASection) const {
    std::vector<std::pair<std::string, std::string>> values;
    for (auto& key : ReadSection(ASection)) {
        auto value = ReadString(ASection, key, {});
        values.emplace_back(std::move(key), std::move(value));
    }
    return values;
}

void TIniFile::EraseSection(std::string_view ASection) {
    const auto lower = AsciiLowerCase(TrimBlanks(ASection));
    if (lower.empty()) {
        auto& head = FSections.front();
        std::erase_if(head.Lines, [](const TLine& ALine) { return ALine.IsKey; });
        head.Reindex();
    }
    std::erase_if(FSections, [&](const TSection& ASectionItem) {
        return ASectionItem.HasHeader && ASectionItem.NameLower == lower;
    });
    ReindexSections();
}

void TIniFile::DeleteKey(std::string_view ASection, std::string_view AKey) {
    const auto found = FSectionIndex.find(AsciiLowerCase(TrimBlanks(ASection)));
    if (found == FSectionIndex.end())
        return;
    TSection& section = FSections[found->second];
    const auto lower = AsciiLowerCase(TrimBlanks(AKey));
    if (std::erase_if(section.Lines, [&](const TLine& ALine) {
            return ALine.IsKey && ALine.KeyLower == lower;
        }) > 0)
        section.Reindex();
}

} // namespace velto
