#pragma once

#include <filesystem>
#include <string>

namespace velto::test {

// True when Debian's aapt and a JDK are installed (./test installs them).
bool AndroidToolsInstalled();

// Lays out, below ARoot, what the IDE's Android SDK settings point at: a platform folder whose
// android.jar is Debian's framework resources, a build-tools folder with the real aapt and a dx
// stand-in that records its arguments in ARoot/dx-calls.txt, and writes a registry store at
// AStorePath whose IDE version 21.0 uses them with the installed JDK.
void PrepareAndroidTools(const std::filesystem::path& ARoot, const std::string& AStorePath);

// A store for version 21.0 whose default Android SDK entry is ADefault, with the given keytool.
void WriteAndroidStore(const std::filesystem::path& ARoot, const std::string& AStorePath,
                       const std::string& ADefault, const std::string& AKeyTool);

// The keytool of the installed JDK.
std::string InstalledKeyTool();

// Folder of the bundled examples.
std::filesystem::path ExamplesDir();

} // namespace velto::test
