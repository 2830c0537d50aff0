/*
 * Chooses the folders where the programs keep settings and logs. An environment override wins;
 * otherwise CurrentProgramFolder describes the running program's folder, or the one a test has
 * set, and IsInstalledProgramFolder decides whether that folder belongs to an installed copy. An
 * installed copy is sent to the per-user config or state folder, and any other copy keeps its
 * files beside itself. Environment reads go through EnvValue, which returns an empty string for an
 * unset variable, and every caller treats an empty value as unset.
 */
#include "common/app_dirs.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "common/platform/path.h"
#include "common/program_path.h"

#ifdef _WIN32
#include <cctype>
#include <cwchar>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace velto {

namespace {

// When set, CurrentProgramFolder returns this copy instead of looking at the real program.
std::optional<TProgramFolder> GProgramFolderForTesting;

std::string EnvValue(const char* AName) {
#ifdef _WIN32
    // Widens each byte separately, so only ASCII variable names come through unchanged; every name
    // passed here is ASCII.
    const std::wstring name(AName, AName + std::char_traits<char>::length(AName));
    const wchar_t* value = _wgetenv(name.c_str());
    return value ? FromNativePath(std::filesystem::path(value)) : std::string();
#else
    const char* value = std::getenv(AName);
    return value ? std::string(value) : std::string();
#endif
}

std::string WithDelimiter(const std::string& APath) {
    return IncludeTrailingPathDelimiter(APath);
}

// Matches whole folder names only, because both sides get a trailing delimiter: "/usr" matches
// "/usr/bin/" but not "/usrlocal/". An empty folder never matches, so an unset Program Files
// variable cannot match every path.
bool StartsWithFolder(std::string_view APath, std::string_view AFolder) {
    if (AFolder.empty())
        return false;
    std::string folder = WithDelimiter(std::string(AFolder));
    std::string path = WithDelimiter(std::string(APath));
#ifdef _WIN32
    // Windows folder names compare without regard to case and either slash.
    auto fold = [](std::string& AText) {
        for (char& c : AText)
            c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    fold(folder);
    fold(path);
#endif
    // A path shorter than the folder compares unequal here.
    return path.compare(0, folder.size(), folder) == 0;
}

#ifndef _WIN32
// HOME comes first, then the password database entry of the current user; the result is empty when
// both fail.
std::string HomeDir() {
    std::string home = EnvValue("HOME");
    if (home.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    return home;
}

// An XDG base folder: the variable when it holds an absolute path, else the default below home.
std::string XdgDir(const char* AVariable, const char* AHomeDefault) {
    std::string dir = EnvValue(AVariable);
    // An empty or relative value falls back to the default: with XDG_CONFIG_HOME="cfg", the result
    // is HOME + "/.config/veltosdk/". With no home either, it becomes "/.config/veltosdk/".
    if (dir.empty() || dir.front() != '/')
        dir = HomeDir() + AHomeDefault;
    return WithDelimiter(dir) + "veltosdk/";
}
#endif

} // namespace

TProgramFolder CurrentProgramFolder() {
    if (GProgramFolderForTesting)
        return *GProgramFolderForTesting;
    // On Windows, Writable keeps its default of true, so only the Program Files prefixes and the
    // install folder decide there.
    TProgramFolder folder;
    folder.Dir = GetApplicationPath();
#ifndef _WIN32
    // Root may write anywhere, so for root this says yes and the prefix rule decides.
    folder.Writable = access(folder.Dir.c_str(), W_OK) == 0;
#endif
    return folder;
}

void SetProgramFolderForTesting(std::optional<TProgramFolder> AFolder) {
    GProgramFolderForTesting = std::move(AFolder);
}

bool IsInstalledProgramFolder(const TProgramFolder& AFolder) {
    // A folder the program cannot write to counts as installed wherever it lies.
    if (!AFolder.Writable)
        return true;
#ifdef VELTOSDK_INSTALL_BINDIR
    // An exact match after delimiter normalisation; unlike the prefix checks below, subfolders of
    // the install folder do not match, and case is not folded.
    if (WithDelimiter(AFolder.Dir) == WithDelimiter(VELTOSDK_INSTALL_BINDIR))
        return true;
#endif
#ifdef _WIN32
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"})
        if (StartsWithFolder(AFolder.Dir, EnvValue(variable)))
            return true;
#else
    static constexpr std::array<std::string_view, 5> SystemPrefixes = {"/usr", "/opt", "/bin",
                                                                       "/sbin", "/snap"};
    for (std::string_view prefix : SystemPrefixes)
        if (StartsWithFolder(AFolder.Dir, prefix))
            return true;
#endif
    return false;
}

std::string UserConfigDir() {
#ifdef _WIN32
    return WithDelimiter(EnvValue("APPDATA")) + "veltosdk\\";
#else
    return XdgDir("XDG_CONFIG_HOME", "/.config");
#endif
}

std::string UserStateDir() {
#ifdef _WIN32
    return WithDelimiter(EnvValue("LOCALAPPDATA")) + "veltosdk\\";
#else
    return XdgDir("XDG_STATE_HOME", "/.local/state");
#endif
}

// VELTOSDK_APP_DIR is used as given, with only a delimiter added.
std::string SettingsDir() {
    if (std::string dir = EnvValue("VELTOSDK_APP_DIR"); !dir.empty())
        return WithDelimiter(dir);
    const TProgramFolder program = CurrentProgramFolder();
    return IsInstalledProgramFolder(program) ? UserConfigDir() : WithDelimiter(program.Dir);
}

std::string LogFilesDir() {
    if (std::string dir = EnvValue("VELTOSDK_LOG_DIR"); !dir.empty())
        return WithDelimiter(dir);
    const TProgramFolder program = CurrentProgramFolder();
    const std::string base =
        IsInstalledProgramFolder(program) ? UserStateDir() : WithDelimiter(program.Dir);
    // For example, a writable copy in /home/u/velto/ that lies outside the system prefixes logs to
    // /home/u/velto/log/ when the delimiter is '/'.
    return base + "log" + PathDelim;
}

} // namespace velto
