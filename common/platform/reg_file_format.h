#pragma once

// A registry file of the format `reg export` writes, parsed: its lines by key, with an index of
// keys and values, and the text encoded back. Internal to the file store (reg_file_hive.cpp);
// callers use registry.h.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/lang.h"

namespace velto::regfile {

// Names as Windows compares them: see Fold. Outermost key first.
using TFoldedPath = std::vector<std::u16string>;

// The form by which Windows compares a registry name: its upper-case one.
std::u16string Fold(std::string_view AName);
TFoldedPath FoldPath(const TStringList& APath);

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
    // The key's line first. A large file's keys are split into lines only when first needed
    // (TRegDocument::EnsureLines): until then LinesRead is false and both are empty.
    mutable std::vector<TLine> Lines;
    mutable size_t ContentEnd = 1; // in Lines: one past the key's line or the last value line
    mutable bool LinesRead = true;
    mutable std::unique_ptr<const std::string> LinesText; // what Lines point into then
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

// The bytes of a store in pieces, in file order: ranges of the bytes a document was parsed
// from and the text of changed keys encoded anew. It holds what its pieces point into, so it
// moves but is never copied.
struct TStoreBytes {
    std::vector<std::string_view> Pieces;
    std::shared_ptr<const std::string> Source; // where the unchanged ranges lie
    std::vector<std::string> Encoded;          // the changed parts

    TStoreBytes() = default;
    // The whole of ABytes as one piece.
    explicit TStoreBytes(std::shared_ptr<const std::string> ABytes)
        : Pieces{std::string_view(*ABytes)}, Source(std::move(ABytes)) {}
    TStoreBytes(const TStoreBytes&) = delete;
    TStoreBytes& operator=(const TStoreBytes&) = delete;
    TStoreBytes(TStoreBytes&&) = default;
    TStoreBytes& operator=(TStoreBytes&&) = default;

    size_t Size() const;
    std::string Joined() const;
    // Whether these are the bytes ABytes / AOther holds.
    bool Holds(std::string_view ABytes) const;
    bool operator==(const TStoreBytes& AOther) const;
};

// Compares bytes that come a block at a time with pieces, from their start on.
class TBytesCursor {
public:
    explicit TBytesCursor(std::span<const std::string_view> APieces) : FPieces(APieces) {}
    // Whether the next bytes of the pieces are ABytes; false also when they run out first.
    bool Next(std::string_view ABytes);
    // Whether every byte of the pieces was compared.
    bool AtEnd();

private:
    std::span<const std::string_view> FPieces;
    size_t FPiece = 0;
    size_t FOffset = 0; // into FPieces[FPiece]
};

// A registry file as lines, with an index of its keys and values. Changes edit the lines of
// their key and its index in place, so unchanged lines always keep their exact text and a
// change costs what its key costs, not what the file does.
class TRegDocument {
public:
    // An empty registry; the file does not exist yet.
    explicit TRegDocument(std::string AFileName = {}) : FFileName(std::move(AFileName)) {}
    // The document keeps ABytes: unchanged keys are written back from them. Without AQuick
    // every line is decoded and checked one by one, as the quick parse does when it meets
    // anything out of the ordinary (tests compare the two).
    TRegDocument(std::shared_ptr<const std::string> ABytes, const std::string& AFileName,
                 bool AQuick = true);
    // Lines point into FText and FOwnText, which a move carries along and a copy would not.
    TRegDocument(const TRegDocument&) = delete;
    TRegDocument& operator=(const TRegDocument&) = delete;
    TRegDocument(TRegDocument&&) = default;
    TRegDocument& operator=(TRegDocument&&) = default;

    // The file's bytes as the document holds them now.
    TStoreBytes SerializePieces() const;
    std::string Serialize() const;
    // Whether the quick parse read the file.
    bool Quick() const { return FQuick; }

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
    // The quick parse: false, with nothing kept, when the file holds anything out of the
    // ordinary (an error included); Decode and Index then parse it line by line.
    bool QuickIndex();
    template <bool AWide> bool QuickIndexOf(size_t ABom);
    void Decode(std::string_view ABytes);
    void Index();
    // A key's line, its blanks on the left trimmed, as a new section at the end.
    void AddSection(std::string_view AText, size_t ALine);
    // The text of the bytes [ABegin, AEnd) of FRaw.
    std::string DecodeRaw(size_t ABegin, size_t AEnd) const;
    static void SplitIntoLines(std::string_view AText, std::vector<TLine>& ALines);
    void EnsureLines(const TSection& ASection) const;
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
    bool FQuick = false;
    TFileEncoding FEncoding = TFileEncoding::UTF16LE;
    std::string_view FEol = "\r\n";
    std::vector<TSection> FSections;
    std::map<TFoldedPath, size_t> FSectionByPath; // keys of HKEY_CURRENT_USER only
    uint64_t FGeneration = NextGeneration();
    mutable std::map<TFoldedPath, TStringList> FSubkeys; // of FSubkeysGeneration
    mutable uint64_t FSubkeysGeneration = 0;

    static uint64_t NextGeneration();
};

} // namespace velto::regfile
