#pragma once

#include <string>
#include <string_view>

#include "common/string_list.h"

namespace velto {

// Case: ASCII letters only, as the IDE compares names. Every other byte is left alone, so a
// UTF-8 character is never split or changed.
std::string AsciiLowerCase(std::string_view AText);
bool SameTextAscii(std::string_view A, std::string_view B);
bool StartsWithTextAscii(std::string_view AText, std::string_view APrefix);

// Trimming. Trim drops spaces and control characters (every byte up to ' ') at both ends, as
// the IDE's Trim does; TrimBlanks drops only spaces and tabs, the blanks an INI line may carry
// around its names and values.
std::string Trim(std::string_view AText);
std::string_view TrimBlanks(std::string_view AText);
std::string_view TrimLeftBlanks(std::string_view AText);
std::string_view TrimRightBlanks(std::string_view AText);
// Nothing but spaces and tabs, or nothing at all.
bool IsBlank(std::string_view AText);

// Every occurrence of AFrom replaced by ATo, left to right; an empty AFrom changes nothing.
std::string StringReplaceAll(const std::string& AText, const std::string& AFrom,
                             const std::string& ATo);

// Lines: split at CR LF, LF or CR, a final line break adding no empty line; joined with each
// line followed by CR LF.
TStringList SplitLines(std::string_view AText);
std::string JoinLinesCRLF(const TStringList& ALines);

// Comma text, as the IDE's TStringList.CommaText reads and writes it.
// Split: items end at ',' or at a blank (any byte up to ' '), blanks around them are dropped,
// a double-quoted item keeps its blanks and commas with "" standing for one quote, a comma that
// ends the text opens one more empty item, and nothing after a NUL is read.
TStringList SplitCommaText(std::string_view AText);
// Join: items joined by ','; an item holding a blank or control character, a comma or a quote
// goes in double quotes with its quotes doubled. A list of one empty item gives "".
std::string StringListCommaText(const TStringList& AList);

} // namespace velto
