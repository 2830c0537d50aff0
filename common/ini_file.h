#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"

namespace velto {

// A damaged INI file (the message names the file and the line), or a write that would damage
// one (the message names the file, the section and the key).
class EIniFileError : public EVeltoError {
public:
    explicit EIniFileError(const std::string& AMessage) : EVeltoError("EIniFileError", AMessage) {}
};

// An INI file read and written the way the Windows profile functions (GetPrivateProfileString,
// WritePrivateProfileString) do it, so that files written by the tool on Windows open here and
// the other way round.
//
// The file is read once, edited in memory and written back by UpdateFile in one atomic
// replace. Lines that are not touched keep their bytes; comments and blank lines are kept.
//
// - The keys before the first section header form the unnamed section, addressed as "".
// - Section and key names match without regard to (ASCII) case and keep the spelling they were
//   first written with. When a section or a key appears twice, the first one counts.
// - Values are read as Windows returns them: trimmed of spaces and tabs, one pair of enclosing
//   quotes (" or ') removed, cut to 2047 UTF-16 code units. They are written as they are.
// - Files are read as UTF-8 (with or without BOM), UTF-16LE with BOM, or else as ANSI, and
//   always written as UTF-8 without BOM with CR LF after every line.
class TIniFile {
public:
    // The longest value ReadString returns, in UTF-16 code units (the buffer Delphi passes to
    // GetPrivateProfileString holds 2048 including the terminating NUL).
    static constexpr size_t MaxValueLength = 2047;

    TIniFile() = default;
    // Loads the file; a file that does not exist is an empty INI.
    explicit TIniFile(const std::string& AFileName);

    // Replaces the content by the file's (empty when it does not exist). A damaged file raises
    // EIniFileError naming the file and the line, and leaves this object as it was.
    void Load(const std::string& AFileName);
    // As Load, from bytes; AFileName stands for them in messages and is where UpdateFile writes.
    void LoadFromBytes(std::string_view ABytes, const std::string& AFileName);

    const std::string& FileName() const { return FFileName; }

    // The UTF-8 text UpdateFile writes.
    std::string ToText() const;
    // Writes the content to FileName() atomically, unless the file already holds exactly these
    // bytes, or does not exist and there is nothing to write. True when the file was written.
    bool UpdateFile() const;

    std::string ReadString(std::string_view ASection, std::string_view AKey,
                           std::string_view ADefault) const;
    // Replaces the value of an existing key on its own line, or adds the key at the end of the
    // section, or adds the section at the end of the file. Names or a value that would break
    // the file (a line break or NUL anywhere, '=' in a key, ']' in a section name, an empty key)
    // raise EIniFileError.
    void WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue);

    // Delphi's StrToIntDef rules: leading spaces, optional sign, decimal or hex ("$" or "0x",
    // up to 32 bits); anything else, or a decimal outside the Integer range, gives the default.
    int ReadInteger(std::string_view ASection, std::string_view AKey, int ADefault) const;
    void WriteInteger(std::string_view ASection, std::string_view AKey, int AValue);
    // An integer value: 0 is false, any other true; anything else gives the default.
    bool ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const;
    // Written as "1" or "0".
    void WriteBool(std::string_view ASection, std::string_view AKey, bool AValue);

    // True when the section holds at least one key.
    bool SectionExists(std::string_view ASection) const;
    bool ValueExists(std::string_view ASection, std::string_view AKey) const;
    // Key names of the section in file order, each once, in their spelling in the file.
    std::vector<std::string> ReadSection(std::string_view ASection) const;
    // Section names in file order, each once; the unnamed section ("") only when it has keys.
    std::vector<std::string> ReadSections() const;
    // Keys of the section with their values as ReadString gives them.
    std::vector<std::pair<std::string, std::string>>
    ReadSectionValues(std::string_view ASection) const;

    // Removes every occurrence of the section with its lines up to the next header. For the
    // unnamed section, only its keys go; comments at the head of the file stay.
    void EraseSection(std::string_view ASection);
    // Removes the key (every line of it in the section, so that no duplicate surfaces).
    void DeleteKey(std::string_view ASection, std::string_view AKey);

private:
    struct TLine {
        std::string Text; // the line as in the file, without line break
        bool IsKey = false;
        std::string KeyLower; // trimmed key name in lower case, for key lines
    };
    struct TSection {
        bool HasHeader = false; // false only for the unnamed section at the head of the file
        std::string Header;     // the header line as in the file
        std::string Name;       // as written in the header, trimmed
        std::string NameLower;
        std::vector<TLine> Lines; // the lines after the header, up to the next one
        std::unordered_map<std::string, size_t> KeyIndex; // first line of each key
        void Reindex();
    };

    const TSection* FindSection(std::string_view ASection) const;
    const TLine* FindKey(std::string_view ASection, std::string_view AKey) const;
    void ReindexSections();
    [[noreturn]] void FailWrite(std::string_view ASection, std::string_view AKey,
                                const std::string& AWhat) const;

    std::string FFileName;
    // The unnamed section first, always there (possibly empty), then one per header.
    std::vector<TSection> FSections = std::vector<TSection>(1);
    std::unordered_map<std::string, size_t> FSectionIndex = {{"", 0}}; // first occurrence
};

} // namespace velto
