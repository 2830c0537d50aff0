// Jar build scripts (javac, jar, dx), their POSIX sh twins, and the WeChat callback jar.

#include "deployment/jar_scripts.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/platform/disk_interface.h"
#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "common/platform/process.h"
#include "common/platform/scripts.h"
#include "common/platform/system.h"
#include "common/strings.h"
#include "deployment/config_model.h"
#include "deployment/deploy_paths.h"

namespace velto {

namespace {

// The package the WeChat templates are written for.
const std::string TemplatePackage = "com.zelmarq.veltoui";
// The dotted package is replaced in the Java sources and the Pascal unit. This slash form is
// replaced only in the Pascal unit.
const std::string TemplatePackagePath = "com/zelmarq/veltoui";

// Variables the scripts set; entries handed in may refer to them as %NAME%.
constexpr std::array<std::string_view, 7> ScriptVariables = {
    "JarOutName", "JDKDir", "ANDROID", "ANDROID_PLATFORM", "ANDROID_BT", "DX_LIB", "PROJ_DIR"};

// Shell scripts get / separators. The argument is taken by value, so the caller's string is not
// changed.
std::string ForwardSlashes(std::string AText) {
    for (char& c : AText)
        if (c == '\\')
            c = '/';
    return AText;
}

// cmd matches variable names without regard to letter case; so do we.
const std::string_view* FindScriptVariable(std::string_view AName) {
    // A pointer into ScriptVariables is returned, so ShWord writes the name in the list's own
    // spelling: %jdkdir% becomes ${JDKDir}, the exact case sh needs.
    for (const std::string_view& name : ScriptVariables)
        if (SameTextAscii(name, AName))
            return &name;
    return nullptr;
}

// Single quotes keep everything literal; a quote itself has to leave and re-enter them.
std::string ShSingleQuote(std::string_view AText) {
    // Example: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : AText) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// One sh word holding AText literally, except that %NAME% of a script variable expands.
std::string ShWord(std::string_view AText) {
    std::string out;
    bool anyVariable = false;
    size_t i = 0;
    while (i < AText.size()) {
        // A % starts a reference only when a closing % follows and the text between them is one of
        // ScriptVariables. Otherwise the % is copied as an ordinary character.
        const size_t close = AText[i] == '%' ? AText.find('%', i + 1) : std::string_view::npos;
        const std::string_view* variable =
            close == std::string_view::npos
                ? nullptr
                : FindScriptVariable(AText.substr(i + 1, close - i - 1));
        if (variable) {
            // The braces keep a following letter from joining the name, so %JDKDir%bin becomes
            // ${JDKDir}bin.
            out += "${";
            out += *variable;
            out += '}';
            anyVariable = true;
            i = close + 1;
            continue;
        }
        const char c = AText[i++];
        // These four characters keep a special meaning inside double quotes, so each gets a
        // backslash; everything else is literal there.
        if (c == '$' || c == '`' || c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    // Without any variable, the word is single-quoted from the original text and out is discarded.
    // Example: %JDKDir%/bin gives "${JDKDir}/bin", C:/a b gives 'C:/a b', and 100% gives '100%'.
    return anyVariable ? "\"" + out + "\"" : ShSingleQuote(AText);
}

// These are the characters a file-name pattern may hold and still be left unquoted: letters,
// digits, _, . and -, plus the wildcards * and ?.
bool IsPlainPatternChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '*' || c == '?' || c == '-';
}

// A source entry whose file name is a pattern (folder\*.java) must reach the shell unquoted to
// expand; only a name of plain characters is left so, the folder is always quoted.
std::string ShSourceWord(const std::string& ASource) {
    // Only the part after the last / is examined, because callers pass the source with forward
    // slashes.
    const size_t slash = ASource.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(ASource)
                                      : std::string_view(ASource).substr(slash + 1);
    const bool isPattern = name.find_first_of("*?") != std::string_view::npos;
    bool plain = !name.empty();
    for (char c : name)
        plain = plain && IsPlainPatternChar(c);
    // A name without a wildcard, or with any other character such as a blank, goes through ShWord
    // whole. The shell then sees it literally and expands nothing.
    if (!isPattern || !plain)
        return ShWord(ASource);
    const std::string folder = ASource.substr(0, ASource.size() - name.size());
    return (folder.empty() ? std::string() : ShWord(folder)) + std::string(name);
}

// An explicit temporary path takes precedence. Otherwise the name comes from GetJarDexedFileName,
// so the .bat, the sh twin and RunJarBatToProject all agree on it.
std::string DexedTarget(const std::string& AJarFileName, const std::string& ATempDexedJarFilePath) {
    return ATempDexedJarFilePath.empty() ? GetJarDexedFileName(AJarFileName)
                                         : ATempDexedJarFilePath;
}

// The static is built on first use rather than at static initialization. It starts out as
// OpenScriptDetached.
TScriptLauncher& Launcher() {
    static TScriptLauncher launcher = OpenScriptDetached;
    return launcher;
}

void LaunchScript(const std::string& AScriptPath) {
    // Copy first: a launcher may install another while it runs.
    TScriptLauncher launcher = Launcher();
    launcher(AScriptPath);
}

// Each source is written from a copy of its template lines, with the template package replaced by
// APackage.
void WriteWeiXinSource(const TStringList& ALines, const std::string& APackage,
                       const std::string& APath) {
    TStringList lines = ALines;
    ReplaceStringList(TemplatePackage, APackage, lines);
    SaveScriptLines(APath, lines);
}

// Writes the .bat (and its .sh twin on POSIX); returns the script that runs here.
std::string
WriteJarScripts(const std::string& ATempJarDirPath, const std::string& AJDKDir,
                const std::string& AAndroidSDKDir, const std::string& AAndroidSDKPlatform,
                const std::string& AAndroidSDKBuildTools, const std::string& AJarFilePath,
                const TStringList* AUsedAndroidJars, const TStringList& AJavaSourceFiles,
                const std::string& AGenJarBatFilePath, const std::string& ATempDexedJarFilePath) {
    // The .bat is always written, even where the sh twin is the script that runs. Both are built
    // from the same arguments.
    TStringList lines;
    GenerateJarBatStringList(ATempJarDirPath, AJDKDir, AAndroidSDKDir, AAndroidSDKPlatform,
                             AAndroidSDKBuildTools, AJarFilePath, AUsedAndroidJars,
                             AJavaSourceFiles, ATempDexedJarFilePath, lines);
    SaveScriptLines(AGenJarBatFilePath, lines);
    // ScriptsRunAsShTwins decides which path is returned, and so which script is launched or run.
    if (!ScriptsRunAsShTwins())
        return AGenJarBatFilePath;
    // The twin sits beside the .bat with the .sh extension.
    const std::string shPath = GetShScriptPath(AGenJarBatFilePath);
    SaveShScriptLines(shPath, GenerateJarShStringList(ATempJarDirPath, AJDKDir, AAndroidSDKDir,
                                                      AAndroidSDKPlatform, AAndroidSDKBuildTools,
                                                      AJarFilePath, AUsedAndroidJars,
                                                      AJavaSourceFiles, ATempDexedJarFilePath));
    return shPath;
}

// Writes the WeChat sources and the Pascal unit; returns the folder of the Java sources.
std::string WriteWeiXinSources(const std::string& AJarGenRootDir, const std::string& ATempJarDir,
                               const std::string& AAndroidPackage,
                               const TStringList& AWXEntryActivityLines,
                               const TStringList& AWXPayEntryActivityLines,
                               const TStringList& AOnWeixinListenerLines,
                               const TStringList& AWxApiPasLines) {
    const std::string sourceDir = ATempJarDir + "src" + "\\" +
                                  StringReplaceAll(AAndroidPackage, ".", "\\") + "\\" + "wxapi" +
                                  "\\";
    // Both folders exist before any file is written into them.
    ForceDirectories(AJarGenRootDir);
    ForceDirectories(sourceDir);

    WriteWeiXinSource(AWXEntryActivityLines, AAndroidPackage, sourceDir + "WXEntryActivity.java");
    WriteWeiXinSource(AWXPayEntryActivityLines, AAndroidPackage,
                      sourceDir + "WXPayEntryActivity.java");
    WriteWeiXinSource(AOnWeixinListenerLines, AAndroidPackage, sourceDir + "OnWeixinListener.java");

    // The Pascal unit also names the Java classes by their JNI path.
    TStringList pasLines = AWxApiPasLines;
    ReplaceStringList(TemplatePackage, AAndroidPackage, pasLines);
    // The slash form of the template package becomes the package with / in place of each dot, e.g.
    // com.a.b becomes com/a/b.
    ReplaceStringList(TemplatePackagePath, StringReplaceAll(AAndroidPackage, ".", "/"), pasLines);
    // The unit is written to ATempJarDir, beside src rather than among the Java sources.
    SaveScriptLines(ATempJarDir + "Androidapi.JNI.wxapi.pas", pasLines);
    return sourceDir;
}

// Runs a written script, hands its output on line by line and waits; the exit code, or -1.
int RunScriptWaiting(const std::string& AScript, const std::string& ATag,
                     const TGetCommandLineOutputEvent& AReceiver) {
    const std::string native = FromNativePath(ToNativePath(AScript));
    // command is passed to AReceiver with every line, so the receiver can tell which run a line
    // came from.
    const std::string command = ScriptCommandLine(native);
    std::string pending;
    // One trailing '\r' is stripped, so CRLF output from the .bat and LF output from sh reach the
    // receiver alike. Lines are decoded as ANSI, the encoding SaveScriptLines uses for the .bat.
    const auto deliver = [&](std::string_view ALine) {
        if (!ALine.empty() && ALine.back() == '\r')
            ALine.remove_suffix(1);
        if (AReceiver)
            AReceiver(command, ATag, DecodeText(ALine, TTextEncoding::ANSI));
    };
    // exitCode stays -1 unless RunProcess stores an exit code.
    int exitCode = -1;
    // The script changes to its build folder itself.
    RunProcess(
        command, "C:\\",
        [&](std::string_view APiece) {
            // Output arrives in pieces that need not end at line breaks. Complete lines are
            // delivered, and the unfinished rest waits in pending for the next piece. Example: the
            // pieces "ab\ncd" and "e\n" deliver ab, then cde.
            pending.append(APiece);
            size_t start = 0;
            for (size_t end; (end = pending.find('\n', start)) != std::string::npos;
                 start = end + 1)
                deliver(std::string_view(pending).substr(start, end - start));
            pending.erase(0, start);
        },
        &exitCode);
    // A last line without a final newline is delivered once the process has finished.
    if (!pending.empty())
        deliver(pending);
    return exitCode;
}

} // namespace

// Example: out.jar gives out-dexed.jar.
std::string GetJarDexedFileName(const std::string& AJarFileName) {
    return ExtractFileNameNoExt(AJarFileName) + "-dexed.jar";
}

bool GenerateJarBatStringList(const std::string& ATempJarDirPath, const std::string& AJDKDir,
                              const std::string& AAndroidSDKDir,
                              const std::string& AAndroidSDKPlatform,
                              const std::string& AAndroidSDKBuildTools,
                              const std::string& AJarFileName, const TStringList* AUsedAndroidJars,
                              const TStringList& AJavaSourceFiles,
                              const std::string& ATempDexedJarFilePath,
                              TStringList& ABatStringList) {
    // The build folder is created here, before the script runs, because the script only changes
    // into it.
    ForceDirectories(ATempJarDirPath);

    // Each jar is followed by ';', the Windows class path separator, so a non-empty class path
    // ends in one.
    std::string classPath;
    if (AUsedAndroidJars)
        for (const std::string& jar : *AUsedAndroidJars)
            classPath += jar + ";";

    TStringList& s = ABatStringList;
    // This line comes before @echo off, so cmd echoes this one command.
    if (!ATempDexedJarFilePath.empty())
        s.push_back("del \"" + ATempDexedJarFilePath + "\"");
    s.push_back("@echo off");
    // ATempJarDirPath must end with a separator, because later lines append output\classes to it
    // directly.
    s.push_back("cd " + ATempJarDirPath);
    // cd alone does not switch drives in cmd.
    s.push_back(ATempJarDirPath.substr(0, 2));
    s.push_back("");
    // setlocal keeps the variables set below from outliving the script in the calling cmd.
    s.push_back("setlocal");
    s.push_back("");
    s.push_back("set JarOutName=" + AJarFileName);
    s.push_back("");
    s.push_back("set JDKDir=" + AJDKDir);
    s.push_back("");
    s.push_back("set ANDROID=" + AAndroidSDKDir);
    s.push_back("");
    s.push_back("set ANDROID_PLATFORM=" + AAndroidSDKPlatform);
    s.push_back("");
    s.push_back("set ANDROID_BT=" + AAndroidSDKBuildTools);
    s.push_back("");
    s.push_back("set DX_LIB=%ANDROID_BT%\\lib");
    s.push_back("");
    // PROJ_DIR records the folder after the cd, which is the build folder.
    s.push_back("set PROJ_DIR=%CD%");
    s.push_back("");
    s.push_back("set VERBOSE=0");
    s.push_back("");
    s.push_back("mkdir output 2> nul");
    s.push_back("");
    s.push_back("mkdir output\\classes 2> nul");
    s.push_back("");
    // When VERBOSE is 1, javac gets -verbose. The same variable is later reused as the v among
    // jar's option letters.
    s.push_back("if x%VERBOSE% == x1 SET VERBOSE_FLAG=-verbose");
    s.push_back("");
    // There is one javac run per entry, and each writes its classes to output\classes so that the
    // jar step packs them all.
    for (const std::string& source : AJavaSourceFiles) {
        s.push_back("\"%JDKDir%\\bin\\javac\" %VERBOSE_FLAG% -g -source 1.6 -target 1.6 "
                    "-Xlint:deprecation -cp  \"" +
                    classPath + "\"  -d \"" + ATempJarDirPath + "output\\classes\" " + source);
        s.push_back("");
    }
    s.push_back("if x%VERBOSE% == x1 SET VERBOSE_FLAG=v");
    s.push_back("");
    // -C changes into output\classes and . takes everything there, packed into %JarOutName%
    // relative to the build folder.
    s.push_back("\"%JDKDir%\\bin\\jar\" c%VERBOSE_FLAG%f %JarOutName% -C \"" + ATempJarDirPath +
                "output\\classes\" .");
    // dx writes the dexed jar under the same name the sh twin and RunJarBatToProject use.
    s.push_back("\"%ANDROID_BT%\\dx\" --dex --output " +
                DexedTarget(AJarFileName, ATempDexedJarFilePath) + " " + AJarFileName);
    s.insert(s.end(), 3, "");
    s.push_back("endlocal");
    s.insert(s.end(), 8, "");
    return true;
}

TStringList
GenerateJarShStringList(const std::string& ATempJarDirPath, const std::string& AJDKDir,
                        const std::string& AAndroidSDKDir, const std::string& AAndroidSDKPlatform,
                        const std::string& AAndroidSDKBuildTools, const std::string& AJarFileName,
                        const TStringList* AUsedAndroidJars, const TStringList& AJavaSourceFiles,
                        const std::string& ATempDexedJarFilePath) {
    std::string buildDir = ForwardSlashes(ATempJarDirPath);
    // The .bat just appends; here a missing separator would name a sibling folder.
    if (!buildDir.empty() && buildDir.back() != '/')
        buildDir += '/';
    // Each word is built once: classesWord serves javac and jar, and dexedWord serves removal and
    // conversion.
    const std::string classesWord = ShWord(buildDir + "output/classes");
    const std::string dexedWord =
        ShWord(ForwardSlashes(DexedTarget(AJarFileName, ATempDexedJarFilePath)));

    // Jars are joined by ':', the separator on this side, and each is quoted on its own. With no
    // jars, '' passes an empty argument so -cp still has its value.
    std::string classPath;
    if (AUsedAndroidJars)
        for (const std::string& jar : *AUsedAndroidJars) {
            if (!classPath.empty())
                classPath += ':';
            classPath += ShWord(ForwardSlashes(jar));
        }
    if (classPath.empty())
        classPath = "''";

    TStringList s;
    s.push_back("#!/bin/sh");
    if (!ATempDexedJarFilePath.empty())
        s.push_back("rm -f -- " + dexedWord);
    // || exit 1 stops the script before anything is compiled in the wrong folder.
    s.push_back("cd -- " + ShWord(buildDir) + " || exit 1");
    // Each value is a single sh word, so blanks in paths survive. A %NAME% of an earlier variable
    // becomes ${NAME}.
    s.push_back("JarOutName=" + ShWord(ForwardSlashes(AJarFileName)));
    s.push_back("JDKDir=" + ShWord(ForwardSlashes(AJDKDir)));
    s.push_back("ANDROID=" + ShWord(ForwardSlashes(AAndroidSDKDir)));
    s.push_back("ANDROID_PLATFORM=" + ShWord(ForwardSlashes(AAndroidSDKPlatform)));
    s.push_back("ANDROID_BT=" + ShWord(ForwardSlashes(AAndroidSDKBuildTools)));
    // Both are assigned after ANDROID_BT and the cd, so they expand to its value and to the build
    // folder, as in the .bat.
    s.push_back("DX_LIB=\"$ANDROID_BT/lib\"");
    s.push_back("PROJ_DIR=\"$PWD\"");
    s.push_back("mkdir -p output/classes");
    // Every tool stops the script when it fails, so that its exit code tells the caller and a
    // later step never packs or converts what an earlier one left behind.
    // Current JDKs no longer compile for 1.6.
    for (const std::string& source : AJavaSourceFiles)
        s.push_back("\"$JDKDir/bin/javac\" -g -source 1.8 -target 1.8 -Xlint:deprecation -cp " +
                    classPath + " -d " + classesWord + " " + ShSourceWord(ForwardSlashes(source)) +
                    " || exit 1");
    // Unlike the .bat, the jar name is quoted, so a blank in it does not split the argument.
    s.push_back("\"$JDKDir/bin/jar\" cf \"$JarOutName\" -C " + classesWord + " . || exit 1");
    // Build tools 31 and later have no dx; d8 writes a jar when the output name ends in .jar.
    s.push_back("if [ -x \"$ANDROID_BT/dx\" ]; then");
    s.push_back("    \"$ANDROID_BT/dx\" --dex --output " + dexedWord +
                " \"$JarOutName\" || exit 1");
    s.push_back("elif [ -x \"$ANDROID_BT/d8\" ]; then");
    s.push_back("    \"$ANDROID_BT/d8\" --output " + dexedWord + " \"$JarOutName\" || exit 1");
    // With neither tool present, the script still ends with status 0. The message on stderr is the
    // only sign.
    s.push_back("else");
    s.push_back(
        "    echo \"Neither dx nor d8 found in $ANDROID_BT: the jar was not converted.\" >&2");
    s.push_back("fi");
    return s;
}

void SaveScriptLines(const std::string& APath, const TStringList& ALines) {
    // The lines are joined with CRLF and encoded as ANSI for cmd.
    WriteFileAtomic(APath, EncodeText(JoinLinesCRLF(ALines), TTextEncoding::ANSI));
}

// Lines end in LF only, since a '\r' would become part of each sh command. The text is written as
// its bytes stand, without conversion.
void SaveShScriptLines(const std::string& APath, const TStringList& ALines) {
    std::string text;
    for (const std::string& line : ALines)
        text += line + "\n";
    WriteFileAtomic(APath, text);
    // Convenience only: the engine itself runs it through sh.
    CurrentDisk().MakeExecutable(APath);
}

// Example: C:\x\Gen_Jar_wxapi.bat gives C:\x\Gen_Jar_wxapi.sh.
std::string GetShScriptPath(const std::string& ABatFilePath) {
    return ChangeFileExt(ABatFilePath, ".sh");
}

// The scripts are written, and the one for this platform is started through the current launcher
// without waiting. RunJarBatToProject is the waiting variant.
void GenerateJarBatToProject(const std::string& ATempJarDirPath, const std::string& AJDKDir,
                             const std::string& AAndroidSDKDir,
                             const std::string& AAndroidSDKPlatform,
                             const std::string& AAndroidSDKBuildTools,
                             const std::string& AJarFilePath, const TStringList* AUsedAndroidJars,
                             const TStringList& AJavaSourceFiles,
                             const std::string& AGenJarBatFilePath,
                             const std::string& ATempDexedJarFilePath) {
    LaunchScript(WriteJarScripts(ATempJarDirPath, AJDKDir, AAndroidSDKDir, AAndroidSDKPlatform,
                                 AAndroidSDKBuildTools, AJarFilePath, AUsedAndroidJars,
                                 AJavaSourceFiles, AGenJarBatFilePath, ATempDexedJarFilePath));
}

int RunJarBatToProject(const std::string& ATempJarDirPath, const std::string& AJDKDir,
                       const std::string& AAndroidSDKDir, const std::string& AAndroidSDKPlatform,
                       const std::string& AAndroidSDKBuildTools, const std::string& AJarFilePath,
                       const TStringList* AUsedAndroidJars, const TStringList& AJavaSourceFiles,
                       const std::string& AGenJarBatFilePath,
                       const std::string& ATempDexedJarFilePath, const std::string& ATag,
                       const TGetCommandLineOutputEvent& AReceiver) {
    const std::string script =
        WriteJarScripts(ATempJarDirPath, AJDKDir, AAndroidSDKDir, AAndroidSDKPlatform,
                        AAndroidSDKBuildTools, AJarFilePath, AUsedAndroidJars, AJavaSourceFiles,
                        AGenJarBatFilePath, ATempDexedJarFilePath);
    // The script works in the build folder, so relative names are below it.
    const auto inBuildDir = [&ATempJarDirPath](const std::string& AName) {
        return IsAbsolutePath(AName) ? AName : ATempJarDirPath + AName;
    };
    // Old outputs are deleted first, so a file found after the run can only come from it. A name
    // without a folder is taken as below ATempJarDirPath.
    DeleteFileIfExists(inBuildDir(AJarFilePath));
    DeleteFileIfExists(inBuildDir(DexedTarget(AJarFilePath, ATempDexedJarFilePath)));
    return RunScriptWaiting(script, ATag, AReceiver);
}

std::string GetWeiXinJarBatFilePath(const std::string& AJarGenRootDir) {
    return AJarGenRootDir + "Gen_Jar_" + "wxapi" + ".bat";
}

// The sources are written first, then the scripts. A single *.java pattern entry compiles every
// source in the folder, and an empty dexed path lets GetJarDexedFileName name the output.
void GenerateWeiXinJarBatToProject(
    const std::string& AJarGenRootDir, const std::string& ATempJarDir, const std::string& AJDKDir,
    const std::string& AAndroidSDKDir, const std::string& AAndroidSDKPlatform,
    const std::string& AAndroidSDKBuildTools, const std::string& AJarFilePath,
    const TStringList& AUsedAndroidJars, const std::string& AAndroidPackage,
    const TStringList& AWXEntryActivityLines, const TStringList& AWXPayEntryActivityLines,
    const TStringList& AOnWeixinListenerLines, const TStringList& AWxApiPasLines) {
    const std::string sourceDir =
        WriteWeiXinSources(AJarGenRootDir, ATempJarDir, AAndroidPackage, AWXEntryActivityLines,
                           AWXPayEntryActivityLines, AOnWeixinListenerLines, AWxApiPasLines);
    GenerateJarBatToProject(ATempJarDir, AJDKDir, AAndroidSDKDir, AAndroidSDKPlatform,
                            AAndroidSDKBuildTools, AJarFilePath, &AUsedAndroidJars,
                            {sourceDir + "*.java"}, GetWeiXinJarBatFilePath(AJarGenRootDir), "");
}

// These are the same steps as GenerateWeiXinJarBatToProject, but this call waits and returns the
// exit code or -1, passing each output line to AReceiver.
int RunWeiXinJarBatToProject(
    const std::string& AJarGenRootDir, const std::string& ATempJarDir, const std::string& AJDKDir,
    const std::string& AAndroidSDKDir, const std::string& AAndroidSDKPlatform,
    const std::string& AAndroidSDKBuildTools, const std::string& AJarFilePath,
    const TStringList& AUsedAndroidJars, const std::string& AAndroidPackage,
    const TStringList& AWXEntryActivityLines, const TStringList& AWXPayEntryActivityLines,
    const TStringList& AOnWeixinListenerLines, const TStringList& AWxApiPasLines,
    const std::string& ATag, const TGetCommandLineOutputEvent& AReceiver) {
    const std::string sourceDir =
        WriteWeiXinSources(AJarGenRootDir, ATempJarDir, AAndroidPackage, AWXEntryActivityLines,
                           AWXPayEntryActivityLines, AOnWeixinListenerLines, AWxApiPasLines);
    return RunJarBatToProject(ATempJarDir, AJDKDir, AAndroidSDKDir, AAndroidSDKPlatform,
                              AAndroidSDKBuildTools, AJarFilePath, &AUsedAndroidJars,
                              {sourceDir + "*.java"}, GetWeiXinJarBatFilePath(AJarGenRootDir), "",
                              ATag, AReceiver);
}

// The current launcher is moved out and ALauncher is installed, or OpenScriptDetached when
// ALauncher is empty, so Launcher() never holds an empty function. The previous launcher is
// returned for restoring.
TScriptLauncher SetScriptLauncher(TScriptLauncher ALauncher) {
    TScriptLauncher previous = std::move(Launcher());
    Launcher() = ALauncher ? std::move(ALauncher) : TScriptLauncher(OpenScriptDetached);
    return previous;
}

} // namespace velto
