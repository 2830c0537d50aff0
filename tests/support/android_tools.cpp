#include "support/android_tools.h"

#include "support/temp_dir.h"

namespace velto::test {

namespace fs = std::filesystem;

#ifndef _WIN32
namespace {

const char* const DebianAapt = "/usr/lib/android-sdk/build-tools/debian/aapt";

// Looks only in three fixed folders, not PATH, and returns the canonical path, so a symlink such
// as /usr/bin/javac resolves into the JDK. The result is empty when the program is not found.
std::string Which(const std::string& AProgram) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (fs::exists(fs::path(dir) / AProgram))
            return fs::canonical(fs::path(dir) / AProgram).string();
    return {};
}

} // namespace
#endif

#ifdef _WIN32

bool AndroidToolsInstalled() { return true; }

std::string InstalledKeyTool(const fs::path& ARoot) {
    return (ARoot / "jdk" / "bin" / "keytool.exe").string();
}

void InstallStandIn(const fs::path& ATool) {
    fs::create_directories(ATool.parent_path());
    // Removes any .standin file left by BreakStandIn, so a reinstalled tool works normally again.
    fs::remove(fs::path(ATool).replace_extension(".standin"));
    fs::copy_file(VELTOSDK_ANDROID_STANDIN, ATool, fs::copy_options::overwrite_existing);
}

void BreakStandIn(const fs::path& ATool, const std::string& ASay, bool AWorks, int AExitCode) {
    InstallStandIn(ATool);
    // Writes one instruction per line: an optional say line, skip when the tool must not do its
    // work, then the exit code. For example, ("oops", false, 3) writes "say oops\nskip\nexit 3\n".
    WriteBytes(fs::path(ATool).replace_extension(".standin"),
               (ASay.empty() ? "" : "say " + ASay + "\n") + (AWorks ? "" : "skip\n") + "exit " +
                   std::to_string(AExitCode) + "\n");
}

#else

bool AndroidToolsInstalled() { return fs::exists(DebianAapt) && !Which("javac").empty(); }

std::string InstalledKeyTool(const fs::path&) {
    // javac's canonical path is <jdk>/bin/javac, so two parent_path steps reach the JDK root,
    // whose bin holds keytool.
    return (fs::path(Which("javac")).parent_path().parent_path() / "bin" / "keytool").string();
}

#endif

fs::path ExamplesDir() {
    return fs::path(VELTOSDK_FIXTURES_DIR).parent_path().parent_path() / "examples";
}

namespace {

// A path as a quoted .reg string holds it.
std::string RegText(std::string AText) {
    // Doubles each backslash. After the insert, the original backslash sits at at + 1, so the
    // search resumes at at + 2, past both; C:\a becomes C:\\a.
    for (size_t at = AText.find('\\'); at != std::string::npos; at = AText.find('\\', at + 2))
        AText.insert(at, 1, '\\');
    return AText;
}

} // namespace

void WriteAndroidStore(const fs::path& ARoot, const std::string& AStorePath,
                       const std::string& ADefault, const std::string& AKeyTool) {
    WriteBytes(AStorePath,
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs]\r\n"
               "\"Default_Android\"=\"" + ADefault + "\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs\\AndroidSDK.sdk]\r\n"
               "\"JDKKeyToolPath\"=\"" + RegText(AKeyTool) + "\"\r\n"
               "\"SystemRoot\"=\"" + RegText(ARoot.string()) + "\"\r\n"
               "\"SDKApiLevelPath\"=\"" + RegText((ARoot / "platform").string()) + "\"\r\n"
               "\"SDKAaptPath\"=\"" + RegText((ARoot / "build-tools" / "aapt").string()) +
                   "\"\r\n\r\n");
}

void PrepareAndroidTools(const fs::path& ARoot, const std::string& AStorePath) {
#ifdef _WIN32
    WriteBytes(ARoot / "platform" / "android.jar", "stand-in framework resources");
    for (const fs::path& tool : {ARoot / "build-tools" / "aapt.exe", ARoot / "build-tools" / "dx.exe",
                                ARoot / "jdk" / "bin" / "javac.exe", ARoot / "jdk" / "bin" / "jar.exe"})
        InstallStandIn(tool);
    // The SDK's own dx is a .bat; the script's "dx" finds the .exe first either way.
    WriteBytes(ARoot / "build-tools" / "dx.bat", "@\"%~dp0dx.exe\" %*\r\n");
    WriteAndroidStore(ARoot, AStorePath, "AndroidSDK.sdk", InstalledKeyTool(ARoot));
#else
    // copy_file and create_symlink fail when the target already exists, so each call needs a fresh
    // ARoot.
    fs::create_directories(ARoot / "platform");
    fs::copy_file("/usr/share/android-framework-res/framework-res.apk", ARoot / "platform" / "android.jar");
    fs::create_directories(ARoot / "build-tools");
    fs::create_symlink(DebianAapt, ARoot / "build-tools" / "aapt");
    // dx is not packaged for Debian: the stand-in records how it is called and writes the
    // file it was asked for.
    WriteBytes(ARoot / "build-tools" / "dx",
               "#!/bin/sh\necho \"$@\" >> '" + (ARoot / "dx-calls.txt").string() + "'\n"
               "[ \"$1\" = --dex ] && [ \"$2\" = --output ] && echo dexed > \"$3\"\nexit 0\n");
    // owner_all sets read, write and execute for the owner alone; without execute permission dx
    // could not be started.
    fs::permissions(ARoot / "build-tools" / "dx", fs::perms::owner_all);
    WriteAndroidStore(ARoot, AStorePath, "AndroidSDK.sdk", InstalledKeyTool(ARoot));
#endif
}

} // namespace velto::test
