/*
 * Supplies the Windows side of the system queries through the Win32 API and turns each wide result
 * into UTF-8.
 */
#include "common/platform/system.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/platform/encoding.h"

namespace velto {

namespace {

std::string Narrow(const wchar_t* AText) {
    std::wstring w(AText);
    return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

} // namespace

std::string GetWindowsLanguage() {
    wchar_t buf[50] = {};
    // buf starts zeroed, so a failed call yields an empty name.
    VerLanguageNameW(GetSystemDefaultLangID(), buf, 50);
    return Narrow(buf);
}

void SendToDebugger(const std::string& AText) {
    std::u16string u = Utf8ToUtf16(AText);
    std::wstring w(u.begin(), u.end());
    OutputDebugStringW(w.c_str());
}

std::string GetExecutableFileName() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        // When the path does not fit, the count equals the buffer size. The buffer then doubles
        // and the call is repeated, for example from 260 to 520 characters.
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size()) {
            buf.resize(n);
            return Narrow(buf.c_str());
        }
        buf.resize(buf.size() * 2);
    }
}

std::vector<std::string> CommandLineArgumentsUtf8(int argc, char** argv) {
    int count = 0;
    // argc and argv are used only when this fails; otherwise the count comes from the wide command
    // line itself.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) // out of memory: the ANSI arguments are better than none
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Narrow(wide[i]));
    // The array from CommandLineToArgvW is one block, released with LocalFree.
    LocalFree(wide);
    return arguments;
}

} // namespace velto
