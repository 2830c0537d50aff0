#pragma once

#include <string>
#include <string_view>

namespace velto {

// File-system access of the engine. Paths are UTF-8 text in Windows or native form; every call
// maps them with ToNativePath. Failures raise EFileError with a message that names the file.

bool FileExists(const std::string& APath);
bool DirectoryExists(const std::string& APath);

// Creates the directory and every missing parent; an existing one is fine.
void ForceDirectories(const std::string& APath);

// The whole file as bytes.
std::string ReadFileBytes(const std::string& APath);

// Replaces the file's content atomically: the bytes go to a temporary file in the same folder,
// which is flushed and renamed over the old file, so a crash or a full disk never leaves a
// half-written file. An existing file keeps its permissions. The folder must exist.
void WriteFileAtomic(const std::string& APath, std::string_view ABytes);

// WriteFileAtomic unless the file already holds exactly these bytes; true when it wrote.
bool WriteFileIfChanged(const std::string& APath, std::string_view ABytes);

// Removes a file; a missing file is not an error. True when a file was removed.
bool DeleteFileIfExists(const std::string& APath);

} // namespace velto
