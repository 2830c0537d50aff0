#pragma once

#include <optional>
#include <string>

namespace velto {

// Where the programs keep their own files. A copy run from its build or unpacked folder keeps
// Config.ini, the history files and log/ beside the program, as it always has; an installed
// copy (/usr/bin is neither the user's nor writable) keeps them in the per-user folders.

// The folder the running program lies in, and whether the program may create files there.
struct TProgramFolder {
    std::string Dir; // ends with a path delimiter
    bool Writable = true;
};

// The running program's folder, or the stand-in a test has set.
TProgramFolder CurrentProgramFolder();
// Test seam: pretend the program lies in AFolder; nullopt goes back to the real folder.
void SetProgramFolderForTesting(std::optional<TProgramFolder> AFolder);

// True when the folder is an installed program's: not writable, below a system prefix (/usr,
// /opt, /bin, /sbin, /snap; Program Files on Windows), or the folder the build installs its
// programs to.
bool IsInstalledProgramFolder(const TProgramFolder& AFolder);

// $XDG_CONFIG_HOME/veltosdk/, else ~/.config/veltosdk/ (Windows: %APPDATA%\veltosdk\). A
// relative XDG folder is ignored, as the XDG rules ask.
std::string UserConfigDir();
// $XDG_STATE_HOME/veltosdk/, else ~/.local/state/veltosdk/ (Windows: %LOCALAPPDATA%\veltosdk\).
std::string UserStateDir();

// The window's folder for Config.ini and the history files: VELTOSDK_APP_DIR when set, else
// UserConfigDir() for an installed program, else the program's folder. Ends with a delimiter.
std::string SettingsDir();
// The log folder: VELTOSDK_LOG_DIR when set, else UserStateDir() + "log" for an installed
// program, else "log" beside the program. Ends with a delimiter.
std::string LogFilesDir();

} // namespace velto
