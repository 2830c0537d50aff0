/*
 * Tests the jar build script generators: the Windows batch lines from GenerateJarBatStringList,
 * the POSIX shell twin from GenerateJarShStringList, dexed file naming and the encoding used to
 * save scripts. On POSIX the tests also run the twin against fake JDK and build tools that record
 * their arguments. GenerateJarBatToProject writes the bat and a .sh twin beside it, then passes
 * the twin's path to the launcher installed with SetScriptLauncher. PlanScriptLaunch chooses
 * between a terminal and plain sh with a log. The fixtures change process-wide state (current
 * folder, launcher, environment) and restore it when they end.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/platform/path.h"
#include "common/platform/process.h"
#include "common/strings.h"
#include "deployment/jar_scripts.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// The bat tests use Windows folders such as D:\work\jar\, which the generator creates; on POSIX
// that is a relative folder, so they run inside a temporary current folder. On Windows the
// folders are below the test's own folder instead (see JarScriptBat::Here).
class ScopedCurrentDir {
public:
    // FOld is captured before the switch, so the destructor can return to it.
    explicit ScopedCurrentDir(const fs::path& ADir) : FOld(fs::current_path()) {
        fs::current_path(ADir);
    }
    ~ScopedCurrentDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if the old folder can no
        // longer be entered.
        fs::current_path(FOld, ec);
    }
    // A copy would switch back to the old folder a second time.
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    fs::path FOld;
};

// Windows-style inputs; BuildDir ends in a backslash, and the generated cd line keeps it.
const std::string BuildDir = "D:\\work\\jar\\";
const std::string JDK = "C:\\Java\\jdk1.8";
const std::string SDK = "C:\\Android\\sdk";
const std::string Platform = "C:\\Android\\sdk\\platforms\\android-26";
const std::string BuildTools = "C:\\Android\\sdk\\build-tools\\26.0.2";
const std::string JarFile = "C:\\out\\wxapi.jar";
const std::string Dexed = "D:\\work\\dexed\\wxapi.jar";
// The first jar refers to %ANDROID_PLATFORM%, which the bat keeps as text and the twin turns into
// a shell variable.
const TStringList Jars = {"%ANDROID_PLATFORM%\\android.jar", "D:\\libs\\support.jar"};
const std::string Pattern = "D:\\work\\jar\\src\\com\\a\\wxapi\\*.java";

// The head stops just after the opening quote of -cp; the jars follow, each ending with ';', and
// then the closing quote.
const std::string CompileHead =
    R"("%JDKDir%\bin\javac" %VERBOSE_FLAG% -g -source 1.6 -target 1.6 -Xlint:deprecation -cp  ")";
const std::string VerboseLine = "if x%VERBOSE% == x1 SET VERBOSE_FLAG=-verbose";
// For jar, the verbose flag is the letter v, placed inside c%VERBOSE_FLAG%f.
const std::string JarVerboseLine = "if x%VERBOSE% == x1 SET VERBOSE_FLAG=v";
const std::string JarLine =
    R"("%JDKDir%\bin\jar" c%VERBOSE_FLAG%f %JarOutName% -C "D:\work\jar\output\classes" .)";

struct JarScriptBat : ::testing::Test {
    // Sources, the build folder and the dexed path are all passed through Here. The generator
    // appends to AStart, which is taken by value, and that list is returned.
    TStringList Bat(const TStringList* AJars, const TStringList& ASources,
                    const std::string& ADexed, TStringList AStart = {}) {
        TStringList sources;
        for (const std::string& source : ASources)
            sources.push_back(Here(source));
        // EXPECT_TRUE lets a false result fail the test while the lines are still returned for the
        // other checks.
        EXPECT_TRUE(GenerateJarBatStringList(Here(BuildDir), JDK, SDK, Platform, BuildTools,
                                             JarFile, AJars, sources, Here(ADexed), AStart));
        return AStart;
    }
    // The text with the D:\work folder where this test has it.
    std::string Here(std::string AText) const {
        // Replaces each "D:\work" with Work. The search resumes after the inserted text, so when
        // Work is "D:\work" itself (POSIX), each match is replaced by itself and skipped instead
        // of being found again.
        const std::string work = "D:\\work";
        for (size_t at = AText.find(work); at != std::string::npos;
             at = AText.find(work, at + Work.size()))
            AText.replace(at, work.size(), Work);
        return AText;
    }
    // Returns the first exact match; if there is none, it records a failure and returns
    // ALines.size() as a not-found mark.
    static size_t IndexOf(const TStringList& ALines, const std::string& ALine) {
        for (size_t i = 0; i < ALines.size(); ++i)
            if (ALines[i] == ALine)
                return i;
        ADD_FAILURE() << "no line " << ALine;
        return ALines.size();
    }

    TempDir Dir;
    // Cwd is declared after Dir, so it switches into a folder that already exists and switches
    // back before Dir is destroyed, since members are destroyed in reverse order.
    ScopedCurrentDir Cwd{Dir.Path()};
#ifdef _WIN32
    // Windows has no drive D: for certain, nor one the test may write to.
    const std::string Work = (Dir.Path() / "work").string();
#else
    // On POSIX, "D:\work" is a relative folder name containing a backslash, created inside the
    // temporary current folder.
    const std::string Work = "D:\\work";
#endif
};

// With a dexed path, the old dexed jar is deleted first. The cd line is followed by a drive change
// to the first two characters of Work: "D:" on POSIX, or the temporary folder's drive on Windows.
TEST_F(JarScriptBat, TypicalInputGivesExactLines) {
    const TStringList expected = {
        Here(R"(del "D:\work\dexed\wxapi.jar")"),
        "@echo off",
        Here(R"(cd D:\work\jar\)"),
        Work.substr(0, 2),
        "",
        "setlocal",
        "",
        R"(set JarOutName=C:\out\wxapi.jar)",
        "",
        R"(set JDKDir=C:\Java\jdk1.8)",
        "",
        R"(set ANDROID=C:\Android\sdk)",
        "",
        R"(set ANDROID_PLATFORM=C:\Android\sdk\platforms\android-26)",
        "",
        R"(set ANDROID_BT=C:\Android\sdk\build-tools\26.0.2)",
        "",
        R"(set DX_LIB=%ANDROID_BT%\lib)",
        "",
        "set PROJ_DIR=%CD%",
        "",
        "set VERBOSE=0",
        "",
        "mkdir output 2> nul",
        "",
        R"(mkdir output\classes 2> nul)",
        "",
        VerboseLine,
        "",
        Here(CompileHead +
             R"(%ANDROID_PLATFORM%\android.jar;D:\libs\support.jar;"  -d "D:\work\jar\output\classes" D:\work\jar\src\com\a\wxapi\*.java)"),
        "",
        JarVerboseLine,
        "",
        Here(JarLine),
        Here(R"("%ANDROID_BT%\dx" --dex --output D:\work\dexed\wxapi.jar C:\out\wxapi.jar)"),
        "",
        "",
        "",
        "endlocal",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
    };
    const TStringList actual = Bat(&Jars, {Pattern}, Dexed);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "line " << i;
    // The build folder exists before the script runs.
    EXPECT_TRUE(fs::is_directory(ToNativePath(Here(BuildDir))));
}

// Generated lines go after the caller's lines; the del line comes first whenever a dexed path is
// given.
TEST_F(JarScriptBat, AppendsAfterExistingLines) {
    const TStringList actual = Bat(&Jars, {Pattern}, Dexed, {"keep"});
    ASSERT_GE(actual.size(), 2u);
    EXPECT_EQ(actual[0], "keep");
    EXPECT_EQ(actual[1], Here(R"(del "D:\work\dexed\wxapi.jar")"));
}

TEST_F(JarScriptBat, WithoutClassPathJarsHasEmptyQuotes) {
    const std::string expected =
        Here(CompileHead + R"("  -d "D:\work\jar\output\classes" src\A.java)");
    const TStringList none;
    // A null list and an empty list give the same compile line, with nothing between the -cp
    // quotes.
    for (const TStringList* jars : {static_cast<const TStringList*>(nullptr), &none}) {
        const TStringList lines = Bat(jars, {"src\\A.java"}, Dexed);
        // The first compile line sits two lines after the verbose line, with one blank line in
        // between.
        EXPECT_EQ(lines[IndexOf(lines, VerboseLine) + 2], expected);
    }
}

// Each source entry gets its own compile line followed by a blank line. With no sources, no
// compile line is written and the jar verbose line follows after a single blank.
TEST_F(JarScriptBat, CompileLinesFollowTheSourceEntries) {
    const TStringList two = Bat(&Jars, {"src\\A.java", "src\\b\\*.java"}, Dexed);
    const size_t start = IndexOf(two, VerboseLine);
    ASSERT_LT(start + 6, two.size());
    EXPECT_EQ(two[start + 1], "");
    EXPECT_TRUE(two[start + 2].starts_with(CompileHead));
    EXPECT_TRUE(two[start + 2].ends_with(R"(output\classes" src\A.java)"));
    EXPECT_EQ(two[start + 3], "");
    EXPECT_TRUE(two[start + 4].ends_with(R"(output\classes" src\b\*.java)"));
    EXPECT_EQ(two[start + 5], "");
    EXPECT_EQ(two[start + 6], JarVerboseLine);

    const TStringList none = Bat(&Jars, {}, Dexed);
    const size_t at = IndexOf(none, VerboseLine);
    ASSERT_LT(at + 5, none.size());
    EXPECT_EQ(none[at + 1], "");
    EXPECT_EQ(none[at + 2], JarVerboseLine);
    EXPECT_EQ(none[at + 4], Here(JarLine));
    EXPECT_TRUE(none[at + 5].starts_with(R"("%ANDROID_BT%\dx" --dex --output )"));
    for (const std::string& line : none)
        EXPECT_FALSE(line.starts_with(CompileHead));
}

// With no dexed path there is no del line, and dx writes into the build folder under the name from
// GetJarDexedFileName.
TEST_F(JarScriptBat, WithoutDexedPathDexesIntoTheBuildFolder) {
    const TStringList lines = Bat(&Jars, {Pattern}, "");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "@echo off");
    EXPECT_EQ(lines[IndexOf(lines, Here(JarLine)) + 1],
              R"("%ANDROID_BT%\dx" --dex --output wxapi-dexed.jar C:\out\wxapi.jar)");
}

// Only the last extension is replaced. A dot in a folder name is not taken as one, a name without
// an extension still gets "-dexed.jar", and either separator ends the folder part.
TEST(JarScriptName, DexedFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\x\\wxapi.jar", "wxapi-dexed.jar"}, {"wxapi.jar", "wxapi-dexed.jar"},
        {"C:\\x\\R.v2.jar", "R.v2-dexed.jar"},   {"C:\\x.y\\classes", "classes-dexed.jar"},
        {"/tmp/out/R.jar", "R-dexed.jar"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(GetJarDexedFileName(input), expected) << input;
}

// Every line, including empty ones, ends in CRLF; there is no BOM, and text is encoded in the code
// page named by VELTOSDK_ANSI_CODEPAGE.
TEST(JarScriptFile, SavedWithCrLfWithoutBomInTheAnsiCodePage) {
    TempDir dir;
    const std::string path = dir.File("gen.bat");
    {
        // ScopedEnv restores the variable at the end of the block, so the later saves use the
        // default code page on ASCII text.
        ScopedEnv ansi("VELTOSDK_ANSI_CODEPAGE", "CP936");
        SaveScriptLines(path, {"@echo off", "echo 中文", "", ""});
    }
    EXPECT_EQ(ReadBytes(path), "@echo off\r\necho \xD6\xD0\xCE\xC4\r\n\r\n\r\n");

    // A second save replaces the whole file instead of appending to it.
    SaveScriptLines(path, {"endlocal"});
    EXPECT_EQ(ReadBytes(path), "endlocal\r\n");

    // The missing folder is not created; saving throws EFileError.
    EXPECT_THROW(SaveScriptLines(dir.File("missing/gen.bat"), {"x"}), EFileError);
}

// A launcher that records instead of starting anything.
struct LauncherFixture : ::testing::Test {
    void SetUp() override {
        // SetScriptLauncher returns the launcher it replaces, and TearDown puts that one back.
        FPrevious = SetScriptLauncher([this](const std::string& p) { Launched.push_back(p); });
    }
    void TearDown() override { SetScriptLauncher(std::move(FPrevious)); }

    // The script paths passed to the launcher, in call order.
    std::vector<std::string> Launched;

private:
    TScriptLauncher FPrevious;
};

#ifndef _WIN32

// Single-quotes for sh: each ' becomes '\'' (close, escaped quote, reopen), so a'b turns into
// 'a'\''b'.
std::string ShQ(const std::string& AText) {
    std::string out = "'";
    for (char c : AText)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string PathText(const fs::path& APath) {
    return APath.string();
}

// In the twin, backslashes become slashes, and each path is single-quoted after --. Jars are
// joined with ':', and %ANDROID_PLATFORM% becomes "${ANDROID_PLATFORM}" so the shell expands it. A
// pattern's *.java stays outside the quotes so it globs, while "src\A b.java" stays one argument.
// Every tool ends in || exit 1, and dx is tried before d8.
TEST(JarScriptSh, TypicalInputGivesExactLines) {
    const TStringList expected = {
        "#!/bin/sh",
        "rm -f -- 'D:/work/dexed/wxapi.jar'",
        "cd -- 'D:/work/jar/' || exit 1",
        "JarOutName='C:/out/wxapi.jar'",
        "JDKDir='C:/Java/jdk1.8'",
        "ANDROID='C:/Android/sdk'",
        "ANDROID_PLATFORM='C:/Android/sdk/platforms/android-26'",
        "ANDROID_BT='C:/Android/sdk/build-tools/26.0.2'",
        R"(DX_LIB="$ANDROID_BT/lib")",
        R"(PROJ_DIR="$PWD")",
        "mkdir -p output/classes",
        R"("$JDKDir/bin/javac" -g -source 1.8 -target 1.8 -Xlint:deprecation -cp "${ANDROID_PLATFORM}/android.jar":'D:/libs/support.jar' -d 'D:/work/jar/output/classes' 'D:/work/jar/src/com/a/wxapi/'*.java || exit 1)",
        R"("$JDKDir/bin/javac" -g -source 1.8 -target 1.8 -Xlint:deprecation -cp "${ANDROID_PLATFORM}/android.jar":'D:/libs/support.jar' -d 'D:/work/jar/output/classes' 'src/A b.java' || exit 1)",
        R"("$JDKDir/bin/jar" cf "$JarOutName" -C 'D:/work/jar/output/classes' . || exit 1)",
        R"(if [ -x "$ANDROID_BT/dx" ]; then)",
        R"(    "$ANDROID_BT/dx" --dex --output 'D:/work/dexed/wxapi.jar' "$JarOutName" || exit 1)",
        R"(elif [ -x "$ANDROID_BT/d8" ]; then)",
        R"(    "$ANDROID_BT/d8" --output 'D:/work/dexed/wxapi.jar' "$JarOutName" || exit 1)",
        "else",
        R"(    echo "Neither dx nor d8 found in $ANDROID_BT: the jar was not converted." >&2)",
        "fi",
    };
    EXPECT_EQ(GenerateJarShStringList(BuildDir, JDK, SDK, Platform, BuildTools, JarFile, &Jars,
                                      {Pattern, "src\\A b.java"}, Dexed),
              expected);

    // bare has no dexed path, so there is no rm line and cd comes right after the shebang. Null
    // jars give -cp '', and dx writes the default dexed name.
    const TStringList bare = GenerateJarShStringList(BuildDir, JDK, SDK, Platform, BuildTools,
                                                     JarFile, nullptr, {"A.java"}, "");
    EXPECT_EQ(bare[1], "cd -- 'D:/work/jar/' || exit 1");
    EXPECT_TRUE(bare[10].find(" -cp '' -d ") != std::string::npos) << bare[10];
    EXPECT_EQ(bare[13], R"(    "$ANDROID_BT/dx" --dex --output 'wxapi-dexed.jar' "$JarOutName" || exit 1)");
}

// A fake JDK and fake build tools under a temporary folder. Every tool records its name and
// arguments (NUL-separated, an END token per call), creates the file named after --output and
// prints "<tool> ran". javac waits while the file "hold" exists (at most 10 s).
struct JarScriptRun : LauncherFixture {
    void SetUp() override {
        // The base SetUp runs first so the recording launcher is in place before any generator
        // runs.
        LauncherFixture::SetUp();
        JDKDir = PathText(Dir.Path() / "jdk");
        Tool(Dir.Path() / "jdk" / "bin" / "javac", "javac");
        Tool(Dir.Path() / "jdk" / "bin" / "jar", "jar");
    }

    void Tool(const fs::path& APath, const std::string& AName) {
        const std::string record = PathText(Dir.Path() / "calls");
        std::string text = "#!/bin/sh\n";
        // Only javac gets the wait loop: at most 200 rounds of 0.05 s, which is the 10 s cap.
        if (AName == "javac")
            text += "i=0; while [ -f " + ShQ(PathText(Dir.Path() / "hold")) +
                    " ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n";
        // NUL terminators keep arguments that contain blanks, quotes or newlines intact. The
        // output file is created empty, as a real tool would leave a file there.
        text += "printf '%s\\000' " + AName + " >> " + ShQ(record) + "\n" +
                "for a in \"$@\"; do printf '%s\\000' \"$a\" >> " + ShQ(record) + "; done\n" +
                "printf 'END\\000' >> " + ShQ(record) + "\n" +
                "out=; prev=\n"
                "for a in \"$@\"; do if [ \"$prev\" = --output ]; then out=$a; fi; prev=$a; done\n"
                "if [ -n \"$out\" ]; then : > \"$out\"; fi\n"
                "echo '" +
                AName + " ran'\n";
        WriteBytes(APath, text);
        // owner_all replaces the permissions with read, write and execute for the owner, so sh can
        // run the file directly.
        fs::permissions(APath, fs::perms::owner_all);
    }

    // A build-tools folder holding the named fake tools.
    std::string BuildToolsWith(const std::vector<std::string>& ATools) {
        // The folder name follows from the tool list, for example "bt-d8-dx" for {"d8","dx"} and
        // "bt" for none, so each combination gets its own folder.
        std::string name = "bt";
        for (const std::string& tool : ATools)
            name += "-" + tool;
        for (const std::string& tool : ATools)
            Tool(Dir.Path() / name / tool, tool);
        // This makes the folder exist even when the list is empty.
        fs::create_directories(Dir.Path() / name);
        return PathText(Dir.Path() / name);
    }

    std::string RunSh(const std::string& AScript) {
        std::string output;
        // RunProcess runs in the temporary folder and appends every chunk of output; a false
        // result fails the test.
        EXPECT_TRUE(RunProcess("/bin/sh \"" + PathText(ToNativePath(AScript)) + "\"",
                               PathText(Dir.Path()), [&](std::string_view p) { output += p; }));
        return output;
    }

    // Each recorded call: the tool name, then its arguments.
    std::vector<TStringList> Calls() const {
        std::vector<TStringList> calls;
        // No calls file means no tool ran.
        if (!fs::exists(Dir.Path() / "calls"))
            return calls;
        const std::string bytes = ReadBytes(Dir.Path() / "calls");
        TStringList current;
        size_t start = 0;
        // Tokens after the last END, which no call finished, are dropped.
        for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
            std::string token = bytes.substr(start, end - start);
            if (token == "END") {
                calls.push_back(current);
                current.clear();
            } else {
                current.push_back(token);
            }
        }
        return calls;
    }

    bool AnyFileNamed(const std::string& AName) const {
        for (const auto& entry : fs::recursive_directory_iterator(Dir.Path()))
            if (entry.path().filename() == AName)
                return true;
        return false;
    }

    TempDir Dir;
    std::string JDKDir;
};

TEST_F(JarScriptRun, ShRunsTheToolsWithDxOrD8) {
    // Windows-style folders on purpose: the twin turns every '\' into '/'.
    const std::string root = PathText(Dir.Path());
    const std::string build = root + "\\build dir\\";
    const std::string buildPosix = root + "/build dir/";
    const std::string platform = root + "\\platforms\\android-33";
    WriteBytes(Dir.Path() / "build dir" / "src" / "B.java", "class B {}");
    WriteBytes(Dir.Path() / "build dir" / "src" / "A.java", "class A {}");
    const TStringList jars = {"%ANDROID_PLATFORM%\\android.jar", root + "\\libs\\x y.jar"};
    // The glob expands in sorted order, so A.java comes before B.java.
    const TStringList javac = {"javac",
                               "-g",
                               "-source",
                               "1.8",
                               "-target",
                               "1.8",
                               "-Xlint:deprecation",
                               "-cp",
                               root + "/platforms/android-33/android.jar:" + root + "/libs/x y.jar",
                               "-d",
                               buildPosix + "output/classes",
                               buildPosix + "src/A.java",
                               buildPosix + "src/B.java"};
    const TStringList jar = {"jar", "cf", "wx.jar", "-C", buildPosix + "output/classes", "."};
    const TStringList dx = {"dx", "--dex", "--output", "wx-dexed.jar", "wx.jar"};
    const TStringList d8 = {"d8", "--output", "wx-dexed.jar", "wx.jar"};

    struct Case {
        std::vector<std::string> Tools;
        std::vector<TStringList> Expected;
    };
    // dx alone, or d8 and dx together, run dx; d8 alone runs d8; with neither, no dex call is
    // made.
    const Case cases[] = {
        {{"dx"}, {javac, jar, dx}},
        {{"d8", "dx"}, {javac, jar, dx}},
        {{"d8"}, {javac, jar, d8}},
        {{}, {javac, jar}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tools.empty() ? "no dex tool" : c.Tools.front());
        // Leftovers from the previous case are cleared so that each case's checks see only its own
        // run.
        fs::remove(Dir.Path() / "calls");
        fs::remove(Dir.Path() / "build dir" / "wx-dexed.jar");
        const std::string bat = root + "\\gen.bat";
        // An empty dexed path makes dx or d8 write wx-dexed.jar in the build folder, because the
        // script has already changed into it.
        GenerateJarBatToProject(build, JDKDir, root + "\\sdk", platform, BuildToolsWith(c.Tools),
                                "wx.jar", &jars, {build + "src\\*.java"}, bat, "");
        const std::string output = RunSh(GetShScriptPath(bat));
        EXPECT_EQ(Calls(), c.Expected);
        EXPECT_TRUE(fs::is_directory(Dir.Path() / "build dir" / "output" / "classes"));
        // The dexed jar appears only when a fake dex tool ran, since it creates the file after
        // --output.
        EXPECT_EQ(fs::exists(Dir.Path() / "build dir" / "wx-dexed.jar"), !c.Tools.empty());
        if (c.Tools.empty()) {
            EXPECT_NE(output.find("Neither dx nor d8 found in"), std::string::npos) << output;
        }
    }
}

TEST_F(JarScriptRun, ShStopsAtTheFirstFailingToolWithItsFailure) {
    const std::string root = PathText(Dir.Path());
    const std::string bt = BuildToolsWith({"dx"});
    const std::string bat = root + "/gen.bat";
    // Each tool in turn fails: nothing after it runs and the script's exit code says so.
    const struct {
        fs::path Tool;
        std::vector<std::string> Ran;
    } cases[] = {
        {Dir.Path() / "jdk" / "bin" / "javac", {}},
        {Dir.Path() / "jdk" / "bin" / "jar", {"javac", "javac"}},
        {fs::path(bt) / "dx", {"javac", "javac", "jar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tool.string());
        // All three tools are rewritten for each case, because the previous case replaced one of
        // them with a failing script.
        Tool(Dir.Path() / "jdk" / "bin" / "javac", "javac");
        Tool(Dir.Path() / "jdk" / "bin" / "jar", "jar");
        Tool(fs::path(bt) / "dx", "dx");
        WriteBytes(c.Tool, "#!/bin/sh\necho failed\nexit 1\n");
        fs::permissions(c.Tool, fs::perms::owner_all);
        fs::remove(Dir.Path() / "calls");
        // Two sources give two compile lines, and so two javac calls before jar.
        GenerateJarBatToProject(root + "/b/", JDKDir, "sdk", "plat", bt, "o.jar", nullptr,
                                {"A.java", "B.java"}, bat, "");
        int exitCode = 0;
        // The || exit 1 after the failing tool makes the script's exit code 1.
        RunProcess("/bin/sh \"" + GetShScriptPath(bat) + "\"", root, nullptr, &exitCode);
        EXPECT_EQ(exitCode, 1);
        std::vector<std::string> ran;
        for (const TStringList& call : Calls())
            ran.push_back(call.front());
        EXPECT_EQ(ran, c.Ran);
    }
}

TEST_F(JarScriptRun, ShWritesTheTwinBesideTheBatAndLaunchesIt) {
    const std::string bat = PathText(Dir.Path() / "gen.bat");
    const TStringList sources = {"src\\*.java"};
    // The twin is named after the bat with .sh in the same folder.
    GenerateJarBatToProject(Dir.File("b\\"), JDKDir, "sdk", "plat", "bt", "o.jar", nullptr, sources,
                            bat, Dir.File("o-dexed.jar"));
    const std::string batBytes = ReadBytes(bat);
    // The saved bat ends each line in CRLF, and the trailing empty lines show up as eight extra
    // CRLFs after endlocal.
    EXPECT_TRUE(batBytes.starts_with("del \"" + Dir.File("o-dexed.jar") + "\"\r\n@echo off\r\n"));
    EXPECT_TRUE(batBytes.ends_with("endlocal\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));

    const std::string sh = PathText(Dir.Path() / "gen.sh");
    EXPECT_EQ(GetShScriptPath(bat), sh);
    std::string expected;
    for (const std::string& line :
         GenerateJarShStringList(Dir.File("b\\"), JDKDir, "sdk", "plat", "bt", "o.jar", nullptr,
                                 sources, Dir.File("o-dexed.jar")))
        expected += line + "\n";
    EXPECT_EQ(ReadBytes(sh), expected);
    // The twin is made executable before it is handed to the launcher.
    EXPECT_NE(fs::status(sh).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(Launched, std::vector<std::string>{sh});
}

TEST_F(JarScriptRun, ShHostileNamesRunNoCommand) {
    // Folder and file names made of shell metacharacters, quotes, a newline and %...% or $...
    // text, which must all reach the tools as plain text.
    const std::string hostile[] = {
        "x\"; touch pwned; \"",        "a'b;$(touch pwned)", "`touch pwned`",
        "a b & touch pwned | cat > y", "nl\ntouch pwned\n",  "p%PATH%q $HOME",
    };
    const std::string root = PathText(Dir.Path());
    // An empty build-tools folder means no dex call, so exactly three calls are expected: javac
    // twice, then jar.
    const std::string bt = BuildToolsWith({});
    for (const std::string& h : hostile) {
        SCOPED_TRACE(h);
        fs::remove(Dir.Path() / "calls");
        const std::string build = root + "/" + h + "/";
        WriteBytes(Dir.Path() / h / "src" / "A.java", "class A {}");
        const std::string dexed = root + "/" + h + "-dexed.jar";
        // The stale file shows that rm -f hit exactly this path: it is gone after the run.
        WriteBytes(dexed, "stale");
        // %ANDROID_BT% inside the -cp list expands to the build-tools folder, and h stays literal
        // next to it.
        const TStringList jars = {"%ANDROID_BT%\\" + h + ".jar", build + "lib.jar"};
        // This pattern matches no file, so the shell hands it to javac unchanged.
        const std::string badPattern = build + "src/*" + h + ".java";
        const std::string bat = root + "/gen.bat";
        GenerateJarBatToProject(build, JDKDir, root, root, bt, h + ".jar", &jars,
                                {build + "src\\*.java", badPattern}, bat, dexed);
        const std::string output = RunSh(GetShScriptPath(bat));

        EXPECT_FALSE(AnyFileNamed("pwned")) << output;
        EXPECT_FALSE(fs::exists(dexed)) << "rm -f got another path";
        const std::vector<TStringList> calls = Calls();
        ASSERT_EQ(calls.size(), 3u) << output;
        // Index 8 is the value after -cp, and index 10 the value after -d.
        EXPECT_EQ(calls[0][8], bt + "/" + h + ".jar:" + build + "lib.jar");
        EXPECT_EQ(calls[0][10], build + "output/classes");
        EXPECT_EQ(calls[0].back(), build + "src/A.java");
        // A pattern with unusual characters stays one literal argument.
        EXPECT_EQ(calls[1].back(), badPattern);
        EXPECT_EQ(calls[2],
                  (TStringList{"jar", "cf", h + ".jar", "-C", build + "output/classes", "."}));
    }
}

TEST_F(JarScriptRun, DefaultLauncherRunsDetachedIntoALog) {
    // An empty launcher puts the default one back; with both display variables unset, the plan is
    // plain sh with a log.
    SetScriptLauncher({});
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    const std::string build = Dir.File("b") + "/";
    WriteBytes(Dir.Path() / "b" / "src" / "A.java", "class A {}");
    // While hold exists, the fake javac waits, which holds up the whole script.
    WriteBytes(Dir.Path() / "hold", "");

    GenerateJarBatToProject(build, JDKDir, "sdk", "plat", BuildToolsWith({"dx"}), "o.jar", nullptr,
                            {build + "src/*.java"}, Dir.File("gen.bat"), "");
    const fs::path log = Dir.Path() / "gen.log";
    // javac is held, so a launcher that waited for the script could not have returned yet.
    EXPECT_EQ(ReadBytes(log).find("dx ran"), std::string::npos);
    fs::remove(Dir.Path() / "hold");

    std::string text;
    // Polls for at most 200 × 50 ms = 10 s, until dx's line appears.
    for (int i = 0; i < 200 && text.find("dx ran") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = ReadBytes(log);
    }
    // The log receives each tool's output in run order.
    EXPECT_EQ(text, "javac ran\njar ran\ndx ran\n");
    EXPECT_TRUE(fs::exists(Dir.Path() / "b" / "o-dexed.jar"));
}

TEST(JarScriptLaunch, PlanPrefersATerminalOnlyWithADisplay) {
    TempDir dir;
    const fs::path both = dir.Path() / "both";
    const fs::path xtermOnly = dir.Path() / "xterm-only";
    const fs::path none = dir.Path() / "none";
    // Creates a stub program that is executable or only readable; the plan skips programs it
    // cannot run.
    auto program = [](const fs::path& APath, bool AExecutable) {
        WriteBytes(APath, "#!/bin/sh\n");
        fs::permissions(APath, AExecutable ? fs::perms::owner_all : fs::perms::owner_read);
    };
    program(both / "x-terminal-emulator", true);
    program(both / "xterm", true);
    program(xtermOnly / "x-terminal-emulator", false); // not executable: skipped
    program(xtermOnly / "xterm", true);
    fs::create_directories(none);

    // The script is given with a backslash separator; the plan runs the native gen.sh and logs to
    // gen.log beside it.
    const std::string script = PathText(dir.Path()) + "\\gen.sh";
    const std::string native = PathText(dir.Path() / "gen.sh");
    struct Case {
        const char* Display;
        const char* Wayland;
        fs::path Path;
        std::string Terminal; // empty: plain sh with a log
    };
    // A terminal is used only when DISPLAY or WAYLAND_DISPLAY is non-empty and an executable
    // terminal is on PATH, and x-terminal-emulator is preferred over xterm. Empty strings count as
    // no display.
    const Case cases[] = {
        {":0", nullptr, both, PathText(both / "x-terminal-emulator")},
        {nullptr, "wayland-0", xtermOnly, PathText(xtermOnly / "xterm")},
        {"", "", both, ""},
        {nullptr, nullptr, both, ""},
        {":0", nullptr, none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PathText(c.Path) + " " + (c.Display ? c.Display : "-"));
        ScopedEnv display("DISPLAY", c.Display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.Wayland);
        // PATH is narrowed to one folder, so only that folder is searched for terminals.
        ScopedEnv path("PATH", PathText(c.Path).c_str());
        const TScriptLaunchPlan plan = PlanScriptLaunch(script);
        if (c.Terminal.empty()) {
            EXPECT_EQ(plan.Argv, (std::vector<std::string>{"/bin/sh", native}));
            EXPECT_EQ(plan.LogPath, PathText(dir.Path() / "gen.log"));
        } else {
            EXPECT_EQ(plan.Argv, (std::vector<std::string>{c.Terminal, "-e", "/bin/sh", native}));
            EXPECT_EQ(plan.LogPath, "");
        }
    }
}

using WeiXinJar = JarScriptRun;

// The generator writes three Java sources and a pas file under the app's package, then the bat and
// its twin.
TEST_F(WeiXinJar, SourcesPackageAndScript) {
    const std::string root = PathText(Dir.Path());
    const std::string genRoot = root + "\\gen\\";
    const std::string jarDir = root + "\\tmp\\jar\\";
    const std::string jarPath = root + "\\out\\wxapi.jar";
    const TStringList platformJar = {"%ANDROID_PLATFORM%\\android.jar"};
    // In the Java output only the dotted package is replaced, so the slash form in the comment
    // stays. In the pas output the slash form is replaced as well.
    const std::string javaLine = "package com.zelmarq.veltoui.wxapi; // com/zelmarq/veltoui";
    const std::string pasLine = "'com/zelmarq/veltoui/wxapi/WXEntryActivity' com.zelmarq.veltoui";

    GenerateWeiXinJarBatToProject(genRoot, jarDir, JDKDir, root + "\\sdk", root + "\\plat",
                                  BuildToolsWith({"dx"}), jarPath, platformJar, "com.example.app",
                                  {"// entry", javaLine}, {"// pay", javaLine},
                                  {"// listener", javaLine}, {pasLine});

    const fs::path wxapi = Dir.Path() / "tmp" / "jar" / "src" / "com" / "example" / "app" / "wxapi";
    const std::string javaOut = "package com.example.app.wxapi; // com/zelmarq/veltoui\r\n";
    // The folder follows from the package, and each source is its header line plus the rewritten
    // line, with CRLF line ends.
    EXPECT_EQ(ReadBytes(wxapi / "WXEntryActivity.java"), "// entry\r\n" + javaOut);
    EXPECT_EQ(ReadBytes(wxapi / "WXPayEntryActivity.java"), "// pay\r\n" + javaOut);
    EXPECT_EQ(ReadBytes(wxapi / "OnWeixinListener.java"), "// listener\r\n" + javaOut);
    EXPECT_EQ(ReadBytes(Dir.Path() / "tmp" / "jar" / "Androidapi.JNI.wxapi.pas"),
              "'com/example/app/wxapi/WXEntryActivity' com.example.app\r\n");

    const std::string bat = genRoot + "Gen_Jar_wxapi.bat";
    const TStringList batLines = SplitLines(ReadBytes(ToNativePath(bat)));
    ASSERT_GT(batLines.size(), 30u);
    EXPECT_EQ(batLines[0], "@echo off");
    EXPECT_EQ(batLines[28], CompileHead + platformJar[0] + ";\"  -d \"" + jarDir +
                                "output\\classes\" " + jarDir +
                                "src\\com\\example\\app\\wxapi\\*.java");
    EXPECT_EQ(batLines[33], R"("%ANDROID_BT%\dx" --dex --output wxapi-dexed.jar )" + jarPath);
    ASSERT_EQ(Launched, std::vector<std::string>{GetShScriptPath(bat)});

    // The twin compiles exactly the three written sources.
    RunSh(Launched[0]);
    const std::vector<TStringList> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    const std::string src = root + "/tmp/jar/src/com/example/app/wxapi/";
    EXPECT_EQ(TStringList(calls[0].end() - 3, calls[0].end()),
              (TStringList{src + "OnWeixinListener.java", src + "WXEntryActivity.java",
                           src + "WXPayEntryActivity.java"}));
    EXPECT_EQ(calls[0][8], root + "/plat/android.jar");
    EXPECT_EQ(calls[2],
              (TStringList{"dx", "--dex", "--output", "wxapi-dexed.jar", root + "/out/wxapi.jar"}));
    // The dexed jar is created in the jar folder, since the script changes into it before dx runs.
    EXPECT_TRUE(fs::exists(Dir.Path() / "tmp" / "jar" / "wxapi-dexed.jar"));
}

#endif

} // namespace
} // namespace velto
