// VeltoSDKHelper as a build step runs it: a process with a project path, its standard output
// read back.

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "common/date_time.h"
#include "common/platform/encoding.h"
#include "common/platform/process.h"
#include "support/android_tools.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// Holds the bundled examples. VeltoDemo is copied from here into each test's temporary folder, so
// the helper writes into the copy.
const fs::path Examples = test::ExamplesDir();

// ExitCode starts at -1 and is handed to RunProcess to fill. Started is false when the process
// could not be started.
struct THelperRun {
    bool Started = false;
    std::string Output; // standard output and error together
    int ExitCode = -1;
};

// Each argument is wrapped in double quotes, so paths with spaces stay single arguments. An empty
// AWorkDir is passed to RunProcess unchanged.
THelperRun RunHelper(const std::vector<std::string>& AArguments, const std::string& AWorkDir = "") {
    std::string line = "\"" + std::string(VELTOSDK_HELPER_EXE) + "\"";
    for (const auto& a : AArguments)
        line += " \"" + a + "\"";
    THelperRun run;
    run.Started = RunProcess(
        line, AWorkDir, [&](std::string_view APiece) { run.Output.append(APiece); }, &run.ExitCode);
#ifdef _WIN32
    // A console program's output there: text mode (every line ends in CR LF) in the ANSI code page.
    std::string lines;
    // Drops the CR of each CR LF pair and fails the test for any LF without a CR before it, so
    // Output holds LF line ends only and can be compared with the same expected strings on every
    // platform. For example, "a\r\nb\n" becomes "a\nb\n" and reports the second line.
    for (size_t i = 0; i < run.Output.size(); ++i) {
        if (run.Output[i] == '\r' && i + 1 < run.Output.size() && run.Output[i + 1] == '\n')
            continue;
        if (run.Output[i] == '\n' && (i == 0 || run.Output[i - 1] != '\r'))
            ADD_FAILURE() << "a line ends without CR: " << run.Output;
        lines += run.Output[i];
    }
    // The text is decoded only after the line ends are fixed, so the messages compare with the
    // tests' string literals.
    run.Output = DecodeText(lines, TTextEncoding::ANSI);
#endif
    return run;
}

// Members are built in declaration order, so Dir exists before the two paths are taken from it.
// Each test gets its own log folder and registry store for its whole duration.
struct HelperFixture : ::testing::Test {
    TempDir Dir;
    ScopedEnv Logs{"VELTOSDK_LOG_DIR", (Dir.Path() / "log").c_str()};
    ScopedEnv Registry{"VELTOSDK_REGISTRY", (Dir.Path() / "HKCU.reg").c_str()};

    // The log is written in the ANSI code page.
    std::string LogText() {
        // The file name carries today's date as FormatDate gives it, so the helper must have
        // logged on the same day.
        return DecodeText(
            ReadBytes(Dir.Path() / "log" / ("VeltoUI " + FormatDate(NowDateTime()) + ".log")),
            TTextEncoding::ANSI);
    }
};

