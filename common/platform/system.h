#pragma once

#include <string>
#include <vector>

namespace velto {

// Name of the system's default language in the system's own wording, e.g. "中文(简体，中国)".
// On POSIX it comes from the locale (LC_ALL, LC_MESSAGES, LANG).
std::string GetWindowsLanguage();

// Maps a POSIX locale name ("zh_CN.UTF-8") to the Windows display name of its language.
std::string WindowsLanguageNameOfLocale(const std::string& ALocale);

// Hands a line to the debugger. On POSIX it goes to standard error, and only when the
// environment variable VELTOSDK_DEBUG is set to something other than empty.
void SendToDebugger(const std::string& AText);

// Full path of the running program.
std::string GetExecutableFileName();

// The program's arguments (argv[0] first) as UTF-8. On Windows argv holds them in the ANSI code
// page, which cannot hold every file name: they are taken from the wide command line instead.
// Elsewhere they are argv as given.
std::vector<std::string> CommandLineArgumentsUtf8(int argc, char** argv);

} // namespace velto
