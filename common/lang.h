#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/string_list.h"

namespace velto {

// The two languages of every text the user sees, plus a third slot nothing selects.
enum TLangKind : uint8_t { lkZH = 0, lkEN = 1, lkTag = 2 };

// Texts indexed by language (Chinese, English, third slot); the window's captions.
using TLangKindStringArray = std::array<std::string_view, 3>;

// The current language. Chosen from the system language when the program starts; the window's
// language switch changes it.
extern TLangKind LangKind;

// The language a program starts in for a system language name: Chinese only for exactly
// "中文(简体，中国)", English for everything else, other Chinese variants included.
TLangKind StartLangKind(std::string_view AWindowsLanguage);

// The text of the current language from a bilingual pair (Chinese first, English second); a
// list too short for the language gives its first text, an empty list an empty text.
std::string GetLangString(std::initializer_list<std::string_view> ALangStrings);
std::string GetLangString(const std::vector<std::string>& ALangStrings);

// A small language resource table: the untranslated texts and, per language, their
// translations. Kept for its stream format; neither program loads one.
class TLang {
public:
    TLang();
    ~TLang();
    TLang(const TLang&) = delete;
    TLang& operator=(const TLang&) = delete;

    // Adds an empty list for the language unless one of that name (case ignored) exists.
    void AddLang(const std::string& AName);
    // The list of the first language of that name (case ignored), or null.
    TStringList* GetLangStr(const std::string& AName);
    TStringList* LangStr(const std::string& AName) { return GetLangStr(AName); }
    void SetLang(const std::string& AValue) { FLang = AValue; }
    const std::string& Lang() const { return FLang; }

    TStringList& Original() { return FOriginal; }
    // Entries in order: language name and its list.
    const std::vector<std::pair<std::string, std::unique_ptr<TStringList>>>& Resources() const {
        return FResources;
    }

    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool AValue) { FAutoSelect = AValue; }
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& AValue) { FFileName = AValue; }
    bool StoreInForm() const { return FStoreInForm; }
    void SetStoreInForm(bool AValue) { FStoreInForm = AValue; }

    // Reads a table and adds its languages after those already held. A stream that ends early
    // or carries a negative or oversized length is read up to where it holds together.
    void ReadResources(std::istream& AStream);
    void WriteResources(std::ostream& AStream) const;
    // A missing file is ignored.
    void LoadFromFile(const std::string& AFileName);
    // Creates or replaces the file.
    void SaveToFile(const std::string& AFileName) const;

private:
    std::string FLang;
    std::vector<std::pair<std::string, std::unique_ptr<TStringList>>> FResources;
    TStringList FOriginal;
    bool FAutoSelect = true;
    std::string FFileName;
    bool FStoreInForm = true;
};

} // namespace velto
