/*
 * Tests ExecuteCommand, which runs a command line in a work directory and returns its output,
 * reporting a start line, the output pieces and an end line to an optional receiver. It also tests
 * TCommandLineOutputHelper, which writes tagged lines to a stream. TRecorder keeps every receiver
 * call so tests can check order, tag and piece boundaries. The POSIX-only tests drive an emitter
 * program whose argument steps write to standard output or standard error. The fixture sets the
 * ANSI code page variable to UTF-8 so decoding does not follow the machine's locale, and the
 * helper tests write into a tmpfile and read the bytes back.
 */
#include "common/external_tool.h"

#include "common/error.h"
#include "common/platform/encoding.h"
#include "common/platform/process.h"
#include "support/temp_dir.h"

#include <cstdio>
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

// The first receiver call carries StartPrefix followed by the command line, and the last carries
// EndLine; the tests compare against both exactly.
const std::string StartPrefix = "准备执行命令:";
const std::string EndLine = "命令执行结束";

// The three arguments of one receiver call, copied so they can be checked after ExecuteCommand
// returns.
struct TCall {
    std::string CommandLine;
    std::string Tag;
    std::string Output;
};

// Records every receiver call.
struct TRecorder {
    std::vector<TCall> Calls;
    // The lambda captures this, so the recorder must outlive every use of the receiver it hands
    // out.
    TGetCommandLineOutputEvent Receiver() {
        return [this](const std::string& ACommandLine, const std::string& ATag,
                      const std::string& AOutput) {
            Calls.push_back({ACommandLine, ATag, AOutput});
        };
    }
    // The outputs between the start and the end line.
    std::vector<std::string> Pieces() const {
        // Leaves out the first and last call. With five calls it returns indices 1 to 3; with
        // fewer than three calls the loop condition fails at once and the result is empty.
        std::vector<std::string> pieces;
        for (size_t i = 1; i + 1 < Calls.size(); ++i)
            pieces.push_back(Calls[i].Output);
        return pieces;
    }
    std::vector<std::string> Outputs() const {
        std::vector<std::string> outputs;
        for (const TCall& call : Calls)
            outputs.push_back(call.Output);
        return outputs;
    }
};

#ifndef _WIN32

// The emitter's path comes from a build-time macro.
const std::string Emitter = VELTOSDK_TEST_EMITTER;

std::string EmitterCommand(const std::string& ASteps) {
    // Only the emitter path is quoted, so a path with spaces stays one argument; each
    // space-separated step in ASteps becomes its own argument.
    return "\"" + Emitter + "\" " + ASteps;
}

// Counts the process's open descriptors through /proc. The iterator's own descriptor is counted on
// every call, so two counts can still be compared.
size_t OpenFdCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Tests that depend on the output being read as UTF-8 say so, whatever the machine's locale.
class CommandLineExecute : public ::testing::Test {
protected:
    // Held for the whole life of each test, so every test reads the child's output as UTF-8 unless
    // it sets the variable again.
    test::ScopedEnv FAnsi{"VELTOSDK_ANSI_CODEPAGE", "UTF-8"};
};

TEST_F(CommandLineExecute, LongOutputOnBothStreamsArrivesInWriteOrder) {
    // Stdout and stderr writes alternate, and the expected result keeps a, b, c, d in that order,
    // so both streams must be merged in write order.
    const std::string command = EmitterCommand("outrep:400:a errrep:300:b out:c err:d");
    TRecorder recorder;
    const std::string result = ExecuteCommand(command, "", "build", recorder.Receiver());

    EXPECT_EQ(result, std::string(400, 'a') + std::string(300, 'b') + "cd");
    ASSERT_GE(recorder.Calls.size(), 5u); // start, at least three pieces, end
    EXPECT_EQ(recorder.Calls.front().Output, StartPrefix + command);
    EXPECT_EQ(recorder.Calls.back().Output, EndLine);
    // Every piece is non-empty and no longer than ProcessReadPieceSize, and the pieces joined
    // equal the result, so nothing is lost, duplicated or reordered between receiver and return
    // value.
    std::string joined;
    for (const std::string& piece : recorder.Pieces()) {
        EXPECT_FALSE(piece.empty());
        EXPECT_LE(piece.size(), ProcessReadPieceSize);
        joined += piece;
    }
    EXPECT_EQ(joined, result);
    // Every call, the start and end lines included, carries the same command line and tag.
    for (const TCall& call : recorder.Calls) {
        EXPECT_EQ(call.CommandLine, command);
        EXPECT_EQ(call.Tag, "build");
    }
}

TEST_F(CommandLineExecute, SilentProgramGivesOnlyStartAndEndLines) {
    const std::string command = EmitterCommand("");
    TRecorder recorder;
    EXPECT_EQ(ExecuteCommand(command, "", "", recorder.Receiver()), "");
    EXPECT_EQ(recorder.Outputs(), (std::vector<std::string>{StartPrefix + command, EndLine}));
}

