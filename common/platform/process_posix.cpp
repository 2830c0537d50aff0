#include "common/platform/disk_interface.h"
#include "common/platform/process.h"

#include "common/platform/path.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto {

namespace {

// Owns one file descriptor; every exit path closes what it opened.
class TFd {
public:
    explicit TFd(int AFd = -1) : FFd(AFd) {}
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
    int FFd;
};

// A descriptor that landed on 0, 1 or 2 (the caller runs with closed standard streams) would be
// overwritten by the child's dup2 onto them; move it above them. An invalid one (a failed open)
// fails with errno left as the open set it.
bool LiftAboveStdio(TFd& AFd) {
    if (AFd.Get() < 0)
        return false;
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

// The entries of PATH in order, empty ones kept (they mean the current folder).
std::vector<std::string> SearchPathEntries() {
    const char* envPath = std::getenv("PATH");
    // What execvp falls back to when PATH is unset.
    const std::string searchPath = envPath ? envPath : "/bin:/usr/bin";
    std::vector<std::string> entries;
    size_t start = 0;
    for (;;) {
        const size_t end = searchPath.find(':', start);
        entries.push_back(searchPath.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return entries;
        start = end + 1;
    }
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
    for (const std::string& dir : SearchPathEntries())
        candidates.push_back((dir.empty() ? ParentCwd() : dir) + "/" + AProgram);
    return candidates;
}

// An argument vector and the files to exec it from, all allocated before the fork.
class TExecImage {
public:
    explicit TExecImage(std::vector<std::string> AArgs)
        : FArgs(std::move(AArgs)), FCandidates(ExecCandidates(FArgs.empty() ? "" : FArgs[0])) {
        for (std::string& arg : FArgs)
            FArgv.push_back(arg.data());
        FArgv.push_back(nullptr);
    }
    TExecImage(const TExecImage&) = delete;
    TExecImage& operator=(const TExecImage&) = delete;

    bool HasProgram() const { return !FCandidates.empty(); }

    // Child side, async-signal-safe: tries every candidate and returns only when none ran, with
    // the errno to report.
    int Exec() const {
        int error = ENOENT;
        for (const std::string& candidate : FCandidates) {
            ::execv(candidate.c_str(), FArgv.data());
            if (error != EACCES)
                error = errno; // like execvp: "permission denied" wins over "not found"
        }
        return error;
    }

private:
    std::vector<std::string> FArgs;
    std::vector<std::string> FCandidates;
    std::vector<char*> FArgv;
};

[[noreturn]] void ReportExecFailure(int AErrorPipe, int AError) {
    const ssize_t written = ::write(AErrorPipe, &AError, sizeof AError);
    (void)written; // nothing more a failed child can do
    ::_exit(127);
}

// The error pipe closes at a successful exec; data on it means the program never ran. Closes
// the read end; true with the child's errno in AError when exec failed.
bool ExecFailed(TFd& AErrorRead, int& AError) {
    AError = 0;
    ssize_t got;
    do {
        got = ::read(AErrorRead.Get(), &AError, sizeof AError);
    } while (got < 0 && errno == EINTR);
    AErrorRead.Close();
    return got > 0;
}

// The child's exit code, 128 + the signal that ended it (as shells report it), or -1.
int WaitForChild(pid_t APid) {
    int status = 0;
    while (::waitpid(APid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

bool detail::DiskRunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                            const TProcessOutputFn& AOnOutput, int* AExitCode) {
    if (AExitCode)
        *AExitCode = -1;
    std::vector<std::string> args = SplitWindowsCommandLine(ACommandLine);
    if (args.empty())
        return false;
    args[0] = ToNativePath(args[0]).string();
    const TExecImage image(std::move(args));
    if (!image.HasProgram())
        return false;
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
        ReportExecFailure(errWrite.Get(), image.Exec());
    }

    outWrite.Close();
    errWrite.Close();

    int childError = 0;
    if (ExecFailed(errRead, childError)) {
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
    const int exitCode = WaitForChild(pid);
    if (AExitCode)
        *AExitCode = exitCode;
    return true;
}

bool detail::DiskStartDetachedProcess(const std::vector<std::string>& AArgv,
                                      const std::string& AOutputPath, std::string* AError) {
    const auto fail = [AError](int AErrno) {
        if (AError)
            *AError = std::strerror(AErrno);
        return false;
    };
    const TExecImage image(AArgv);
    if (!image.HasProgram())
        return fail(ENOENT);

    TFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!LiftAboveStdio(devNull))
        return fail(errno);
    TFd output(AOutputPath.empty()
                   ? ::fcntl(devNull.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1)
                   : ::open(AOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!LiftAboveStdio(output))
        return fail(errno);
    TFd errorRead, errorWrite;
    if (!MakePipe(errorRead, errorWrite))
        return fail(errno);

    // Double fork: the program ends up in its own session, a child of init, and nothing here
    // waits for it. The grandchild's exec failure comes back through the close-on-exec pipe.
    const pid_t child = ::fork();
    if (child < 0)
        return fail(errno);
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0)
            ReportExecFailure(errorWrite.Get(), errno);
        if (grandchild > 0)
            ::_exit(0);
        // Whatever the caller blocked or ignored is no business of the program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (::dup2(devNull.Get(), STDIN_FILENO) < 0 || ::dup2(output.Get(), STDOUT_FILENO) < 0 ||
            ::dup2(output.Get(), STDERR_FILENO) < 0)
            ReportExecFailure(errorWrite.Get(), errno);
        ReportExecFailure(errorWrite.Get(), image.Exec());
    }
    errorWrite.Close();
    WaitForChild(child);
    int error = 0;
    if (ExecFailed(errorRead, error))
        return fail(error);
    return true;
}

std::string FindProgramInPath(const std::string& AName) {
    for (const std::string& dir : SearchPathEntries()) {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + AName;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

const char* ExecutableSuffix() {
    return "";
}

} // namespace velto
