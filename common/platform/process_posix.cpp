#include "common/platform/process.h"

#include "common/platform/path.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto {

namespace {

// Owns one file descriptor; every exit path of RunProcess closes what it opened.
class TFd {
public:
    TFd() = default;
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const { return FFd; }
    void Reset(int AFd) {
        Close();
        FFd = AFd;
    }
    void Close() {
        if (FFd >= 0) {
            ::close(FFd);
            FFd = -1;
        }
    }

private:
    int FFd = -1;
};

// A pipe end that landed on 0, 1 or 2 (the caller runs with closed standard streams) would be
// overwritten by the child's dup2 onto 1 and 2; move it above them.
bool LiftAboveStdio(TFd& AFd) {
    if (AFd.Get() > STDERR_FILENO)
        return true;
    const int moved = ::fcntl(AFd.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return false;
    AFd.Reset(moved);
    return true;
}

// Close-on-exec from the start, so a child started by another thread never inherits an end
// and keeps our reader from seeing end of file.
bool MakePipe(TFd& ARead, TFd& AWrite) {
    int fds[2];
#if defined(__APPLE__)
    // No pipe2 there; the short window before FD_CLOEXEC is set is accepted.
    if (::pipe(fds) != 0)
        return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
#endif
    ARead.Reset(fds[0]);
    AWrite.Reset(fds[1]);
    return LiftAboveStdio(ARead) && LiftAboveStdio(AWrite);
}

bool IsAsciiLetter(char AChar) {
    return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z');
}

// Configurations written on Windows use a drive root as "no particular folder".
std::string NativeWorkDir(const std::string& AWorkDir) {
    if (AWorkDir.size() == 3 && IsAsciiLetter(AWorkDir[0]) && AWorkDir[1] == ':' &&
        (AWorkDir[2] == '\\' || AWorkDir[2] == '/'))
        return "/";
    return AWorkDir;
}

std::string ParentCwd() {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : cwd;
}

// The files exec should try, in order. Resolved in the parent: the child may only make
// async-signal-safe calls, and a relative program is found from the caller's folder (as
// CreateProcess does), not from the child's work folder.
std::vector<std::string> ExecCandidates(const std::string& AProgram) {
    std::vector<std::string> candidates;
    if (AProgram.empty())
        return candidates;
    if (AProgram.find('/') != std::string::npos) {
        candidates.push_back(AProgram.front() == '/' ? AProgram : ParentCwd() + "/" + AProgram);
        return candidates;
    }
    const char* envPath = std::getenv("PATH");
    // What execvp falls back to when PATH is unset.
    const std::string searchPath = envPath ? envPath : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = searchPath.find(':', start);
        std::string dir = searchPath.substr(start, end == std::string::npos ? end : end - start);
        if (dir.empty())
            dir = ParentCwd(); // an empty entry means the current folder
        candidates.push_back(dir + "/" + AProgram);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return candidates;
}

[[noreturn]] void ReportExecFailure(int AErrorPipe, int AError) {
    const ssize_t written = ::write(AErrorPipe, &AError, sizeof AError);
    (void)written; // nothing more a failed child can do
    ::_exit(127);
}

void WaitForChild(pid_t APid) {
    while (::waitpid(APid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

bool RunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                const TProcessOutputFn& AOnOutput) {
    std::vector<std::string> args = SplitWindowsCommandLine(ACommandLine);
    if (args.empty())
        return false;
    args[0] = ToNativePath(args[0]).string();

    const std::vector<std::string> candidates = ExecCandidates(args[0]);
    if (candidates.empty())
        return false;
    std::vector<const char*> candidatePtrs;
    for (const std::string& candidate : candidates)
        candidatePtrs.push_back(candidate.c_str());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string workDir = NativeWorkDir(AWorkDir);

    TFd outRead, outWrite, errRead, errWrite;
    if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite))
        return false;

    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec; never write to the output pipe.
        if (::dup2(outWrite.Get(), STDOUT_FILENO) < 0 || ::dup2(outWrite.Get(), STDERR_FILENO) < 0)
            ReportExecFailure(errWrite.Get(), errno);
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
            ReportExecFailure(errWrite.Get(), errno);
        // A caller that ignores SIGPIPE must not stop the child from ending when we stop reading.
        ::signal(SIGPIPE, SIG_DFL);
        int error = ENOENT;
        for (const char* candidate : candidatePtrs) {
            ::execv(candidate, argv.data());
            if (error != EACCES)
                error = errno; // like execvp: "permission denied" wins over "not found"
        }
        ReportExecFailure(errWrite.Get(), error);
    }

    outWrite.Close();
    errWrite.Close();

    // The error pipe closes at a successful exec; data on it means the program never ran.
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(errRead.Get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    errRead.Close();
    if (got > 0) {
        WaitForChild(pid);
        return false;
    }

    char buffer[ProcessReadPieceSize];
    try {
        for (;;) {
            const ssize_t count = ::read(outRead.Get(), buffer, sizeof buffer);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (count == 0)
                break;
            if (AOnOutput)
                AOnOutput(std::string_view(buffer, static_cast<size_t>(count)));
        }
    } catch (...) {
        // Closing our end first lets a child still writing end on SIGPIPE instead of blocking.
        outRead.Close();
        WaitForChild(pid);
        throw;
    }
    outRead.Close();
    WaitForChild(pid);
    return true;
}

} // namespace velto
