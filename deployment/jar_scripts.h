#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/external_tool.h"
#include "common/platform/scripts.h"
#include "common/string_list.h"

namespace velto {

// Jar build scripts: a Windows batch script that compiles Java sources with javac, packs them
// with jar and converts the jar with dx. On POSIX every .bat gets a /bin/sh twin beside it (same
// path, extension .sh); the .bat stays for Windows users and review, the twin is what runs.

// The file name of AJarFileName without folder and last extension, plus "-dexed.jar"
// ("C:\x\wxapi.jar" -> "wxapi-dexed.jar").
std::string GetJarDexedFileName(const std::string& AJarFileName);

// Appends the lines of the batch script to ABatStringList (after what it holds) and returns
// true. ATempJarDirPath is the build folder, ending with a backslash; it is created (with missing
// parents) first. AUsedAndroidJars may be null; its entries may use the script's variables
// (%ANDROID_PLATFORM%\android.jar). An empty ATempDexedJarFilePath means dx writes
// GetJarDexedFileName(AJarFileName) into the build folder.
bool GenerateJarBatStringList(const std::string& ATempJarDirPath, const std::string& AJDKDir,
                              const std::string& AAndroidSDKDir,
                              const std::string& AAndroidSDKPlatform,
                              const std::string& AAndroidSDKBuildTools,
                              const std::string& AJarFileName, const TStringList* AUsedAndroidJars,
                              const TStringList& AJavaSourceFiles,
                              const std::string& ATempDexedJarFilePath,
                              TStringList& ABatStringList);

// The same build as a /bin/sh script: every '\' of the inputs becomes '/', class-path entries are
// joined by ':', javac targets 1.8, and dx is used when the build tools hold it, d8 otherwise.
// Every value is quoted, so no folder or file name can run a command; references to the script's
// variables in Windows form (%ANDROID_PLATFORM%) become sh expansions, and the file-name pattern
// of a source entry (*.java) stays unquoted when it is made of plain characters only.
// Creates nothing.
TStringList
GenerateJarShStringList(const std::string& ATempJarDirPath, const std::string& AJDKDir,
                        const std::string& AAndroidSDKDir, const std::string& AAndroidSDKPlatform,
                        const std::string& AAndroidSDKBuildTools, const std::string& AJarFileName,
                        const TStringList* AUsedAndroidJars, const TStringList& AJavaSourceFiles,
                        const std::string& ATempDexedJarFilePath);

// Writes a batch script atomically: the system's ANSI code page, no BOM, CR LF after every line.
// The folder must exist; failures raise EFileError (EEncodingError for unrepresentable text).
void SaveScriptLines(const std::string& APath, const TStringList& ALines);

// Writes a sh script atomically: UTF-8 as held (POSIX file names are those bytes), LF after
// every line, executable.
void SaveShScriptLines(const std::string& APath, const TStringList& ALines);

// The .sh twin of a .bat path.
std::string GetShScriptPath(const std::string& ABatFilePath);

// Writes the batch script for AJarFilePath to AGenJarBatFilePath (and its .sh twin on POSIX) and
// opens it in its own console window through the script launcher, without waiting.
void GenerateJarBatToProject(const std::string& ATempJarDirPath, const std::string& AJDKDir,
                             const std::string& AAndroidSDKDir,
                             const std::string& AAndroidSDKPlatform,
                             const std::string& AAndroidSDKBuildTools,
                             const std::string& AJarFilePath, const TStringList* AUsedAndroidJars,
                             const TStringList& AJavaSourceFiles,
                             const std::string& AGenJarBatFilePath,
                             const std::string& ATempDexedJarFilePath);

// Writes WeChat's three callback sources (into ATempJarDir\src\<package as folders>\wxapi\) and
// the Pascal binding unit (into ATempJarDir) with AAndroidPackage in place of the template
// package, then builds them into AJarFilePath through AJarGenRootDir + "Gen_Jar_wxapi.bat".
// Both folders end with a backslash.
void GenerateWeiXinJarBatToProject(
    const std::string& AJarGenRootDir, const std::string& ATempJarDir, const std::string& AJDKDir,
    const std::string& AAndroidSDKDir, const std::string& AAndroidSDKPlatform,
    const std::string& AAndroidSDKBuildTools, const std::string& AJarFilePath,
    const TStringList& AUsedAndroidJars, const std::string& AAndroidPackage,
    const TStringList& AWXEntryActivityLines, const TStringList& AWXPayEntryActivityLines,
    const TStringList& AOnWeixinListenerLines, const TStringList& AWxApiPasLines);

// GenerateJarBatToProject for a caller that waits for the build: writes the same scripts, removes
// the jar and the dexed jar an earlier run left (so that they cannot pass for this run's), then
// runs the script (the .sh twin through /bin/sh on POSIX, the .bat on Windows) with its output
// handed to AReceiver line by line, each line decoded from the ANSI code page and tagged ATag,
// and waits for it to end. Returns the script's exit code, -1 when it could not be started. The
// .sh twin stops at the first tool that fails; a .bat's exit code is that of its last line only.
int RunJarBatToProject(const std::string& ATempJarDirPath, const std::string& AJDKDir,
                       const std::string& AAndroidSDKDir, const std::string& AAndroidSDKPlatform,
                       const std::string& AAndroidSDKBuildTools, const std::string& AJarFilePath,
                       const TStringList* AUsedAndroidJars, const TStringList& AJavaSourceFiles,
                       const std::string& AGenJarBatFilePath,
                       const std::string& ATempDexedJarFilePath, const std::string& ATag,
                       const TGetCommandLineOutputEvent& AReceiver);

// GenerateWeiXinJarBatToProject that waits for the build as RunJarBatToProject does; returns the
// script's exit code.
int RunWeiXinJarBatToProject(
    const std::string& AJarGenRootDir, const std::string& ATempJarDir, const std::string& AJDKDir,
    const std::string& AAndroidSDKDir, const std::string& AAndroidSDKPlatform,
    const std::string& AAndroidSDKBuildTools, const std::string& AJarFilePath,
    const TStringList& AUsedAndroidJars, const std::string& AAndroidPackage,
    const TStringList& AWXEntryActivityLines, const TStringList& AWXPayEntryActivityLines,
    const TStringList& AOnWeixinListenerLines, const TStringList& AWxApiPasLines,
    const std::string& ATag, const TGetCommandLineOutputEvent& AReceiver);

// The script GenerateWeiXinJarBatToProject writes below AJarGenRootDir.
std::string GetWeiXinJarBatFilePath(const std::string& AJarGenRootDir);

// Opens a written script in its own console window and returns at once: the .bat on Windows,
// the .sh twin on POSIX. Tests install their own to see what would be started.
using TScriptLauncher = std::function<void(const std::string& AScriptPath)>;

// Installs ALauncher and returns the previous one; an empty launcher restores the default
// (OpenScriptDetached, common/platform/scripts.h).
TScriptLauncher SetScriptLauncher(TScriptLauncher ALauncher);

} // namespace velto
