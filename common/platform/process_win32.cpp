#include "common/platform/disk_interface.h"
#include "common/platform/process.h"

#include "common/platform/encoding.h"

#include <string>
#include <vector>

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

// The system's wording for AError, without the line break it ends with.
std::string SystemErrorText(DWORD AError) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, AError, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return "error " + std::to_string(AError);
    std::u16string utf16(text, text + length);
    ::LocalFree(text);
    while (!utf16.empty() &&
           (utf16.back() == u'\r' || utf16.back() == u'\n' || utf16.back() == u' '))
        utf16.pop_back();
    return Utf16ToUtf8(utf16);
}

// The program name follows the loader's rule (quotes group, a file name holds none); every other
// argument is quoted so that the C runtime and SplitWindowsCommandLine give it back unchanged.
std::wstring JoinCommandLine(const std::vector<std::string>& AArgv) {
    std::string line = "\"" + AArgv[0] + "\"";
    for (size_t i = 1; i < AArgv.size(); ++i)
        line += " " + QuoteWindowsArgument(AArgv[i]);
    return ToWide(line);
}

// A file handle the child may inherit; INVALID_HANDLE_VALUE on failure.
HANDLE OpenInheritable(const std::wstring& APath, DWORD AAccess, DWORD ACreation) {
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.bInheritHandle = TRUE;
    return ::CreateFileW(APath.c_str(), AAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                         ACreation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

bool detail::DiskRunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                            const TProcessOutputFn& AOnOutput, int* AExitCode) {
    if (AExitCode)
        *AExitCode = -1;
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.bInheritHandle = TRUE;

    THandle readEnd, writeEnd;
    if (!::CreatePipe(readEnd.Out(), writeEnd.Out(), &security, 0))
        return false;
    // Only the write end belongs to the child; an inherited read end would hide end of file.
    ::SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOEXW startupEx{};
    STARTUPINFOW& startup = startupEx.StartupInfo;
    startup.cb = sizeof startupEx;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();

    // Only the child's own handles go to it: every other inheritable handle of this process (a
    // pipe of a RunProcess on another thread) would otherwise stay open in the child and keep
    // that pipe's reader from seeing its end. Standard input is passed as an inheritable copy.
    THandle input;
    const HANDLE stdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    if (stdInput != nullptr && stdInput != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), stdInput, ::GetCurrentProcess(), input.Out(), 0,
                          TRUE, DUPLICATE_SAME_ACCESS))
        startupEx.StartupInfo.hStdInput = input.Get();
    HANDLE inherited[2] = {writeEnd.Get(), input.Get()};
    const DWORD inheritedCount = input.Get() ? 2 : 1;
    SIZE_T attributeSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<unsigned char> attributeBuffer(attributeSize);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize))
        return false;
    if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                     inheritedCount * sizeof(HANDLE), nullptr, nullptr)) {
        ::DeleteProcThreadAttributeList(attributes);
        return false;
    }
    startupEx.lpAttributeList = attributes;

    // CreateProcessW may write into the command line buffer, so it must be mutable.
    std::wstring commandLine = ToWide(ACommandLine);
    const std::wstring workDir = ToWide(AWorkDir);

    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(
        nullptr, commandLine.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
        workDir.empty() ? nullptr : workDir.c_str(), &startupEx.StartupInfo, &info);
    ::DeleteProcThreadAttributeList(attributes);
    input.Close();
    if (!started)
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
    DWORD exitCode = 0;
    if (AExitCode && ::GetExitCodeProcess(process.Get(), &exitCode))
        *AExitCode = static_cast<int>(exitCode);
    return true;
}

bool detail::DiskStartDetachedProcess(const std::vector<std::string>& AArgv,
                                      const std::string& AOutputPath, std::string* AError) {
    const auto fail = [AError](DWORD ACode) {
        if (AError)
            *AError = SystemErrorText(ACode);
        return false;
    };
    if (AArgv.empty() || AArgv[0].empty())
        return fail(ERROR_FILE_NOT_FOUND);

    THandle input, output;
    input.Reset(OpenInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING));
    if (input.Get() == INVALID_HANDLE_VALUE)
        return fail(::GetLastError());
    output.Reset(AOutputPath.empty()
                     ? OpenInheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING)
                     : OpenInheritable(ToWide(AOutputPath), GENERIC_WRITE, CREATE_ALWAYS));
    if (output.Get() == INVALID_HANDLE_VALUE)
        return fail(::GetLastError());

    // Only these two handles go to the child: a program that outlives us must not hold, say, the
    // pipe of a RunProcess on another thread open and keep its reader from seeing the end.
    SIZE_T attributeSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<unsigned char> attributeBuffer(attributeSize);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize))
        return fail(::GetLastError());
    HANDLE inherited[] = {input.Get(), output.Get()};
    if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                     sizeof inherited, nullptr, nullptr)) {
        const DWORD error = ::GetLastError();
        ::DeleteProcThreadAttributeList(attributes);
        return fail(error);
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.Get();
    startup.StartupInfo.hStdOutput = output.Get();
    startup.StartupInfo.hStdError = output.Get();
    startup.lpAttributeList = attributes;

    // A console of its own without a window, not DETACHED_PROCESS: console programs the child
    // starts (a script's compilers) share that hidden console instead of each opening a window.
    std::wstring commandLine = JoinCommandLine(AArgv);
    PROCESS_INFORMATION info{};
    const BOOL started =
        ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT,
                         nullptr, nullptr, &startup.StartupInfo, &info);
    const DWORD error = started ? ERROR_SUCCESS : ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    if (!started)
        return fail(error);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

const char* ExecutableSuffix() {
    return ".exe";
}

} // namespace velto
