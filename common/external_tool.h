#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace velto {

// Receives the progress of an external command: a start line, each piece of its output as
// UTF-8 text, and an end line. ATag is the caller's label for the command.
using TGetCommandLineOutputEvent = std::function<void(
    const std::string& ACommandLine, const std::string& ATag, const std::string& AOutput)>;

// Runs CommandLine hidden in the folder Work (empty: the current folder) and returns everything
// it wrote to standard output and standard error, decoded from the ANSI code page. The receiver,
// when set, gets "准备执行命令:" + CommandLine first, then each non-empty piece as it is read,
// then "命令执行结束" - also when the program could not be started, which is no error and gives
// an empty result. AExitCode, when given, receives the program's exit code, -1 when it could
// not be started. An exception thrown by the receiver propagates once the child has ended.
std::string ExecuteCommand(const std::string& CommandLine, const std::string& Work,
                           const std::string& ATag,
                           const TGetCommandLineOutputEvent& AGetCommandLineOutputEvent,
                           int* AExitCode = nullptr);

// Prints command output on the console, one line per call.
class TCommandLineOutputHelper {
public:
    // AStream is where lines go; standard output unless a caller (a test) says otherwise.
    explicit TCommandLineOutputHelper(std::FILE* AStream = stdout) : FStream(AStream) {}

    // Writes ATag + ":" + AOutput, or AOutput alone when ATag is empty, and a line break.
    // Throws EFileError when the stream cannot be written.
    void DoGetCommandLineOutput(const std::string& ACommandLine, const std::string& ATag,
                                const std::string& AOutput);

    // The helper holds no settings, so it serialises as an empty object.
    std::string AsJSON() const;
    nlohmann::json AsJSONObject() const;

private:
    std::FILE* FStream;
};

// The process-wide helper writing to standard output.
TCommandLineOutputHelper& GlobalCommandLineOutputHelper();

// A receiver that prints through GlobalCommandLineOutputHelper().
TGetCommandLineOutputEvent ConsoleOutputReceiver();

} // namespace velto
