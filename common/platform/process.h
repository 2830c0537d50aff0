#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// Splits a Windows command line into arguments by the rules of the Microsoft C runtime
// (CommandLineToArgvW): blanks separate, double quotes group, 2n backslashes before a quote
// give n backslashes and a quote delimiter, 2n+1 give n backslashes and a literal quote,
// backslashes elsewhere are literal, "" inside a quoted run is a literal quote. The first
// argument (the program) follows the simpler rule of the loader: quotes group, no escapes.
std::vector<std::string> SplitWindowsCommandLine(std::string_view ACommandLine);

// The inverse for one argument: quoted (unless it needs no quotes and AAlways is false), with
// the backslashes before a quote and the quote itself escaped, so that SplitWindowsCommandLine
// and the C runtime give it back unchanged.
std::string QuoteWindowsArgument(std::string_view AArgument, bool AAlways = false);

// Receives raw output bytes as they are read from the child, at most 255 bytes a piece.
using TProcessOutputFn = std::function<void(std::string_view APiece)>;

// Starts ACommandLine hidden with AWorkDir as its current directory, standard output and
// standard error joined on one pipe and standard input inherited, hands each piece read to
// AOnOutput (may be empty) and waits for the child to end.
// On POSIX no shell is involved: the line is split with SplitWindowsCommandLine and the program
// is started directly (looked up in PATH when it has no separator), so quotes, blanks and ';'
// in arguments are data, never commands. A work directory of "C:\" means "/" there.
// Returns false, having called AOnOutput never, when the program could not be started.
// AExitCode, when given, receives the child's exit code (POSIX: 128 + the signal that ended
// it), or -1 when it could not be started.
// If AOnOutput throws, the child is still waited for and every handle closed before the
// exception propagates.
bool RunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                const TProcessOutputFn& AOnOutput, int* AExitCode = nullptr);

// Largest piece RunProcess hands over: a 256-byte buffer always keeps room for a terminator.
constexpr size_t ProcessReadPieceSize = 255;

// Starts AArgv[0] with the arguments AArgv[1..] and returns without waiting for it; nothing
// here ever waits for it either. Standard input reads nothing, standard output and standard
// error both go to AOutputPath (created or truncated), or nowhere when it is empty.
// POSIX: AArgv[0] is a path or a name looked up in PATH as RunProcess does; the program runs in
// a session of its own, not a child of this process, with no signal blocked and SIGPIPE at its
// default, and the call returns once it has been exec'd or has failed to be.
// Windows: the arguments are quoted into a command line that SplitWindowsCommandLine gives
// back, and the program gets a console without a window that only it and its children use.
// Returns false when the program could not be started, with the system's reason in AError.
bool StartDetachedProcess(const std::vector<std::string>& AArgv, const std::string& AOutputPath,
                          std::string* AError = nullptr);

// What a program file's name ends with: ".exe" on Windows, nothing on POSIX ("aapt.exe" there,
// "aapt" here).
const char* ExecutableSuffix();

#ifndef _WIN32
// The first regular, executable file named AName (a bare name) in the folders of PATH, or
// empty. Empty PATH entries are skipped: a program is never picked up from whatever folder the
// caller happens to be in.
std::string FindProgramInPath(const std::string& AName);
#endif

} // namespace velto
