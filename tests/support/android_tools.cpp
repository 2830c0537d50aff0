#include "support/android_tools.h"

#include "support/temp_dir.h"

namespace velto::test {

namespace fs = std::filesystem;

namespace {

const char* const DebianAapt = "/usr/lib/android-sdk/build-tools/debian/aapt";

std::string Which(const std::string& AProgram) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (fs::exists(fs::path(dir) / AProgram))
            return fs::canonical(fs::path(dir) / AProgram).string();
    return {};
}

} // namespace

bool AndroidToolsInstalled() { return fs::exists(DebianAapt) && !Which("javac").empty(); }

std::string InstalledKeyTool() {
    return (fs::path(Which("javac")).parent_path().parent_path() / "bin" / "keytool").string();
}

fs::path ExamplesDir() {
    return fs::path(VELTOSDK_FIXTURES_DIR).parent_path().parent_path() / "examples";
}

void WriteAndroidStore(const fs::path& ARoot, const std::string& AStorePath,
                       const std::string& ADefault, const std::string& AKeyTool) {
    WriteBytes(AStorePath,
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs]\r\n"
               "\"Default_Android\"=\"" + ADefault + "\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs\\AndroidSDK.sdk]\r\n"
               "\"JDKKeyToolPath\"=\"" + AKeyTool + "\"\r\n"
               "\"SystemRoot\"=\"" + ARoot.string() + "\"\r\n"
               "\"SDKApiLevelPath\"=\"" + (ARoot / "platform").string() + "\"\r\n"
               "\"SDKAaptPath\"=\"" + (ARoot / "build-tools" / "aapt").string() + "\"\r\n\r\n");
}

void PrepareAndroidTools(const fs::path& ARoot, const std::string& AStorePath) {
    fs::create_directories(ARoot / "platform");
    fs::copy_file("/usr/share/android-framework-res/framework-res.apk", ARoot / "platform" / "android.jar");
    fs::create_directories(ARoot / "build-tools");
    fs::create_symlink(DebianAapt, ARoot / "build-tools" / "aapt");
    // dx is not packaged for Debian: the stand-in records how it is called and writes the
    // file it was asked for.
    WriteBytes(ARoot / "build-tools" / "dx",
               "#!/bin/sh\necho \"$@\" >> '" + (ARoot / "dx-calls.txt").string() + "'\n"
               "[ \"$1\" = --dex ] && [ \"$2\" = --output ] && echo dexed > \"$3\"\nexit 0\n");
    fs::permissions(ARoot / "build-tools" / "dx", fs::perms::owner_all);
    WriteAndroidStore(ARoot, AStorePath, "AndroidSDK.sdk", InstalledKeyTool());
}

} // namespace velto::test
