/*
 * Runs the built veltosdk executable as a child process in a given folder and returns what it
 * wrote to standard output and standard error, plus its exit code. Each platform branch sends the
 * two streams to separate files in the system temp folder, waits for the child to end, reads both
 * files back with ReadBytes and then deletes them. On Windows the command line is built by hand
 * with C runtime quoting, and the captured text has CR LF turned into LF. On POSIX the child is
 * forked and redirects its own streams before execv.
 */
#include "support/cli_run.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/temp_dir.h"

namespace velto::test {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Text-mode output: CR LF line ends, read back as LF.
std::string WithLfLineEnds(std::string AText) {
    // Only the CR is erased, which leaves the LF at the found position, so the next search starts
    // on it and moves past it: "a\r\n\r\nb" becomes "a\n\nb".
    for (size_t at = AText.find("\r\n"); at != std::string::npos; at = AText.find("\r\n", at))
        AText.erase(at, 1);
    return AText;
}
#endif

} // namespace

#ifdef _WIN32
TCliRun RunCli(const std::vector<std::string>& AArguments, const fs::path& AWorkDir) {
    // The per-process counter and the process id together keep file names apart across calls in
    // one test process and across test processes running at once.
    static int runs = 0;
    const fs::path out = fs::temp_directory_path() / ("veltosdk-cli-" +
                                                      std::to_string(GetCurrentProcessId()) +
                                                      "-" + std::to_string(++runs) + ".out");
    const fs::path err = fs::path(out).replace_extension(".err");
    std::wstring line = L"\"" + fs::path(VELTOSDK_CLI_EXE).make_preferred().wstring() + L"\"";
    for (const std::string& a : AArguments) {
        // Arguments as the C runtime splits them: quoted, with quotes and the backslashes
        // before them escaped.
        std::wstring quoted = L" \"";
        size_t backslashes = 0;
        for (const wchar_t c : fs::path(a).wstring()) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // A run of backslashes is doubled, plus one more, only when a quote follows it; before
            // any other character it passes unchanged. For x\"y the single backslash before the
            // quote becomes three: two for itself and one that escapes the quote.
            quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            quoted += c;
        }
        line += quoted + std::wstring(backslashes * 2, L'\\') + L"\"";
    }
    // Inheritable handles, passed on by the TRUE inherit flag to CreateProcessW below, let the
    // child write straight into the two files. The child gets no standard input.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE o = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE e = CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = o;
    startup.hStdError = e;
    PROCESS_INFORMATION process{};
    const std::wstring workDir = AWorkDir.wstring();
    TCliRun run;
    // CreateProcessW may write into the command line buffer, which is why line.data() is passed.
    // If the start fails, ExitCode keeps its default of -1 and both output files stay empty.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, workDir.c_str(),
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.ExitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The parent's copies of the handles are closed before reading back, so the files can be
    // removed afterwards.
    CloseHandle(o);
    CloseHandle(e);
    run.Out = WithLfLineEnds(ReadBytes(out));
    run.Err = WithLfLineEnds(ReadBytes(err));
    fs::remove(out);
    fs::remove(err);
    return run;
}
#else
TCliRun RunCli(const std::vector<std::string>& AArguments, const fs::path& AWorkDir) {
    static int runs = 0;
    const fs::path outFile =
        fs::temp_directory_path() /
        ("veltosdk-cli-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    const std::string out = outFile.string() + ".out", err = outFile.string() + ".err";
    std::vector<std::string> argv = {VELTOSDK_CLI_EXE};
    argv.insert(argv.end(), AArguments.begin(), AArguments.end());
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Opening and redirecting happen in the child, after fork, so the parent's own descriptors
        // 1 and 2 stay untouched.
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Any failure here, and a failed execv below, ends the child with 127, which RunCli then
        // reports as an ordinary exit code.
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(AWorkDir.c_str()) != 0)
            _exit(127);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    TCliRun run;
    // A child killed by a signal reports 128 plus the signal number, as shells do: SIGKILL (9)
    // gives 137.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.Out = ReadBytes(out);
    run.Err = ReadBytes(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}
#endif

} // namespace velto::test
