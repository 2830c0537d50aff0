#pragma once

#include <string>

#include "common/platform/encoding.h"

namespace velto {

// Writes the text in the encoding, without a byte-order mark, creating missing folders. The
// file is replaced atomically. Returns true; failures raise EFileError.
bool SaveStringToFile(const std::string& AString, const std::string& AFilePath,
                      TTextEncoding AEncoding);

// The file's text decoded with the encoding; empty text when the file does not exist.
std::string GetStringFromFile(const std::string& AFilePath, TTextEncoding AEncoding);

// Tolerance of BiggerDouble.
constexpr double Precision = 0.001;

// True when A exceeds B by more than Precision.
bool BiggerDouble(double A, double B);

} // namespace velto
