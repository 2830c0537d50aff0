#include "common/platform/process.h"

#include "common/platform/encoding.h"

#include <windows.h>

namespace velto {

namespace {

// Owns one kernel handle; every exit path of RunProcess closes what it opened.
class THandle {
public:
    THandle() = default;
    ~THandle() { Close(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;

    HANDLE Get() const { return FHandle; }
    HANDLE* Out() {
        Close();
        return &FHandle;
    }
    void Reset(HANDLE AHandle) {
        Close();
        FHandle = AHandle;
    }
    void Close() {
        if (FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(FHandle);
        }
        FHandle = nullptr;
    }

private:
    HANDLE FHandle = nullptr;
};

std::wstring ToWide(const std::string& AText) {
    const std::u16string utf16 = Utf8ToUtf16(AText);
    return std::wstring(utf16.begin(), utf16.end());
}

} // namespace

bool RunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                const TProcessOutputFn& AOnOutput) {
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.bInheritHandle = TRUE;

    THandle readEnd, writeEnd;
    if (!::CreatePipe(readEnd.Out(), writeEnd.Out(), &security, 0))
        return false;
    // Only the write end belongs to the child; an inherited read end would hide end of file.
    ::SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();

    // CreateProcessW may write into the command line buffer, so it must be mutable.
    std::wstring commandLine = ToWide(ACommandLine);
    const std::wstring workDir = ToWide(AWorkDir);

    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          workDir.empty() ? nullptr : workDir.c_str(), &startup, &info))
        return false;
    THandle process;
    process.Reset(info.hProcess);
    ::CloseHandle(info.hThread);
    writeEnd.Close();

    char buffer[ProcessReadPieceSize];
    try {
        for (;;) {
            DWORD count = 0;
            // Fails with ERROR_BROKEN_PIPE once the child and its heirs closed the write end.
            if (!::ReadFile(readEnd.Get(), buffer, sizeof buffer, &count, nullptr))
                break;
            // A zero-length write by the child reads as success with no bytes, not as the end.
            if (count == 0)
                continue;
            if (AOnOutput)
                AOnOutput(std::string_view(buffer, count));
        }
    } catch (...) {
        readEnd.Close();
        ::WaitForSingleObject(process.Get(), INFINITE);
        throw;
    }
    readEnd.Close();
    ::WaitForSingleObject(process.Get(), INFINITE);
    return true;
}

} // namespace velto
