// R.java for every unpacked aar a project references, compiled into one R jar.

#include "deployment/r_jar.h"

#include <filesystem>
#include <system_error>

#include "common/base_log.h"
#include "common/error.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/platform/path.h"
#include "common/platform/process.h"
#include "common/platform/scripts.h"
#include "common/strings.h"
#include "deployment/android_manifest.h"
#include "deployment/config_model.h"
#include "deployment/deploy_paths.h"
#include "deployment/jar_scripts.h"
#include "deployment/project_config.h"
#include "deployment/resource_cache.h"

namespace velto {

namespace {

// Tools get native paths: on POSIX a '\' inside an argument is not a separator.
std::string NativeText(const std::string& APath) { return FromNativePath(ToNativePath(APath)); }

// Arguments always quoted, as the IDE's own command lines are.
std::string QuoteArgument(const std::string& AArgument) {
    return QuoteWindowsArgument(AArgument, true);
}

void Log(const std::string& AText) { HandleException(nullptr, AText); }

void Tell(const TGetCommandLineOutputEvent& AReceiver, const std::string& ATag,
          const std::string& AText) {
    AReceiver("", ATag, AText);
}

// A folder below a base folder, in the base's own separator style, with a trailing separator.
std::string SubDir(const std::string& ABase, const std::string& ARelative) {
    return ConvertRelativePathToAbsolutePath(ABase, ARelative + "\\");
}

// The tools run in another folder ("C:\\", the root here), so a relative project path is
// resolved against the current folder once, before any folder is derived from it.
std::string AbsoluteProjectPath(const std::string& APath) {
    if (APath.empty() || IsAbsolutePath(APath))
        return APath;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(ToNativePath(APath), ec);
    return ec ? APath : FromNativePath(absolute.lexically_normal());
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The package becomes folders below the source folder, and it comes from a third-party
// manifest: only dotted Java identifiers (ASCII) are taken, so that nothing like "", ".x",
// "a..b", "../x", "/x" or "C:x" can lead the R.java, its deletion or aapt's output elsewhere.
bool IsJavaPackageName(const std::string& APackage) {
    if (APackage.empty())
        return false;
    bool segmentStart = true;
    for (const char c : APackage) {
        if (c == '.') {
            if (segmentStart)
                return false;
            segmentStart = true;
            continue;
        }
        const bool identifierStart = IsAsciiLetter(c) || c == '_' || c == '$';
        if (!(identifierStart || (!segmentStart && c >= '0' && c <= '9')))
            return false;
        segmentStart = false;
    }
    return !segmentStart;
}

// A failure that ends the run: the tools' own output has already gone to the receiver.
void ReportFailure(const TGetCommandLineOutputEvent& AReceiver, const std::string& AReason) {
    Log("生成R.jar:生成R.jar失败," + AReason);
    Tell(AReceiver, "生成R.jar", "生成R.jar失败," + AReason);
}

} // namespace

bool GenerateResJavaBatString(const std::string& AGenResJavaSrcDirPath,
                              const std::string& AAndroidSDKAaptExeFilePath,
                              const std::string& AAndroidSystemJarFilePath,
                              const std::string& AProjectResPath,
                              const std::string& AAndroidManifestXmlFilePath,
                              std::string& AGenR_Java_Command,
                              const TGetCommandLineOutputEvent& AGetCommandLineOutputEvent) {
    AGenR_Java_Command = QuoteArgument(NativeText(AAndroidSDKAaptExeFilePath)) + " package -f -m" +
                         " -J " + QuoteArgument(NativeText(AGenResJavaSrcDirPath)) +
                         " -S " + QuoteArgument(NativeText(AProjectResPath)) +
                         " -I " + QuoteArgument(NativeText(AAndroidSystemJarFilePath)) +
                         " -M " + QuoteArgument(NativeText(AAndroidManifestXmlFilePath));
    int exitCode = -1;
    ExecuteCommand(AGenR_Java_Command, "C:\\", "生成R.java", AGetCommandLineOutputEvent, &exitCode);
    return exitCode == 0;
}

bool TProjectConfig::GenerateR_Java(const std::string& AGenJarFileNameNoExt,
                                    const std::string& AJarGenRootDir,
                                    const std::string& AProjectResPath,
                                    const std::string& AAndroidManifestXmlFilePath,
                                    const std::string& /*AJDKDir*/,
                                    const std::string& /*AAndroidSDKDir*/,
                                    const std::string& AAndroidSDKPlatform,
                                    const std::string& AAndroidSDKBuildTools,
                                    std::string& AR_JAVA_FilePath,
                                    const TGetCommandLineOutputEvent& AGetCommandLineOutputEvent) {
    const std::string& name = AGenJarFileNameNoExt;
    const std::string sourceDir = SubDir(AJarGenRootDir, "src");
    ForceDirectories(AJarGenRootDir);
    ForceDirectories(sourceDir);

    AR_JAVA_FilePath.clear();
    const std::string package = GetAndroidPackageName(AAndroidManifestXmlFilePath);
    if (!IsJavaPackageName(package)) {
        const std::string text =
            "包名\"" + package + "\"不是有效的Java包名,不生成R.java:" + AAndroidManifestXmlFilePath;
        Log(name + ":" + text);
        Tell(AGetCommandLineOutputEvent, name, text);
        ShowMessageBox(name + ":" + text);
        return false;
    }
    AR_JAVA_FilePath = ConvertRelativePathToAbsolutePath(
        sourceDir, StringReplaceAll(package, ".", "\\") + "\\R.java");
    DeleteFileIfExists(AR_JAVA_FilePath);

    std::string command;
    const bool aaptSucceeded =
        GenerateResJavaBatString(ExcludeTrailingPathDelimiter(sourceDir),
                                 AAndroidSDKBuildTools + "aapt" + ExecutableSuffix(),
                                 AAndroidSDKPlatform + "\\" + "android.jar", AProjectResPath,
                                 AAndroidManifestXmlFilePath, command, AGetCommandLineOutputEvent);

    // Whether or not the aar brings an R.txt, a failed aapt leaves no R.java to build.
    if (!aaptSucceeded || !FileExists(AR_JAVA_FilePath)) {
        Log(name + ":" + "R.java生成失败" + AAndroidManifestXmlFilePath);
        Tell(AGetCommandLineOutputEvent, name, "R.java生成失败" + AAndroidManifestXmlFilePath);
        ShowMessageBox(name + ":" + "R.java生成失败" + AAndroidManifestXmlFilePath);
        return false;
    }
    const std::string symbols = ExtractFilePath(AAndroidManifestXmlFilePath) + "R.txt";
    if (!FileExists(symbols))
        return true;
    Log(name + ":" + "准备根据aar包中的R.txt去除R.java中的重复资源定义");
    Tell(AGetCommandLineOutputEvent, name, "准备根据aar包中的R.txt去除R.java中的重复资源定义");
    RemoveNoUseResource(symbols, AR_JAVA_FilePath, AR_JAVA_FilePath);
    Log(name + ":" + "根据aar包中的R.txt去除R.java中的重复资源定义完成");
    Tell(AGetCommandLineOutputEvent, name, "根据aar包中的R.txt去除R.java中的重复资源定义完成");
    return true;
}

bool GenerateProject_R_Java_Jar(const std::string& AProjectFilePathAsGiven,
                                const std::string& AAndroidPlatform,
                                const std::string& ADelphiVersion,
                                const TGetCommandLineOutputEvent& AGetCommandLineOutputEvent) {
    const auto& receiver = AGetCommandLineOutputEvent;
    const std::string AProjectFilePath = AbsoluteProjectPath(AProjectFilePathAsGiven);
    TProjectConfig config;

    std::string jdk, sdk, platform, buildTools;
    if (!config.GetAndroidSDKSetting(ADelphiVersion, jdk, sdk, platform, buildTools)) {
        Tell(receiver, "", "Delphi的AndroidSDK配置有问题!");
        Log("Delphi的AndroidSDK配置有问题!");
        return false;
    }

    TStringList jars;
    config.LoadAndroidJarListFromProject(jars, AProjectFilePath);
    if (jars.empty()) {
        Tell(receiver, "生成R.jar", "该工程尚未添加任何jar,不需要处理!");
        Log("生成R.jar:该工程尚未添加任何jar,不需要处理!");
        return false;
    }

    const std::string projectDir = ExtractFilePath(AProjectFilePath);
    const std::string name = StringReplaceAll(ExtractFileName(AProjectFilePath), ".dproj", "");
    const std::string jarGenRoot = SubDir(projectDir, "VeltoSDK_JarGen\\" + name);
    const std::string buildDir = SubDir(projectDir, AAndroidPlatform + "\\Release\\" + name);
    const std::string resDir = buildDir + "res";
    const std::string dexedJar = ConvertRelativePathToAbsolutePath(
        projectDir, AAndroidPlatform + "\\Release\\R_JAVA_" + name + "-dexed.jar");
    const std::string cacheFile = jarGenRoot + "res_files_cache.json";
    const std::string jarName = "R_JAVA_" + name + ".jar";
    const std::string rJar = jarGenRoot + jarName;

    if (!FileExists(buildDir + "AndroidManifest.xml")) {
        Log("生成R.jar:AndroidManifest.xml不存在,请先在Android平台编译Release并运行一次!");
        Tell(receiver, "生成R.jar", "AndroidManifest.xml不存在,请先在Android平台编译Release并运行一次!");
        return false;
    }
    if (!DirectoryExists(resDir)) {
        Log("生成R.jar:生成目录中不存在res目录,请先在Android平台编译Release并运行一次!");
        Tell(receiver, "生成R.jar", "生成目录中不存在res目录,请先在Android平台编译Release并运行一次!");
        return false;
    }
    // The cache vouches for the jar built from these resources; without the jar it vouches for
    // nothing.
    if (FileExists(cacheFile) && FileExists(rJar) && ResourceCacheIsCurrent(cacheFile, resDir)) {
        Log("生成R.jar:res目录中文件未修改,不需要重新生成!");
        Tell(receiver, "生成R.jar", "res目录中文件未修改,不需要重新生成!");
        return true;
    }
    if (FileExists(dexedJar)) {
        DeleteFileIfExists(dexedJar);
        Log("存在临时文件" + dexedJar + ",已删除");
        Tell(receiver, "", "存在临时文件" + dexedJar + ",已删除");
    }

    struct TAar {
        std::string Manifest, Name;
    };
    std::vector<TAar> aars;
    for (const std::string& jar : jars) {
        const std::string relativeDir = ExtractFilePath(jar);
        const std::string aarDir = ConvertRelativePathToAbsolutePath(projectDir, relativeDir);
        const std::string manifest = aarDir + "AndroidManifest.xml";
        if (!FileExists(manifest))
            continue;
        TStringList resources;
        const std::string aarRes = ExtractFilePath(manifest) + "res";
        if (!DirectoryExists(aarRes))
            continue;
        DoGetFileList(aarRes, resources);
        if (resources.empty())
            continue;
        aars.push_back({manifest, ExtractFileName(ExcludeTrailingPathDelimiter(relativeDir))});
    }
    Tell(receiver, "", "");

    TStringList sources;
    std::string failedAars;
    for (const TAar& aar : aars) {
        Log(aar.Name + ":" + "准备生成R.java");
        Tell(receiver, aar.Name, "准备生成R.java");
        std::string rJava;
        // Every aar is tried, so that one run reports all that need the user's attention.
        if (config.GenerateR_Java(aar.Name, jarGenRoot, resDir, aar.Manifest, jdk, sdk, platform,
                                  buildTools, rJava, receiver))
            sources.push_back(rJava);
        else
            failedAars += (failedAars.empty() ? "" : ",") + aar.Name;
        Tell(receiver, "", "");
    }
    // A jar without the R classes of one aar would only fail later, in the app.
    if (!failedAars.empty()) {
        ReportFailure(receiver, "以下aar未能生成R.java:" + failedAars);
        return false;
    }

    TStringList batLines;
    GenerateJarBatStringList(jarGenRoot, jdk, sdk, platform, buildTools, jarName, nullptr, sources,
                             dexedJar, batLines);
    Tell(receiver, "", "");
    const std::string script = jarGenRoot + "Generate_R_JAVA.bat";
    SaveScriptLines(script, batLines);
    // A jar left by an earlier run must not pass for the one this run builds.
    DeleteFileIfExists(rJar);
    int exitCode = -1;
    std::string ranScript = script;
    if (!ScriptsRunAsShTwins()) {
        // The .bat keeps the lines Windows users know, so its exit code is only that of its last
        // line, the dx step, which fails on build tools that no longer ship dx although the jar
        // was built. There the jar itself decides (checked below), with the classes it is made
        // of: jar packs whatever the classes folder holds, so a javac that failed would leave a
        // jar without the R classes, or with an earlier run's. The folder starts empty and must
        // end up holding every R class.
        const std::string classesDir = jarGenRoot + "output\\classes\\";
        std::error_code cleared;
        std::filesystem::remove_all(ToNativePath(classesDir), cleared);
        if (cleared) {
            ReportFailure(receiver, "无法清空" + classesDir + ":" + cleared.message());
            return false;
        }
        ExecuteCommand(ScriptCommandLine(script), "C:\\", "生成R.jar", receiver);
        exitCode = 0;
        const std::string sourceRoot = SubDir(jarGenRoot, "src");
        for (const std::string& source : sources) {
            const std::string compiled =
                classesDir + ChangeFileExt(source.substr(sourceRoot.size()), ".class");
            if (!FileExists(compiled)) {
                ReportFailure(receiver, "脚本" + ranScript + "未编译出" + compiled);
                return false;
            }
        }
    } else {
        // The .bat stays for Windows users; its POSIX twin is what runs here.
        ranScript = GetShScriptPath(script);
        SaveShScriptLines(ranScript,
                          GenerateJarShStringList(jarGenRoot, jdk, sdk, platform, buildTools,
                                                  jarName, nullptr, sources, dexedJar));
        ExecuteCommand(ScriptCommandLine(NativeText(ranScript)), "C:\\", "生成R.jar", receiver,
                       &exitCode);
    }
    // Nothing is referenced or cached for a failed build, so the next run builds again.
    if (exitCode != 0) {
        ReportFailure(receiver, "脚本" + ranScript + "执行失败,退出码" + std::to_string(exitCode));
        return false;
    }
    if (!FileExists(rJar)) {
        ReportFailure(receiver, rJar + "未生成");
        return false;
    }

    config.SaveAndroidJarListToProject({"VeltoSDK_JarGen\\" + name + "\\" + jarName},
                                       AProjectFilePath);
    Log("生成R.jar:任务结束");
    Tell(receiver, "生成R.jar", "任务结束");

    const auto digests = DigestResourceFiles(resDir);
    if (!digests.empty())
        WriteResourceCache(cacheFile, digests);
    return true;
}

} // namespace velto
