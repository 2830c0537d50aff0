/*
 * Writes log lines to a file in LogFilesDir() and, optionally, to the debugger. GetFileHandle
 * opens the file lazily before each write, and it switches to a file whose name carries the date
 * once the calendar day differs from the day the file was opened. WriteLog then encodes, writes
 * and flushes each line. Debug and the two HandleException overloads format lines and send them
 * through WriteLog and OutputDebugString as the FIsWriteLog and FIsOutputLog flags allow. Failures
 * to open the file, to encode a line or to reach the debugger are swallowed. The free functions
 * forward to one shared log named VeltoUI.log.
 */
#include "common/base_log.h"

#include <cstdio>

#include "common/app_dirs.h"
#include "common/date_time.h"
#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "common/platform/system.h"

#ifdef _WIN32
#include <share.h>
#endif

namespace velto {

// Closes any file still open when the log is destroyed; CloseFileHandle sets the pointer to null,
// so the file is never closed twice.
struct TBaseLog::TFileHandle {
    std::FILE* File = nullptr;
    ~TFileHandle() {
        if (File)
            std::fclose(File);
    }
};

namespace {

// Opens for writing; the file stays readable and writable by others (a viewer may tail it).
std::FILE* OpenLogFile(const std::string& APath, bool ACreate) {
#ifdef _WIN32
    // "wb" creates the file or empties it, while "r+b" opens an existing file without truncating
    // it and fails if the file is missing; _SH_DENYNO lets other processes open it meanwhile.
    return _wfsopen(ToNativePath(APath).c_str(), ACreate ? L"wb" : L"r+b", _SH_DENYNO);
#else
    return std::fopen(ToNativePath(APath).c_str(), ACreate ? "wb" : "r+b");
#endif
}

} // namespace

// LogDir is fixed here, so later changes to the environment do not move the log. FLogFilePath is
// built from LogDir, so LogDir must be declared before it.
TBaseLog::TBaseLog(const std::string& ALogFileName)
    : LogDir(LogFilesDir()), FLogFileName(ALogFileName), FLogFilePath(LogDir + FLogFileName),
      FFileHandle(std::make_unique<TFileHandle>()) {}

TBaseLog::~TBaseLog() { CloseFileHandle(); }

double TBaseLog::Now() const { return NowDateTime(); }

void TBaseLog::CloseFileHandle() {
    if (FFileHandle->File) {
        std::fclose(FFileHandle->File);
        FFileHandle->File = nullptr;
    }
}

bool TBaseLog::GetFileHandle(bool InCreate) {
    // With writing off, this only reports whether a file is already open.
    if (!FIsWriteLog)
        return FFileHandle->File != nullptr;

    const double now = Now();
    const std::string today = FormatDate(now);
    if (FormatDate(FFileOpenTime) != today) {
        // The last four characters are taken as the extension: "VeltoUI.log" gives n = 7 and
        // LogDir + "VeltoUI " + today + ".log". With a name shorter than four characters, n is 0
        // and the date goes in front.
        const size_t n = FLogFileName.size() >= 4 ? FLogFileName.size() - 4 : 0;
        std::string dated = LogDir + FLogFileName.substr(0, n) + " " + today + FLogFileName.substr(n);
        // When the dated path is already in use, the open handle is kept.
        if (dated != FLogFilePath) {
            // A new day writes to the new day's file, also when that file exists already.
            CloseFileHandle();
            FLogFilePath = dated;
        }
    }

    try {
        // A forced create, or a file that has disappeared while open, starts an empty file;
        // otherwise an existing file is opened once and kept open.
        if (InCreate || !FileExists(FLogFilePath)) {
            CloseFileHandle();
            ForceDirectories(LogDir);
            FFileHandle->File = OpenLogFile(FLogFilePath, true);
            FFileOpenTime = now;
        } else if (!FFileHandle->File) {
            ForceDirectories(LogDir);
            FFileHandle->File = OpenLogFile(FLogFilePath, false);
            FFileOpenTime = now;
        }
    } catch (...) {
        // The log never reports its own failures; the next write tries again.
    }
    // Every write appends, since "r+b" starts at the beginning of the file.
    if (FFileHandle->File)
        std::fseek(FFileHandle->File, 0, SEEK_END);
    return FFileHandle->File != nullptr;
}

void TBaseLog::WriteLog(const std::string& ALogString) {
    if (!FIsWriteLog || !GetFileHandle(false))
        return;
    std::string bytes;
    try {
        bytes = EncodeText(ALogString, TTextEncoding::ANSI);
    } catch (...) {
        bytes = ALogString; // better unreadable characters than a lost line
    }
    std::fwrite(bytes.data(), 1, bytes.size(), FFileHandle->File);
    // Flushed after each line, so that a viewer tailing the file sees it at once.
    std::fflush(FFileHandle->File);
}

void TBaseLog::OutputDebugString(const std::string& ADebugString) {
    try {
        SendToDebugger(ADebugString);
    } catch (...) {
    }
}

void TBaseLog::Debug(const std::string& ADebugString) {
    // Only the file gets a CRLF line ending; the debugger receives the bare text.
    if (FIsWriteLog)
        WriteLog(ADebugString + "\r\n");
    if (FIsOutputLog)
        OutputDebugString(ADebugString);
}

void TBaseLog::HandleException(const std::exception* AException, const std::string& AMethodName) {
    // With AException, the line reads "Exception:<what> Method:<name>", with no space before
    // "Exception"; without it, only the method part remains.
    std::string line = " Method:" + AMethodName;
    if (AException)
        line = std::string("Exception:") + AException->what() + line;
    Debug(FormatTimeStamp(Now()) + " " + line);
}

void TBaseLog::HandleException(const std::exception* AException, const std::string& AMethodName,
                               const std::string& AUnitName, const std::string& APosition) {
    std::string line = " Unit:" + AUnitName + " Method:" + AMethodName + " Pos:" + APosition;
    if (AException)
        line = std::string("Exception:") + AException->what() + line;
    Debug(FormatTimeStamp(Now()) + " " + line);
}

TBaseLog& GetGlobalLog() {
    // A function-local static: it is built on the first call, and C++ makes that first
    // initialisation thread-safe.
    static TBaseLog GlobalLog("VeltoUI.log");
    return GlobalLog;
}

void HandleException(const std::exception* AException, const std::string& AMethodName) {
    GetGlobalLog().HandleException(AException, AMethodName);
}

void OutputDebugString(const std::string& ADebugString) {
    TBaseLog& log = GetGlobalLog();
    // Always sends to the debugger, whatever FIsOutputLog says, and also writes to the file when
    // writing is on, unlike Debug.
    log.OutputDebugString(ADebugString);
    if (log.IsWriteLog())
        log.WriteLog(ADebugString + "\r\n");
}

} // namespace velto
