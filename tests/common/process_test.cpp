#include "common/platform/process.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

TRun RunAndCollect(const std::string& ACommandLine, const std::string& AWorkDir = "") {
    TRun run;
    run.Started = RunProcess(ACommandLine, AWorkDir,
                             [&](std::string_view APiece) { run.Pieces.emplace_back(APiece); });
    return run;
}

size_t OpenFdCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// True when no child of this process is left unreaped.
bool NoChildLeft() {
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(ProcessRun, JoinsBothStreamsInWriteOrderInPiecesOfAtMost255Bytes) {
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

TEST(ProcessRun, ProgramThatCannotStartReturnsFalseWithoutOutput) {
    test::TempDir dir;
    test::WriteBytes(dir.File("plain.txt"), "not a program\n");
    std::filesystem::create_directory(dir.File("folder"));
    test::ScopedEnv path("PATH", dir.Path().string().c_str());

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

TEST(ProcessRun, ProgramIsFoundOnPathWhenItHasNoSeparator) {
    const std::filesystem::path emitter(Emitter);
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
    EXPECT_EQ(OpenFdCount(), fdsBefore);
    EXPECT_TRUE(NoChildLeft());
}

#endif

} // namespace
} // namespace velto
