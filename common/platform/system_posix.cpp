/*
 * Supplies the POSIX side of the system queries: the language from locale variables, debugger
 * lines on standard error, the executable path from /proc/self/exe, and argv unchanged.
 */
#include "common/platform/system.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace velto {

std::string GetWindowsLanguage() {
    // The first set, non-empty variable decides. With none set, the empty locale maps to the
    // English default.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return WindowsLanguageNameOfLocale(v);
    }
    return WindowsLanguageNameOfLocale("");
}

void SendToDebugger(const std::string& AText) {
    const char* flag = std::getenv("VELTOSDK_DEBUG");
    if (!flag || !*flag)
        return;
    std::fprintf(stderr, "%s\n", AText.c_str());
    std::fflush(stderr);
}

std::string GetExecutableFileName() {
    char buf[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the count it returns.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::vector<std::string> CommandLineArgumentsUtf8(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace velto
