#pragma once

#include <string>

#include "common/platform/encoding.h"
#include "common/string_list.h"

namespace velto {

// Writes the text in the encoding, without a byte-order mark, creating missing folders. The
// file is replaced atomically. Returns true; failures raise EFileError.
bool SaveStringToFile(const std::string& AString, const std::string& AFilePath,
                      TTextEncoding AEncoding);

// The file's text decoded with the encoding; empty text when the file does not exist.
std::string GetStringFromFile(const std::string& AFilePath, TTextEncoding AEncoding);

// A text file as the IDE's templates are kept: UTF-8 (a BOM skipped), or, when the bytes are not
// UTF-8, the ANSI code page. Lines may end in CR LF, LF or CR. After a UTF-8 BOM, bytes that are
// not UTF-8 are kept as they are; without one, bytes the code page does not hold either raise
// EEncodingError naming the file and the offset.
TStringList ReadTextFileLines(const std::string& AFilePath);

// Writes the lines as UTF-8 with BOM, each line (the last too) ended by CR LF, atomically.
void WriteTextFileLinesUtf8Bom(const std::string& AFilePath, const TStringList& ALines);

// Tolerance of BiggerDouble.
constexpr double Precision = 0.001;

// True when A exceeds B by more than Precision.
bool BiggerDouble(double A, double B);

} // namespace velto
