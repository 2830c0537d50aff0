/*
 * Checks the process helpers. SplitWindowsCommandLine and QuoteWindowsArgument parse and build
 * Windows command lines. RunProcess starts a program from such a line in an optional work folder,
 * passes its joined output to a callback in pieces and can report the exit code.
 * StartDetachedProcess starts a program without waiting for it and sends its output to a file, and
 * FindProgramInPath looks a name up on PATH. Most run tests start the emitter program with small
 * commands such as out:, err:, outrep:, sleep:, argv and cwd, then check what it printed and that
 * no descriptor or child outlives the call.
 */
#include "common/platform/process.h"

#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef _WIN32
#include <cerrno>
#include <sys/wait.h>
#endif

namespace velto {
namespace {

using Args = std::vector<std::string>;

struct TSplitCase {
    const char* Line;
    Args Expected;
};

TEST(ProcessSplitWindowsCommandLine, FollowsRuntimeQuotingRules) {
    // A run of backslashes is literal unless a quote follows; then each pair gives one backslash
    // and an odd last one makes the quote literal, so a\\\"b gives a\"b. Inside quotes, two quotes
    // in a row give one quote. The last group shows the first argument's own rules.
    const TSplitCase cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"", {}},
        {" \t ", {}},
        {"  prog   a \t ", {"prog", "a"}},
        {"prog\ta\t\tb", {"prog", "a", "b"}},
        {R"(prog "a b" c)", {"prog", "a b", "c"}},
        {R"(prog a"b c"d)", {"prog", "ab cd"}},
        {R"(prog "unterminated arg)", {"prog", "unterminated arg"}},
        {R"(prog "" x "")", {"prog", "", "x", ""}},
        {R"(prog "a""b")", {"prog", R"(a"b)"}},
        {R"(prog """")", {"prog", R"(")"}},
        // Backslashes: literal unless they precede a quote.
        {R"(prog a\b\\c)", {"prog", R"(a\b\\c)"}},
        {R"(prog a\"b)", {"prog", R"(a"b)"}},
        {R"(prog a\\"b c")", {"prog", R"(a\b c)"}},
        {R"(prog a\\\"b)", {"prog", R"(a\"b)"}},
        {R"(prog a\\\\"b")", {"prog", R"(a\\b)"}},
        {R"(prog "a\"b c;rm -rf x")", {"prog", R"(a"b c;rm -rf x)"}},
        {R"(prog "C:\dir\\" next)", {"prog", R"(C:\dir\)", "next"}},
        // The program name: quotes group, backslashes never escape.
        {R"("C:\Program Files\x.exe" -v)", {R"(C:\Program Files\x.exe)", "-v"}},
        {R"("C:\dir\" b)", {R"(C:\dir\)", "b"}},
        {R"(C:\"Program Files"\x.exe)", {R"(C:\Program Files\x.exe)"}},
        {R"("" a)", {"", "a"}},
    };
    for (const TSplitCase& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(SplitWindowsCommandLine(c.Line), c.Expected);
    }
}

#ifndef _WIN32

const std::string Emitter = VELTOSDK_TEST_EMITTER;

std::string Quoted(const std::string& AText) {
    return "\"" + AText + "\"";
}

struct TRun {
    bool Started = false;
    std::vector<std::string> Pieces;
    std::string Joined() const {
        std::string all;
        for (const std::string& piece : Pieces)
            all += piece;
        return all;
    }
};

// Runs ACommandLine and keeps every piece the callback receives, in order, along with whether the
// program started.
TRun RunAndCollect(const std::string& ACommandLine, const std::string& AWorkDir = "") {
    TRun run;
    run.Started = RunProcess(ACommandLine, AWorkDir,
                             [&](std::string_view APiece) { run.Pieces.emplace_back(APiece); });
    return run;
}

// Counts the entries of /proc/self/fd, the descriptors open in this process, so counts taken
// before and after a call show whether it left any open.
size_t OpenFdCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// True when no child of this process is left unreaped.
bool NoChildLeft() {
    // waitpid with WNOHANG returns 0 while a child is still running, so only the failure with
    // ECHILD means no child is left.
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(ProcessRun, JoinsBothStreamsInWriteOrderInPiecesOfAtMost255Bytes) {
    // The emitter writes 600 'a' to stdout, 300 'b' to stderr, then 'mid' and 'end'; the joined
    // pieces must keep that order across both streams, and 906 bytes at no more than 255 per piece
    // need at least four pieces.
    const TRun run = RunAndCollect(Quoted(Emitter) + " outrep:600:a errrep:300:b out:mid err:end");
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Joined(), std::string(600, 'a') + std::string(300, 'b') + "midend");
    EXPECT_GE(run.Pieces.size(), 4u);
    for (const std::string& piece : run.Pieces) {
        EXPECT_FALSE(piece.empty());
        EXPECT_LE(piece.size(), ProcessReadPieceSize);
    }
    EXPECT_TRUE(NoChildLeft());
}

TEST(ProcessRun, ArgumentsArriveAsDataWithoutAShell) {
    const TRun run =
        RunAndCollect(Quoted(Emitter) + R"( argv "a\"b c;rm -rf x" "" $HOME 'q' `id` *)");
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Joined(), "a\"b c;rm -rf x\n\n$HOME\n'q'\n`id`\n*\n");
}

// The only folder on PATH, holding a plain file and a folder: names that are there, not programs.
struct TNoProgramsOnPath {
    test::TempDir Dir;
    // PATH holds only the temporary folder for as long as the struct lives, so a bare name can
    // resolve nowhere else.
    test::ScopedEnv Path{"PATH", Dir.Path().string().c_str()};
    TNoProgramsOnPath() {
        test::WriteBytes(Dir.File("plain.txt"), "not a program\n");
        std::filesystem::create_directory(Dir.File("folder"));
    }
};

TEST(ProcessRun, ProgramThatCannotStartReturnsFalseWithoutOutput) {
    const TNoProgramsOnPath noPrograms;
    const test::TempDir& dir = noPrograms.Dir;

    // Every case fails before a program runs: an empty line, a missing file, a file without
    // execute permission, a folder, a bare name found nowhere on PATH, and a real program given a
    // work folder that does not exist.
    const struct {
        std::string CommandLine;
        std::string WorkDir;
    } cases[] = {
        {"", ""},
        {Quoted(dir.File("missing")) + " out:x", ""},
        {Quoted(dir.File("plain.txt")) + " out:x", ""}, // not executable
        {Quoted(dir.File("folder")) + " out:x", ""},
        {"no-such-program-on-path out:x", ""},
        {Quoted(Emitter) + " out:x", dir.File("missing-folder")},
    };
    const size_t fdsBefore = OpenFdCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CommandLine + " in " + c.WorkDir);
        const TRun run = RunAndCollect(c.CommandLine, c.WorkDir);
        EXPECT_FALSE(run.Started);
        EXPECT_TRUE(run.Pieces.empty());
    }
    EXPECT_EQ(OpenFdCount(), fdsBefore);
    EXPECT_TRUE(NoChildLeft());
}

TEST(ProcessRun, ReportsTheChildsExitCode) {
    // A normal exit reports its code, a child ended by SIGTERM reports 128 plus the signal number
    // 15, and a program that never started reports -1.
    const struct {
        std::string CommandLine;
        int ExitCode;
    } cases[] = {
        {Quoted(Emitter) + " out:x", 0},
        {"/bin/sh -c \"exit 3\"", 3},
        {"/bin/sh -c \"kill -TERM $$\"", 128 + 15},
        {"no-such-program-on-path", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CommandLine);
        // Starting from 1234 shows that RunProcess wrote an exit code in every case, -1 included.
        int exitCode = 1234;
        RunProcess(c.CommandLine, "", nullptr, &exitCode);
        EXPECT_EQ(exitCode, c.ExitCode);
    }
}

TEST(ProcessRun, ProgramIsFoundOnPathWhenItHasNoSeparator) {
    const std::filesystem::path emitter(Emitter);
    // The first PATH entry does not exist, so the search has to move on to the emitter's folder.
    test::ScopedEnv path("PATH", ("/nonexistent:" + emitter.parent_path().string()).c_str());
    const TRun run = RunAndCollect(emitter.filename().string() + " out:found");
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Joined(), "found");
}

TEST(ProcessRun, ProgramPathMayUseBackslashesAndBlanks) {
    test::TempDir dir;
    const std::filesystem::path folder = dir.Path() / "with blank";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(Emitter, folder / "emit");
    // The copy sits in a folder whose name has a blank, and its path is written with backslashes,
    // so the run has to accept both.
    std::string windowsPath = (folder / "emit").string();
    for (char& c : windowsPath)
        if (c == '/')
            c = '\\';

    const TRun run = RunAndCollect(Quoted(windowsPath) + " out:ok");
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Joined(), "ok");
}

TEST(ProcessRun, ChildRunsInTheWorkDirectoryAndDriveRootMeansRoot) {
    test::TempDir dir;
    const std::string canonicalDir = std::filesystem::canonical(dir.Path()).string();
    const std::string inherited = std::filesystem::current_path().string();
    const struct {
        std::string WorkDir;
        std::string Expected;
    } cases[] = {
        {dir.Path().string(), canonicalDir},
        {"", inherited},
        {"C:\\", "/"},
        {"c:/", "/"},
        {"D:\\", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.WorkDir);
        const TRun run = RunAndCollect(Quoted(Emitter) + " cwd", c.WorkDir);
        ASSERT_TRUE(run.Started);
        EXPECT_EQ(run.Joined(), c.Expected + "\n");
    }
}

TEST(ProcessRun, ThrowingCallbackClosesEverythingAndReapsTheChild) {
    const size_t fdsBefore = OpenFdCount();
    // The child would block on a full pipe if our end stayed open; it must end on SIGPIPE.
    EXPECT_THROW(RunProcess(Quoted(Emitter) + " outrep:1000000:x sleep:50 outrep:1000000:y", "",
                            [](std::string_view) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    // Although the callback threw, the pipe descriptors are closed and the child has been waited
    // for.
    EXPECT_EQ(OpenFdCount(), fdsBefore);
    EXPECT_TRUE(NoChildLeft());
}

// Polls AFile until it holds AExpected or ten seconds passed; returns what it last held.
std::string WaitForFileText(const std::string& AFile, const std::string& AExpected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    for (;;) {
        text = std::filesystem::exists(AFile) ? test::ReadBytes(AFile) : std::string();
        if (text == AExpected || std::chrono::steady_clock::now() > deadline)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(ProcessStartDetached, ReturnsWhileTheProgramRunsAndJoinsItsOutputInTheFile) {
    test::TempDir dir;
    const std::string log = dir.File("run.log");
    test::WriteBytes(log, "old content that must go");
    std::string error;
    // The old log content must be replaced, not appended to, and stdout and stderr land in the
    // same file in write order.
    ASSERT_TRUE(StartDetachedProcess({Emitter, "out:a b", "err:-e-", "sleep:1500", "out:done"}, log,
                                     &error))
        << error;
    // Still asleep, and not our child: nothing is left for us to reap.
    EXPECT_EQ(test::ReadBytes(log).find("done"), std::string::npos);
    EXPECT_TRUE(NoChildLeft());
    EXPECT_EQ(WaitForFileText(log, "a b-e-done"), "a b-e-done");
}

TEST(ProcessStartDetached, FindsANameOnPathAndMayDiscardOutput) {
    const std::filesystem::path emitter(Emitter);
    test::TempDir dir;
    const std::string log = dir.File("found.log");
    test::ScopedEnv path("PATH", ("/nonexistent:" + emitter.parent_path().string()).c_str());
    ASSERT_TRUE(StartDetachedProcess({emitter.filename().string(), "out:found"}, log));
    EXPECT_EQ(WaitForFileText(log, "found"), "found");

    std::string error = "untouched";
    // An empty output name discards the output, and on success the error string is left untouched.
    EXPECT_TRUE(StartDetachedProcess({Emitter, "out:nowhere"}, "", &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(NoChildLeft());
}

TEST(ProcessStartDetached, ProgramThatCannotStartReturnsFalseWithTheReason) {
    const TNoProgramsOnPath noPrograms;
    const test::TempDir& dir = noPrograms.Dir;

    // An empty argv or an empty name fails like a missing file. A file without execute permission,
    // or a folder, gives Permission denied. An output file in a missing folder fails with No such
    // file or directory.
    const struct {
        std::vector<std::string> Argv;
        std::string Output;
        std::string Reason;
    } cases[] = {
        {{}, "", "No such file or directory"},
        {{""}, "", "No such file or directory"},
        {{dir.File("missing")}, "", "No such file or directory"},
        {{"no-such-program-on-path"}, "", "No such file or directory"},
        {{dir.File("plain.txt")}, "", "Permission denied"},
        {{dir.File("folder")}, "", "Permission denied"},
        {{Emitter, "out:x"}, dir.File("missing-folder/out.log"), "No such file or directory"},
    };
    const size_t fdsBefore = OpenFdCount();
    for (const auto& c : cases) {
        SCOPED_TRACE((c.Argv.empty() ? std::string("(none)") : c.Argv[0]) + " > " + c.Output);
        std::string error;
        EXPECT_FALSE(StartDetachedProcess(c.Argv, c.Output, &error));
        EXPECT_EQ(error, c.Reason);
    }
    // The error pointer may be left out.
    EXPECT_FALSE(StartDetachedProcess({dir.File("missing")}, "")); // no error wanted
    EXPECT_EQ(OpenFdCount(), fdsBefore);
    EXPECT_TRUE(NoChildLeft());
}

TEST(ProcessFindProgramInPath, TakesTheFirstExecutableFileAndSkipsEmptyEntries) {
    test::TempDir dir;
    const std::filesystem::path first = dir.Path() / "first";
    const std::filesystem::path second = dir.Path() / "second";
    // In the first folder, tool is a folder and plain is not executable; in the second folder both
    // are executable files.
    std::filesystem::create_directories(first / "tool"); // a folder of that name: skipped
    std::filesystem::create_directories(second);
    test::WriteBytes(first / "plain", "#!/bin/sh\n"); // not executable: skipped
    for (const char* name : {"tool", "plain"}) {
        test::WriteBytes(second / name, "#!/bin/sh\n");
        std::filesystem::permissions(second / name, std::filesystem::perms::owner_all);
    }
    const std::string searchPath = first.string() + ":" + second.string();

    struct TCase {
        std::string Path;
        std::string Name;
        std::string Expected;
    };
    const TCase cases[] = {
        {searchPath, "tool", (second / "tool").string()},
        {searchPath, "plain", (second / "plain").string()},
        {searchPath, "absent", ""},
        // Empty entries would mean the current folder, which holds an executable "tool".
        {":" + first.string() + "::", "tool", ""},
    };
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The current folder is moved to second for the loop and restored after it.
    std::filesystem::current_path(second);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path + " " + c.Name);
        test::ScopedEnv path("PATH", c.Path.c_str());
        EXPECT_EQ(FindProgramInPath(c.Name), c.Expected);
    }
    std::filesystem::current_path(cwd);
}

#endif

} // namespace
} // namespace velto

namespace velto {
namespace {

TEST(ProcessSplitWindowsCommandLine, QuotedArgumentsSplitBackUnchanged) {
    // Each argument is quoted and appended to the line; splitting the line must give back every
    // argument unchanged, including the empty one, trailing backslashes, embedded quotes, a tab
    // and non-ASCII text.
    const std::vector<std::string> args = {
        "plain", "", "two words", "say \"hi\"", "C:\\dir\\", "C:\\dir\\ x", "a\\\\\"b", "\\\\",
        "tab\there", "中文 路径",
    };
    std::string line = "prog";
    for (const auto& a : args)
        line += " " + QuoteWindowsArgument(a);
    std::vector<std::string> expected = {"prog"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(SplitWindowsCommandLine(line), expected) << line;
    // A plain argument stays bare unless quoting is forced through the second parameter.
    EXPECT_EQ(QuoteWindowsArgument("plain"), "plain");
    EXPECT_EQ(QuoteWindowsArgument("plain", true), "\"plain\"");
}

} // namespace
// Both systems: arguments the ANSI code page cannot hold reach the program whole.
TEST(ProcessArguments, ArriveAsUtf8WhateverTheCodePage) {
    // The path mixes characters from several scripts that a single ANSI code page generally does
    // not hold together.
    const std::string path = "C:\\Projekte \u20ac \u00e9 \u4e2d\\App.dproj";
    std::string output;
    // With argv8, the emitter prints each following argument on its own line.
    ASSERT_TRUE(RunProcess("\"" VELTOSDK_TEST_EMITTER "\" argv8 \"" + path + "\" plain", "",
                           [&](std::string_view APiece) { output += APiece; }));
    EXPECT_EQ(output, path + "\nplain\n");
}

#ifdef _WIN32
// A handle this process made inheritable (for a child of its own, say on another thread) must
// not leak into every program RunProcess starts: it would hold that other child's pipe open.
TEST(ProcessRun, ChildInheritsOnlyItsOwnPipe) {
    // The event handle is created inheritable, and its value is passed to the emitter, which
    // prints 'not inherited' when the handle did not reach it.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    HANDLE event = CreateEventW(&security, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    std::string output;
    const bool started = RunProcess(
        "\"" VELTOSDK_TEST_EMITTER "\" handle:" +
            std::to_string(reinterpret_cast<uintptr_t>(event)),
        "", [&](std::string_view APiece) { output += APiece; });
    // The handle is closed before the assertions so that a failed check does not leak it.
    CloseHandle(event);
    ASSERT_TRUE(started);
    EXPECT_EQ(output, "not inherited\n");
}
#endif

} // namespace velto
