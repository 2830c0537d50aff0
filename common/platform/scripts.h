#pragma once

#include <string>
#include <vector>

namespace velto {

// How this system runs the build scripts the engine writes. The .bat is always written; Windows
// runs it, POSIX runs a /bin/sh twin written beside it.

// True where the sh twin of a .bat is written and run (POSIX), false where the .bat itself runs.
bool ScriptsRunAsShTwins();

// The file name suffix of the Android SDK's own tool scripts (dx, d8): ".bat" on Windows, none
// on POSIX, where they are shell scripts without one.
const char* ToolScriptSuffix();

// The command line that runs a written script (path in native text) and waits for it: the quoted
// script on Windows, /bin/sh with the quoted script on POSIX.
std::string ScriptCommandLine(const std::string& ANativeScriptPath);

// Opens a script in its own console window and returns at once. Windows: the shell's "open"
// verb, window maximized. POSIX: the script runs detached (own session, stdin from /dev/null)
// as PlanScriptLaunch says. A start that fails is reported on the debugger channel only, as a
// script's own errors show in its window only.
void OpenScriptDetached(const std::string& AScriptPath);

#ifndef _WIN32
// How OpenScriptDetached starts a sh script: in a terminal emulator (x-terminal-emulator, then
// xterm, found in PATH) when DISPLAY or WAYLAND_DISPLAY is set, otherwise /bin/sh alone with its
// output going to a .log beside the script.
struct TScriptLaunchPlan {
    std::vector<std::string> Argv; // Argv[0] is a full path
    std::string LogPath;           // empty when a terminal shows the output
};
TScriptLaunchPlan PlanScriptLaunch(const std::string& AShScriptPath);
#endif

} // namespace velto
