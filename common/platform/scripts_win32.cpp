/*
 * Runs build scripts on Windows as the .bat files themselves. They start either from their quoted
 * path on a command line or through the shell's "open" verb in a maximized window.
 */
#include "common/platform/scripts.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#undef OutputDebugString
#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif

#include <filesystem>

#include "common/platform/path.h"
#include "common/platform/process.h"
#include "common/platform/system.h"

namespace velto {

bool ScriptsRunAsShTwins() {
    return false;
}

const char* ToolScriptSuffix() {
    return ".bat";
}

std::string ScriptCommandLine(const std::string& ANativeScriptPath) {
    return QuoteWindowsArgument(ANativeScriptPath, true);
}

void OpenScriptDetached(const std::string& AScriptPath) {
    const std::filesystem::path path = ToNativePath(AScriptPath);
    // No parameters or working directory are passed. The shell decides how to run the .bat, and
    // the call does not wait for it.
    const HINSTANCE result =
        ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
    // ShellExecute signals success with a value above 32.
    if (reinterpret_cast<INT_PTR>(result) <= 32)
        SendToDebugger("cannot open " + AScriptPath);
}

} // namespace velto