TEST_F(HelperFixture, WithoutAProjectItLogsItsStartAndTellsAMissingGivenOne) {
    // No project given and the sample project absent: nothing to do, silently.
    THelperRun run = RunHelper({});
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(run.ExitCode, 0);
    // A project that was asked for and is not there is the caller's error.
    const std::string missing = (Dir.Path() / "missing.dproj").string();
    // The second argument does not change the outcome, but it shows up in the logged command line
    // checked below.
    run = RunHelper({missing, "ignored"});
    EXPECT_EQ(run.Output, "VeltoSDKHelper: project file '" + missing + "' does not exist\n");
    // The exit codes seen in these tests are 0 for nothing to do or success, 1 for the Android SDK
    // message, 2 for a missing project and 3 for an error.
    EXPECT_EQ(run.ExitCode, 2);
    const std::string log = LogText();
    // The log writes each part of the command line followed by a space and ends the line with CR
    // LF on every platform.
    EXPECT_NE(log.find("  Method:" + std::string(VELTOSDK_HELPER_EXE) + " \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("missing.dproj ignored \r\n"), std::string::npos) << log;
}

TEST_F(HelperFixture, ErrorsArePrintedAsClassNameAndMessage) {
    // A registry store the helper cannot read is an error it reports and survives.
    WriteBytes(Dir.Path() / "HKCU.reg", "not a registry export");
    fs::copy(Examples / "VeltoDemo", Dir.Path() / "VeltoDemo", fs::copy_options::recursive);
    THelperRun run = RunHelper({(Dir.Path() / "VeltoDemo" / "VeltoDemo.dproj").string()});
    ASSERT_TRUE(run.Started);
    // rfind starting at position 0 can only match at the start, so this checks that Output begins
    // with the class name.
    EXPECT_EQ(run.Output.rfind("ERegistryError: ", 0), 0u) << run.Output;
    EXPECT_NE(run.Output.find((Dir.Path() / "HKCU.reg").string()), std::string::npos) << run.Output;
    EXPECT_EQ(run.ExitCode, 3);
}

TEST_F(HelperFixture, HelpAndVersionArePrintedWithoutARun) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        THelperRun run = RunHelper({option});
        EXPECT_TRUE(run.Output.starts_with("Usage: VeltoSDKHelper [project.dproj]\n"))
            << run.Output;
        EXPECT_NE(run.Output.find("--version"), std::string::npos);
        EXPECT_EQ(run.ExitCode, 0);
    }
    THelperRun run = RunHelper({"--version"});
    EXPECT_TRUE(
        std::regex_match(run.Output, std::regex("VeltoSDKHelper [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << run.Output;
    EXPECT_EQ(run.ExitCode, 0);
    // No log folder appears, so help and version return before any logging starts.
    EXPECT_FALSE(fs::exists(Dir.Path() / "log"));
}

TEST_F(HelperFixture, EngineTextsArePrintedWithTheirTags) {
    // The store can be read, but its default Android SDK entry is empty, which the helper answers
    // with its SDK configuration message and exit code 1.
    WriteBytes(Dir.Path() / "HKCU.reg",
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs]\r\n"
               "\"Default_Android\"=\"\"\r\n\r\n");
    fs::copy(Examples / "VeltoDemo", Dir.Path() / "VeltoDemo", fs::copy_options::recursive);
    THelperRun run = RunHelper({(Dir.Path() / "VeltoDemo" / "VeltoDemo.dproj").string()});
    EXPECT_EQ(run.Output, "Delphi的AndroidSDK配置有问题!\n");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(LogText().find("  Method:Delphi的AndroidSDK配置有问题!\r\n"), std::string::npos);
}

TEST_F(HelperFixture, GeneratesTheRJarAndAnswersASecondRunFromTheCache) {
    if (!test::AndroidToolsInstalled())
        GTEST_SKIP() << "aapt and the JDK are installed by ./test";
    fs::copy(Examples / "VeltoDemo", Dir.Path() / "VeltoDemo", fs::copy_options::recursive);
    test::PrepareAndroidTools(Dir.Path(), (Dir.Path() / "HKCU.reg").string());
    const std::string project = (Dir.Path() / "VeltoDemo" / "VeltoDemo.dproj").string();

    // A relative path, as a build step in the project's parent folder gives it.
    THelperRun first = RunHelper({"VeltoDemo/VeltoDemo.dproj"}, Dir.Path().string());
    EXPECT_EQ(first.ExitCode, 0);
    EXPECT_NE(first.Output.find("paysdk_aar:准备生成R.java\n"), std::string::npos) << first.Output;
    EXPECT_NE(first.Output.find("生成R.jar:准备执行命令:"), std::string::npos);
    EXPECT_NE(first.Output.find("生成R.jar:任务结束\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(Dir.Path() / "VeltoDemo" / "VeltoSDK_JarGen" / "VeltoDemo" / "R_JAVA_VeltoDemo.jar"));
    EXPECT_NE(ReadBytes(project).find("<JavaReference Include=\"VeltoSDK_JarGen\\VeltoDemo\\R_JAVA_VeltoDemo.jar\">"),
              std::string::npos);
    // PrepareAndroidTools sets up a dx that appends its arguments to this file. Keeping the text
    // lets the second run show that dx was not called again.
    const std::string calls = ReadBytes(Dir.Path() / "dx-calls.txt");

    // This run uses the absolute path. Its one expected line reports that the res files are
    // unchanged, so nothing is regenerated.
    THelperRun second = RunHelper({project});
    EXPECT_EQ(second.Output, "生成R.jar:res目录中文件未修改,不需要重新生成!\n");
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_EQ(ReadBytes(Dir.Path() / "dx-calls.txt"), calls);
    EXPECT_NE(LogText().find("  Method:生成R.jar:res目录中文件未修改,不需要重新生成!\r\n"), std::string::npos);
}

} // namespace
} // namespace velto
