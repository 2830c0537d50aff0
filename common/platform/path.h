#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velto {

// Path text. Paths kept in configurations and project files are Windows text ("sdk\pay\res\"),
// so these helpers follow the Windows rules as pure string functions and give the same result
// on every system: '\' and '/' both separate, ':' ends a drive.

#ifdef _WIN32
constexpr char PathDelim = '\\';
#else
constexpr char PathDelim = '/';
#endif

bool IsPathDelimiter(char c);

// Everything up to and including the last '\', '/' or ':' ("C:\p\a.txt" -> "C:\p\").
std::string ExtractFilePath(std::string_view APath);
// ExtractFilePath without its trailing delimiter, unless that would leave a bare drive or root
// ("C:\p\a" -> "C:\p", "C:\a" -> "C:\").
std::string ExtractFileDir(std::string_view APath);
// The part after the last delimiter.
std::string ExtractFileName(std::string_view APath);
// The extension of the file name with its dot, or empty ("a.b\c" has none).
std::string ExtractFileExt(std::string_view APath);

// Appends the native delimiter unless the path already ends in a delimiter; an empty path
// becomes the delimiter alone, as the IDE's own helper does.
std::string IncludeTrailingPathDelimiter(std::string_view APath);
// Appends '\' (for paths that go into a project file or configuration).
std::string IncludeTrailingBackslash(std::string_view APath);
std::string ExcludeTrailingPathDelimiter(std::string_view APath);

// True for "X:\...", "X:/...", "\\server\..." and, on POSIX, anything starting with '/'.
bool IsAbsolutePath(std::string_view APath);

// The one place a path becomes a native one for the file system: on POSIX every '\' turns into
// '/'; on Windows the UTF-8 text becomes a wide path. Every file-system call goes through it.
std::filesystem::path ToNativePath(std::string_view APath);
// A native path back to UTF-8 text.
std::string FromNativePath(const std::filesystem::path& APath);

} // namespace velto
