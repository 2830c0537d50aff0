#pragma once

#include <filesystem>
#include <string>

namespace velto::test {

// True when Debian's aapt and a JDK are installed (./test installs them). On Windows the tests
// bring stand-ins of their own.
bool AndroidToolsInstalled();

// Lays out, below ARoot, what the IDE's Android SDK settings point at: a platform folder whose
// android.jar is Debian's framework resources, a build-tools folder with the real aapt and a dx
// stand-in that records its arguments in ARoot/dx-calls.txt, and writes a registry store at
// AStorePath whose IDE version 21.0 uses them with the installed JDK. On Windows aapt, dx and
// the JDK (ARoot/jdk/bin: javac, jar) are the tests' stand-ins (tools/android_standin.cpp).
void PrepareAndroidTools(const std::filesystem::path& ARoot, const std::string& AStorePath);

// A store for version 21.0 whose default Android SDK entry is ADefault, with the given keytool.
void WriteAndroidStore(const std::filesystem::path& ARoot, const std::string& AStorePath,
                       const std::string& ADefault, const std::string& AKeyTool);

// The keytool of the JDK PrepareAndroidTools(ARoot, ...) uses: the installed one, on Windows
// that of the stand-ins below ARoot.
std::string InstalledKeyTool(const std::filesystem::path& ARoot);

#ifdef _WIN32
// Puts the stand-in at ATool (a path such as .../aapt.exe), working like the real tool.
void InstallStandIn(const std::filesystem::path& ATool);
// Makes the stand-in at ATool a broken tool: it prints ASay (unless empty), does its work only
// when AWorks, and exits with AExitCode.
void BreakStandIn(const std::filesystem::path& ATool, const std::string& ASay, bool AWorks,
                  int AExitCode);
#endif

// Folder of the bundled examples.
std::filesystem::path ExamplesDir();

} // namespace velto::test
