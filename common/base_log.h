#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

// <windows.h> maps OutputDebugString to OutputDebugStringW; our log has its own of that name.
#ifdef OutputDebugString
#undef OutputDebugString
#endif

namespace velto {

// Process-wide diagnostic log: every line goes to the debugger output and, once file output is
// switched on, is appended to "log/<name> YYYY-MM-DD.log" below the executable's folder (the
// per-user state folder for an installed program, see LogFilesDir).
class TBaseLog {
public:
    explicit TBaseLog(const std::string& ALogFileName);
    virtual ~TBaseLog();
    TBaseLog(const TBaseLog&) = delete;
    TBaseLog& operator=(const TBaseLog&) = delete;

    void Debug(const std::string& ADebugString);
    void WriteLog(const std::string& ALogString);
    void OutputDebugString(const std::string& ADebugString);
    void HandleException(const std::exception* AException, const std::string& AMethodName);
    void HandleException(const std::exception* AException, const std::string& AMethodName,
                         const std::string& AUnitName, const std::string& APosition);

    int32_t MaxFileSize() const { return FMaxFileSize; }
    void SetMaxFileSize(int32_t AValue) { FMaxFileSize = AValue; }
    bool IsWriteLog() const { return FIsWriteLog; }
    void SetIsWriteLog(bool AValue) { FIsWriteLog = AValue; }
    bool IsOutputLog() const { return FIsOutputLog; }
    void SetIsOutputLog(bool AValue) { FIsOutputLog = AValue; }

    // Full path of the file currently written to (the dated one after the first write).
    const std::string& LogFilePath() const { return FLogFilePath; }
    double FileOpenTime() const { return FFileOpenTime; }

    // Directory of the log files; ends with a path delimiter.
    std::string LogDir;
    std::string LogKeyword = "VeltoUI";

protected:
    // The clock the log reads; tests override it to cross midnight.
    virtual double Now() const;

private:
    bool GetFileHandle(bool InCreate);
    void CloseFileHandle();

    bool FIsWriteLog = false;
    bool FIsOutputLog = true;
    std::string FLogFileName;
    std::string FLogFilePath;
    struct TFileHandle;
    std::unique_ptr<TFileHandle> FFileHandle;
    int32_t FMaxFileSize = 10485760;
    double FFileOpenTime = 0;
};

// The process-wide log, created on first use with the file name "VeltoUI.log".
TBaseLog& GetGlobalLog();

// GetGlobalLog().HandleException(AException, AMethodName).
void HandleException(const std::exception* AException, const std::string& AMethodName);

// Sends the text to the debugger output always, and appends it with CR LF to the log file when
// the global log writes a file.
void OutputDebugString(const std::string& ADebugString);

} // namespace velto
