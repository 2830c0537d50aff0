// VeltoSDKHelper as a build step runs it: a process with a project path, its standard output
// read back.

#include <filesystem>

#include <gtest/gtest.h>

#include "common/date_time.h"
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

const fs::path Examples = test::ExamplesDir();

struct THelperRun {
    bool Started = false;
    std::string Output; // standard output and error together
};

THelperRun RunHelper(const std::vector<std::string>& AArguments) {
    std::string line = "\"" + std::string(VELTOSDK_HELPER_EXE) + "\"";
    for (const auto& a : AArguments)
        line += " \"" + a + "\"";
    THelperRun run;
    run.Started = RunProcess(line, "", [&](std::string_view APiece) { run.Output.append(APiece); });
    return run;
}

struct HelperFixture : ::testing::Test {
    TempDir Dir;
    ScopedEnv Logs{"VELTOSDK_LOG_DIR", (Dir.Path() / "log").c_str()};
    ScopedEnv Registry{"VELTOSDK_REGISTRY", (Dir.Path() / "HKCU.reg").c_str()};

    std::string LogText() {
        return ReadBytes(Dir.Path() / "log" / ("VeltoUI " + FormatDate(NowDateTime()) + ".log"));
    }
};

TEST_F(HelperFixture, WithoutAProjectItLogsItsStartAndPrintsNothing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {(Dir.Path() / "missing.dproj").string(), "ignored"}}) {
        THelperRun run = RunHelper(args);
        ASSERT_TRUE(run.Started);
        EXPECT_EQ(run.Output, "");
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("  Method:" + std::string(VELTOSDK_HELPER_EXE) + " \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("missing.dproj ignored \r\n"), std::string::npos) << log;
}

TEST_F(HelperFixture, ErrorsArePrintedAsClassNameAndMessage) {
    // A registry store the helper cannot read is an error it reports and survives.
    WriteBytes(Dir.Path() / "HKCU.reg", "not a registry export");
    fs::copy(Examples / "VeltoDemo", Dir.Path() / "VeltoDemo", fs::copy_options::recursive);
    THelperRun run = RunHelper({(Dir.Path() / "VeltoDemo" / "VeltoDemo.dproj").string()});
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Output.rfind("ERegistryError: ", 0), 0u) << run.Output;
    EXPECT_NE(run.Output.find((Dir.Path() / "HKCU.reg").string()), std::string::npos) << run.Output;
}

TEST_F(HelperFixture, EngineTextsArePrintedWithTheirTags) {
    WriteBytes(Dir.Path() / "HKCU.reg",
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\PlatformSDKs]\r\n"
               "\"Default_Android\"=\"\"\r\n\r\n");
    fs::copy(Examples / "VeltoDemo", Dir.Path() / "VeltoDemo", fs::copy_options::recursive);
    THelperRun run = RunHelper({(Dir.Path() / "VeltoDemo" / "VeltoDemo.dproj").string()});
    EXPECT_EQ(run.Output, "Delphi的AndroidSDK配置有问题!\n");
    EXPECT_NE(LogText().find("  Method:Delphi的AndroidSDK配置有问题!\r\n"), std::string::npos);
}

TEST_F(HelperFixture, GeneratesTheRJarAndAnswersASecondRunFromTheCache) {
    if (!test::AndroidToolsInstalled())
        GTEST_SKIP() << "aapt and the JDK are installed by ./test";
    fs::copy(Examples / "VeltoDemo", Dir.Path() / "VeltoDemo", fs::copy_options::recursive);
    test::PrepareAndroidTools(Dir.Path(), (Dir.Path() / "HKCU.reg").string());
    const std::string project = (Dir.Path() / "VeltoDemo" / "VeltoDemo.dproj").string();

    THelperRun first = RunHelper({project});
    EXPECT_NE(first.Output.find("paysdk_aar:准备生成R.java\n"), std::string::npos) << first.Output;
    EXPECT_NE(first.Output.find("生成R.jar:准备执行命令:"), std::string::npos);
    EXPECT_NE(first.Output.find("生成R.jar:任务结束\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(Dir.Path() / "VeltoDemo" / "VeltoSDK_JarGen" / "VeltoDemo" / "R_JAVA_VeltoDemo.jar"));
    EXPECT_NE(ReadBytes(project).find("<JavaReference Include=\"VeltoSDK_JarGen\\VeltoDemo\\R_JAVA_VeltoDemo.jar\">"),
              std::string::npos);
    const std::string calls = ReadBytes(Dir.Path() / "dx-calls.txt");

    THelperRun second = RunHelper({project});
    EXPECT_EQ(second.Output, "生成R.jar:res目录中文件未修改,不需要重新生成!\n");
    EXPECT_EQ(ReadBytes(Dir.Path() / "dx-calls.txt"), calls);
    EXPECT_NE(LogText().find("  Method:生成R.jar:res目录中文件未修改,不需要重新生成!\r\n"), std::string::npos);
}

} // namespace
} // namespace velto
