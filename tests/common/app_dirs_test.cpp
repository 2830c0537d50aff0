/*
 * Tests where the program keeps its settings and logs: whether a program folder counts as
 * installed, the per-user folders taken from the XDG variables, and which folder SettingsDir,
 * LogFilesDir and TBaseLog choose in each case. ScopedProgramFolder and ScopedEnv set the program
 * folder and environment for one scope, so each case works only from values it sets itself. All
 * tests but the first use fixed absolute paths and build only off Windows.
 */
#include "common/app_dirs.h"

#include <gtest/gtest.h>

#include "common/base_log.h"
#include "common/platform/path.h"
#include "common/program_path.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Pretends, for one test, that the program lies in another folder.
class ScopedProgramFolder {
public:
    // Sets the test override on construction and clears it with nullopt on destruction; copying is
    // deleted so the override is cleared exactly once.
    explicit ScopedProgramFolder(TProgramFolder AFolder) {
        SetProgramFolderForTesting(std::move(AFolder));
    }
    ~ScopedProgramFolder() { SetProgramFolderForTesting(std::nullopt); }
    ScopedProgramFolder(const ScopedProgramFolder&) = delete;
    ScopedProgramFolder& operator=(const ScopedProgramFolder&) = delete;
};

TEST(AppDirs, TheRealProgramFolderIsTheExecutablesAndNotInstalled) {
    const TProgramFolder folder = CurrentProgramFolder();
    EXPECT_EQ(folder.Dir, GetApplicationPath());
    EXPECT_TRUE(folder.Writable);
    // The suite runs from its build tree, which keeps its files beside the program.
    EXPECT_FALSE(IsInstalledProgramFolder(folder));
}

#ifndef _WIN32
TEST(AppDirs, InstalledMeansBelowASystemPrefixOrNotWritable) {
    // Installed when the folder lies below /usr, /usr/local, /opt, /bin or /snap, or whenever it
    // is not writable. The /tmp/root/usr/bin case shows a prefix counts only at the start of the
    // path, and /usrlocal that it must match a whole folder name.
    const struct {
        const char* Dir;
        bool Writable;
        bool Installed;
    } cases[] = {
        {"/usr/bin/", true, true},
        {"/usr/local/bin/", true, true},
        {"/opt/veltosdk/bin/", true, true},
        {"/bin/", true, true},
        {"/snap/veltosdk/12/usr/bin/", true, true},
        {"/home/dev/veltosdk/build/", true, false},
        {"/tmp/root/usr/bin/", true, false}, // an unpacked package
        {"/usrlocal/bin/", true, false},     // a prefix is a whole folder name
        {"/home/dev/veltosdk/build/", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInstalledProgramFolder({c.Dir, c.Writable}), c.Installed) << c.Dir;
}

TEST(AppDirs, PerUserFoldersFollowXdgAndFallBackBelowHome) {
    ScopedEnv home("HOME", "/home/dev");
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
        // The trailing slash given here shows the result never doubles it.
        ScopedEnv state("XDG_STATE_HOME", "/xdg/state/");
        EXPECT_EQ(UserConfigDir(), "/xdg/config/veltosdk/");
        EXPECT_EQ(UserStateDir(), "/xdg/state/veltosdk/");
    }
    // nullptr unsets the variable; unset, empty and relative values all fall back to .config and
    // .local/state below HOME.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        ScopedEnv config("XDG_CONFIG_HOME", ignored);
        ScopedEnv state("XDG_STATE_HOME", ignored);
        EXPECT_EQ(UserConfigDir(), "/home/dev/.config/veltosdk/");
        EXPECT_EQ(UserStateDir(), "/home/dev/.local/state/veltosdk/");
    }
}

TEST(AppDirs, SettingsAndLogGoToPerUserFoldersOnlyWhenInstalled) {
    ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
    ScopedEnv state("XDG_STATE_HOME", "/xdg/state");
    // Both are unset so neither explicit folder overrides what the program folder decides.
    ScopedEnv appDir("VELTOSDK_APP_DIR", nullptr);
    ScopedEnv logDir("VELTOSDK_LOG_DIR", nullptr);
    {
        // A writable folder outside the system prefixes keeps settings beside the program and logs
        // in its log subfolder.
        ScopedProgramFolder program({"/home/dev/build/", true});
        EXPECT_EQ(SettingsDir(), "/home/dev/build/");
        EXPECT_EQ(LogFilesDir(), "/home/dev/build/log/");
        EXPECT_EQ(TBaseLog("VeltoUI.log").LogDir, "/home/dev/build/log/");
    }
    // A system prefix and a read-only folder both count as installed and both send settings and
    // logs to the XDG folders.
    for (const TProgramFolder& installed :
         {TProgramFolder{"/usr/bin/", true}, TProgramFolder{"/home/dev/ro/", false}}) {
        ScopedProgramFolder program(installed);
        EXPECT_EQ(SettingsDir(), "/xdg/config/veltosdk/") << installed.Dir;
        EXPECT_EQ(LogFilesDir(), "/xdg/state/veltosdk/log/") << installed.Dir;
        EXPECT_EQ(TBaseLog("VeltoUI.log").LogDir, "/xdg/state/veltosdk/log/") << installed.Dir;
    }
    // The explicit folders win over both.
    ScopedProgramFolder program({"/usr/bin/", true});
    ScopedEnv appDirSet("VELTOSDK_APP_DIR", "/srv/app");
    ScopedEnv logDirSet("VELTOSDK_LOG_DIR", "/srv/log");
    // The explicit folders win even for an installed program, with a trailing slash added.
    EXPECT_EQ(SettingsDir(), "/srv/app/");
    EXPECT_EQ(LogFilesDir(), "/srv/log/");
}

TEST(AppDirs, AnInstalledHelpersLogLandsInTheStateFolder) {
    TempDir dir;
    // A real temporary folder as state home, so the log file can actually be written.
    ScopedEnv state("XDG_STATE_HOME", dir.Path().c_str());
    ScopedEnv logDir("VELTOSDK_LOG_DIR", nullptr);
    ScopedProgramFolder program({"/usr/bin/", true});
    TBaseLog log("VeltoUI.log");
    // Writing is switched on explicitly before the first line is logged.
    log.SetIsWriteLog(true);
    log.Debug("installed");
    EXPECT_EQ(ExtractFilePath(log.LogFilePath()), dir.Path().string() + "/veltosdk/log/");
    // Each Debug line ends with CR LF.
    EXPECT_EQ(test::ReadBytes(log.LogFilePath()), "installed\r\n");
}
#endif

} // namespace
} // namespace velto