// A missing program does not throw; the result is empty and the receiver still gets both lines.
// The "unset" value proves that the assignment took place.
TEST_F(CommandLineExecute, ProgramThatCannotStartGivesEmptyResultAndBothLines) {
    test::TempDir dir;
    const std::string command = "\"" + dir.File("no-such-tool") + "\" --version";
    TRecorder recorder;
    std::string result = "unset";
    EXPECT_NO_THROW(result = ExecuteCommand(command, "", "tag", recorder.Receiver()));
    EXPECT_EQ(result, "");
    EXPECT_EQ(recorder.Outputs(), (std::vector<std::string>{StartPrefix + command, EndLine}));
}

// The emitter's argv step prints each argument followed by a newline. Quotes, semicolons and &&
// reach the program as plain data: x keeps existing and neither touch target is created.
TEST_F(CommandLineExecute, ArgumentWithQuotesAndSemicolonIsData) {
    test::TempDir dir;
    test::WriteBytes(dir.File("x"), "keep");
    const std::string result =
        ExecuteCommand(EmitterCommand(R"(argv "a\"b c;rm -rf x" ";touch pwned" "&& touch pwned2")"),
                       dir.Path().string(), "", nullptr);

    EXPECT_EQ(result, "a\"b c;rm -rf x\n;touch pwned\n&& touch pwned2\n");
    EXPECT_TRUE(std::filesystem::exists(dir.File("x")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned2")));
}

TEST_F(CommandLineExecute, WorkDirectoryIsPassedOn) {
    // The Windows-style root passed as the work directory ends up as / on this system, which the
    // emitter prints.
    EXPECT_EQ(ExecuteCommand(EmitterCommand("cwd"), "C:\\", "", nullptr), "/\n");
}

TEST_F(CommandLineExecute, WithoutReceiverReturnsAllOutput) {
    // Without a receiver the output is still collected and returned, stderr included.
    EXPECT_EQ(ExecuteCommand(EmitterCommand("outrep:700:z err:!"), "", "", nullptr),
              std::string(700, 'z') + "!");
}

TEST_F(CommandLineExecute, Utf8CharacterSplitByReadSizeArrivesWhole) {
    // 254 ASCII bytes and "中" (E4 B8 AD) in one write: the first read ends inside the character.
    TRecorder recorder;
    const std::string result = ExecuteCommand(EmitterCommand("outrep:254:a hex:E4B8AD hex:E4B8AD"),
                                              "", "", recorder.Receiver());

    EXPECT_EQ(result, std::string(254, 'a') + "中中");
    // The split comes right after the 254 ASCII bytes, and both characters arrive in the next
    // piece, so no piece ends inside a character.
    EXPECT_EQ(recorder.Pieces(), (std::vector<std::string>{std::string(254, 'a'), "中中"}));
}

TEST_F(CommandLineExecute, IncompleteCharacterAtTheEndIsStillHandedOver) {
    TRecorder recorder;
    const std::string result =
        ExecuteCommand(EmitterCommand("out:ab hex:E4B8"), "", "", recorder.Receiver());
    // The two stray bytes are decoded when the child ends, not silently dropped.
    ASSERT_EQ(recorder.Pieces().size(), 2u);
    EXPECT_EQ(recorder.Pieces()[0], "ab");
    EXPECT_FALSE(recorder.Pieces()[1].empty());
    // The result is the first piece plus whatever the stray bytes decoded to, and it is valid
    // UTF-8.
    EXPECT_EQ(result, "ab" + recorder.Pieces()[1]);
    EXPECT_TRUE(IsValidUtf8(result));
}

TEST_F(CommandLineExecute, ZeroByteEndsItsPiece) {
    TRecorder recorder;
    // One write of 256 bytes: the first 255-byte piece holds a zero byte followed by "bbbb".
    const std::string result = ExecuteCommand(
        EmitterCommand("outrep:250:a hex:00 outrep:4:b out:D"), "", "", recorder.Receiver());
    // The zero byte and the "bbbb" after it in the same piece are dropped from both the pieces and
    // the result; the next write "D" starts a new piece.
    EXPECT_EQ(result, std::string(250, 'a') + "D");
    EXPECT_EQ(recorder.Pieces(), (std::vector<std::string>{std::string(250, 'a'), "D"}));
}

TEST_F(CommandLineExecute, OutputIsDecodedFromTheAnsiCodePage) {
    // Overrides the fixture's UTF-8 for this test only, so the emitted bytes are decoded from
    // CP936.
    test::ScopedEnv gbk("VELTOSDK_ANSI_CODEPAGE", "CP936");
    // "中文" in GBK.
    EXPECT_EQ(ExecuteCommand(EmitterCommand("hex:D6D0CEC4"), "", "", nullptr), "中文");
}

// The child writes 100000 bytes and the receiver throws on its second call, the first piece. Equal
// descriptor counts and waitpid failing with ECHILD show that ExecuteCommand closed its pipes and
// reaped the child before the exception left it.
TEST_F(CommandLineExecute, ThrowingReceiverPropagatesAfterTheChildEnds) {
    const size_t fdsBefore = OpenFdCount();
    TRecorder recorder;
    const auto receiver = [&](const std::string& ACommandLine, const std::string& ATag,
                              const std::string& AOutput) {
        recorder.Receiver()(ACommandLine, ATag, AOutput);
        if (recorder.Calls.size() == 2)
            throw EFileError("receiver failed");
    };
    EXPECT_THROW(ExecuteCommand(EmitterCommand("outrep:100000:x"), "", "", receiver), EFileError);

    // The throw ends reporting, so the end line is never sent.
    ASSERT_EQ(recorder.Calls.size(), 2u); // start line and the first piece; no end line
    EXPECT_EQ(OpenFdCount(), fdsBefore);
    EXPECT_TRUE(::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD);
}

TEST_F(CommandLineExecute, ConsoleReceiverPrintsTaggedLinesOnStandardOutput) {
    const std::string command = EmitterCommand("out:hi");
    ::testing::internal::CaptureStdout();
    ExecuteCommand(command, "", "pay", ConsoleOutputReceiver());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // ConsoleOutputReceiver prints each call as "tag:output" and a newline on standard output, the
    // start and end lines included.
    EXPECT_EQ(printed, "pay:" + StartPrefix + command + "\npay:hi\npay:" + EndLine + "\n");
}

#endif

// The helper writes into a temporary file so the bytes can be read back exactly.
class CommandLineOutputHelperTest : public ::testing::Test {
protected:
    // std::tmpfile may return null; asserting here stops the test before any use, and TearDown
    // checks for null before closing.
    void SetUp() override { ASSERT_NE(FFile, nullptr); }
    void TearDown() override {
        if (FFile)
            std::fclose(FFile);
    }
    std::string Written() {
        // Rewinding moves back to the start and makes reading legal after writing on this update
        // stream.
        std::rewind(FFile);
        std::string bytes;
        for (int c; (c = std::fgetc(FFile)) != EOF;)
            bytes += static_cast<char>(c);
        return bytes;
    }
    std::FILE* FFile = std::tmpfile();
};

// A non-empty tag gives "tag:text"; an empty tag gives the text alone, and empty text gives an
// empty line. The command line is never written, and colons inside the text are kept.
TEST_F(CommandLineOutputHelperTest, WritesOneLinePrefixedByTheTagWhenThereIsOne) {
#ifdef _WIN32
    test::ScopedEnv gbk("VELTOSDK_ANSI_CODEPAGE", "CP936");
#endif
    TCommandLineOutputHelper helper(FFile);
    helper.DoGetCommandLineOutput("ignored", "build", "ok");
    helper.DoGetCommandLineOutput("ignored", "", "plain");
    helper.DoGetCommandLineOutput("ignored", "", "");
    helper.DoGetCommandLineOutput("ignored", "编译", "完成 a:b");
#ifdef _WIN32
    // In the ANSI code page (GBK here).
    EXPECT_EQ(Written(), "build:ok\nplain\n\n\xB1\xE0\xD2\xEB:\xCD\xEA\xB3\xC9 a:b\n");
#else
    EXPECT_EQ(Written(), "build:ok\nplain\n\n编译:完成 a:b\n");
#endif
}

#ifdef _WIN32
// The accented Latin text is converted to the single-byte code page; the Chinese line cannot be,
// so it is written unchanged as UTF-8.
TEST_F(CommandLineOutputHelperTest, TextTheCodePageCannotHoldGoesOutAsUtf8) {
    test::ScopedEnv western("VELTOSDK_ANSI_CODEPAGE", "CP1252");
    TCommandLineOutputHelper helper(FFile);
    helper.DoGetCommandLineOutput("", "", "caf\xC3\xA9");
    helper.DoGetCommandLineOutput("", "编译", "完成");
    EXPECT_EQ(Written(), "caf\xE9\n编译:完成\n");
}
#endif

TEST_F(CommandLineOutputHelperTest, UnwritableStreamThrowsFileError) {
    // Writes to /dev/full fail with no space left, which makes the helper's write fail on demand;
    // systems without the device skip the test.
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    TCommandLineOutputHelper helper(full);
    try {
        helper.DoGetCommandLineOutput("", "tag", "text");
        ADD_FAILURE() << "no error for a full device";
    } catch (const EFileError& e) {
        // The message names standard output even though the stream here is another file.
        EXPECT_NE(std::string(e.what()).find("standard output"), std::string::npos) << e.what();
    }
    std::fclose(full);
}

TEST_F(CommandLineOutputHelperTest, SerialisesAsAnEmptyObject) {
    const TCommandLineOutputHelper helper(FFile);
    EXPECT_EQ(helper.AsJSON(), "{}");
    EXPECT_TRUE(helper.AsJSONObject().is_object());
    EXPECT_TRUE(helper.AsJSONObject().empty());
    // GlobalCommandLineOutputHelper returns the same object on every call.
    EXPECT_EQ(&GlobalCommandLineOutputHelper(), &GlobalCommandLineOutputHelper());
}

} // namespace
} // namespace velto
