/*
 * Tests a log that writes timestamped message lines and plain debug lines to one file per day in
 * its log folder, and can also send them to the debugger stream. TClockedLog overrides Now() so
 * each test sets the clock, and the fixture points LogDir into a temporary folder. Tests turn file
 * output on with SetIsWriteLog(true), write through HandleException or Debug, then read the file
 * bytes back. The remaining tests pin the global log's defaults, the application path and date
 * formatting.
 */
#include "common/base_log.h"

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/date_time.h"
#include "common/platform/path.h"
#include "common/program_path.h"
#include "support/debugger_capture.h"
#include "support/temp_dir.h"

namespace velto {
namespace {

using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// A log whose clock the test sets.
class TClockedLog : public TBaseLog {
public:
    explicit TClockedLog(const std::string& AName) : TBaseLog(AName) {}
    // Every timestamp in these tests prints this value's 45 milliseconds as ":045".
    double Clock = EncodeDateTime(2026, 12, 9, 15, 37, 27, 45);

protected:
    // The log takes its time from here, so changing Clock between calls moves later lines to
    // another day's file.
    double Now() const override { return Clock; }
};

struct LogFixture : ::testing::Test {
    TempDir Dir;
    // FileOf joins names straight onto LogDir, so LogDir keeps its trailing delimiter.
    std::string LogDir = (Dir.Path() / "log").string() + PathDelim;
    // Builds the expected dated name: the log keyword, a blank, the date given as ADate, then
    // ".log".
    std::string FileOf(const char* ADate) { return LogDir + "VeltoUI " + ADate + ".log"; }
};

TEST_F(LogFixture, MessageLinesGoToTheDatedFile) {
    TClockedLog log("VeltoUI.log");
    log.LogDir = LogDir;
    log.SetIsWriteLog(true);
    // Without an exception the field before "Method:" stays empty, which leaves the two blanks
    // after the timestamp.
    log.HandleException(nullptr, "Deploy started");
    std::runtime_error boom("boom");
    log.HandleException(&boom, "Save");
    // The unit and position arguments put "Unit:" before "Method:" and "Pos:" after it.
    log.HandleException(nullptr, "M", "uUnit", "12");

    EXPECT_EQ(log.LogFilePath(), FileOf("2026-12-09"));
    EXPECT_EQ(ReadBytes(FileOf("2026-12-09")),
              "2026-12-09 15:37:27:045  Method:Deploy started\r\n"
              "2026-12-09 15:37:27:045 Exception:boom Method:Save\r\n"
              "2026-12-09 15:37:27:045  Unit:uUnit Method:M Pos:12\r\n");
    // The name passed to the constructor never becomes a file; only the dated name is used.
    EXPECT_FALSE(std::filesystem::exists(LogDir + "VeltoUI.log"));
}

TEST_F(LogFixture, ExistingLogOfTodayIsAppendedTo) {
    // Seeding today's file shows that a second run appends to it instead of truncating it.
    WriteBytes(FileOf("2026-12-09"), "earlier run\r\n");
    TClockedLog log("VeltoUI.log");
    log.LogDir = LogDir;
    log.SetIsWriteLog(true);
    // Debug writes its text with CR LF and no timestamp.
    log.Debug("next run");
    EXPECT_EQ(ReadBytes(FileOf("2026-12-09")), "earlier run\r\nnext run\r\n");
}

TEST_F(LogFixture, NewDayMovesToANewFile) {
    TClockedLog log("VeltoUI.log");
    log.LogDir = LogDir;
    log.SetIsWriteLog(true);
    log.Debug("before midnight");
    // Moving the clock past midnight switches files on the next write, and the earlier file keeps
    // only its own line.
    log.Clock = EncodeDateTime(2026, 12, 10, 0, 0, 1);
    log.Debug("after midnight");
    EXPECT_EQ(ReadBytes(FileOf("2026-12-09")), "before midnight\r\n");
    EXPECT_EQ(ReadBytes(FileOf("2026-12-10")), "after midnight\r\n");

    // Also when another process already made the next day's file.
    WriteBytes(FileOf("2026-12-11"), "other\r\n");
    log.Clock = EncodeDateTime(2026, 12, 11, 0, 0, 1);
    log.Debug("third day");
    EXPECT_EQ(ReadBytes(FileOf("2026-12-11")), "other\r\nthird day\r\n");
    EXPECT_EQ(ReadBytes(FileOf("2026-12-10")), "after midnight\r\n");
}

TEST_F(LogFixture, FileOutputOffCreatesNothingButStillReachesTheDebugger) {
    // Debugger lines end in "\n", not CR LF, as the captured text below shows.
    ScopedEnv debug("VELTOSDK_DEBUG", "1");
    TClockedLog log("VeltoUI.log");
    log.LogDir = LogDir;
    test::DebuggerCapture debugger;
    log.Debug("only for the debugger");
    log.HandleException(nullptr, "X");
    const std::string err = debugger.Stop();
    // Without SetIsWriteLog(true) not even the log folder is created.
    EXPECT_FALSE(std::filesystem::exists(LogDir));
    EXPECT_EQ(err, "only for the debugger\n2026-12-09 15:37:27:045  Method:X\n");
}

TEST_F(LogFixture, DebuggerOutputCanBeSwitchedOff) {
    ScopedEnv debug("VELTOSDK_DEBUG", "1");
    TClockedLog log("VeltoUI.log");
    log.LogDir = LogDir;
    log.SetIsWriteLog(true);
    // Debugger output is switched off separately from file output.
    log.SetIsOutputLog(false);
    test::DebuggerCapture debugger;
    log.Debug("file only");
    EXPECT_EQ(debugger.Stop(), "");
    EXPECT_EQ(ReadBytes(FileOf("2026-12-09")), "file only\r\n");
}

TEST_F(LogFixture, UnwritableLogDirectoryDropsLinesSilently) {
    // A plain file in the folder's place makes the log path impossible to create, and each call,
    // not only the first, must fail without throwing.
    WriteBytes(Dir.Path() / "blocker", "a file where the folder should be");
    TClockedLog log("VeltoUI.log");
    log.LogDir = (Dir.Path() / "blocker" / "log").string() + PathDelim;
    log.SetIsWriteLog(true);
    EXPECT_NO_THROW(log.Debug("lost"));
    EXPECT_NO_THROW(log.Debug("lost again"));
}

TEST_F(LogFixture, GlobalLogWritesTimestampedMessagesAndDebugLines) {
    TBaseLog& global = GetGlobalLog();
    // GetGlobalLog returns the same object on every call.
    EXPECT_EQ(&global, &GetGlobalLog());
    EXPECT_EQ(global.LogDir, GetApplicationPath() + "log" + PathDelim);
    EXPECT_FALSE(global.IsWriteLog());
    EXPECT_TRUE(global.IsOutputLog());
    // 10485760 is 10 × 1024 × 1024 bytes.
    EXPECT_EQ(global.MaxFileSize(), 10485760);
    EXPECT_EQ(global.LogKeyword, "VeltoUI");

    // The global log is shared by every test, so its folder and write flag go back to their
    // defaults right after the writes.
    const std::string savedDir = global.LogDir;
    global.LogDir = LogDir;
    global.SetIsWriteLog(true);
    // The global log uses the real clock, so the expected file name takes its date from
    // NowDateTime as well.
    const std::string today = FormatDate(NowDateTime());
    HandleException(nullptr, "X");
    OutputDebugString("plain line");
    global.SetIsWriteLog(false);
    global.LogDir = savedDir;

    // 47 bytes: a 23-byte timestamp, 12 for "  Method:X" with CR LF, and 12 for "plain line" with
    // CR LF.
    const std::string text = ReadBytes(LogDir + "VeltoUI " + today + ".log");
    // "YYYY-MM-DD HH:MM:SS:ZZZ" + two blanks + "Method:X"
    ASSERT_EQ(text.size(), 23 + 10 + 2 + 12);
    EXPECT_EQ(text.substr(0, 10), today);
    // In "YYYY-MM-DD HH:MM:SS:ZZZ", index 13 is the colon after the hours and index 19 the colon
    // before the milliseconds.
    EXPECT_EQ(text[13], ':');
    EXPECT_EQ(text[19], ':');
    EXPECT_EQ(text.substr(23), "  Method:X\r\nplain line\r\n");
}

TEST(FileCommon, ApplicationPathIsTheExecutablesFolder) {
    const std::string path = GetApplicationPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), PathDelim);
#ifdef _WIN32
    // The test binary's own name proves the path is the executable's folder rather than the
    // working directory.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path) / "veltosdk_core_tests.exe"));
#else
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path) / "veltosdk_core_tests"));
#endif
}

TEST(DateTime, FormatsAndEncodes) {
    EXPECT_EQ(FormatDate(0), "1899-12-30");
    EXPECT_EQ(FormatTimeStamp(EncodeDateTime(2026, 12, 9, 15, 37, 27, 45)),
              "2026-12-09 15:37:27:045");
    EXPECT_EQ(FormatTimeStamp(EncodeDateTime(2024, 2, 29, 23, 59, 59, 999)),
              "2024-02-29 23:59:59:999");
    // One whole day is 1.0, so the start of 1900 lies two days after day zero.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1), 2.0);
}

} // namespace
} // namespace velto
