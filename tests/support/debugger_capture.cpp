/*
 * Collects debugger output for as long as a DebuggerCapture object lives. On Windows, a vectored
 * exception handler installed first in line intercepts the exceptions that OutputDebugString
 * raises. It decodes each message to UTF-8 and appends it, with a line break, to a buffer shared
 * under a mutex. On POSIX the object uses Google Test's standard error capture instead.
 */
#include "support/debugger_capture.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <mutex>

#include "common/platform/encoding.h"
#endif

namespace velto::test {

#ifdef _WIN32

namespace {

// OutputDebugStringW raises these; a handler that continues the program takes the message
// instead of a debugger (the narrow one comes alone from OutputDebugStringA).
constexpr DWORD PrintException = 0x40010006L;
constexpr DWORD PrintExceptionWide = 0x4001000AL;

std::mutex Guard;
std::string Captured;

LONG CALLBACK TakeDebugString(EXCEPTION_POINTERS* AInfo) {
    const EXCEPTION_RECORD& record = *AInfo->ExceptionRecord;
    // Parameter 1 of these exceptions holds the address of the message text. Any other exception
    // passes on to the next handler unchanged.
    if ((record.ExceptionCode != PrintException && record.ExceptionCode != PrintExceptionWide) ||
        record.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    std::string text;
    if (record.ExceptionCode == PrintExceptionWide) {
        const auto* wide = reinterpret_cast<const wchar_t*>(record.ExceptionInformation[1]);
        const std::wstring w(wide);
        text = Utf16ToUtf8(std::u16string(w.begin(), w.end()));
    } else {
        text = DecodeText(reinterpret_cast<const char*>(record.ExceptionInformation[1]),
                          TTextEncoding::ANSI);
    }
    // The handler can run on whichever thread printed the message, so the buffer is only touched
    // under the mutex.
    std::lock_guard<std::mutex> lock(Guard);
    Captured += text + "\n";
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

DebuggerCapture::DebuggerCapture() {
    std::lock_guard<std::mutex> lock(Guard);
    // Text left from an earlier capture is dropped, so each object starts with an empty buffer.
    Captured.clear();
    FHandler = AddVectoredExceptionHandler(1, TakeDebugString);
}

DebuggerCapture::~DebuggerCapture() { Stop(); }

std::string DebuggerCapture::Stop() {
    if (FActive) {
        RemoveVectoredExceptionHandler(FHandler);
        FActive = false;
    }
    std::lock_guard<std::mutex> lock(Guard);
    // On Windows the buffer is not cleared, so a later call returns the same text again; the POSIX
    // branch below returns an empty string once the capture has ended.
    return Captured;
}

#else

DebuggerCapture::DebuggerCapture() { ::testing::internal::CaptureStderr(); }

DebuggerCapture::~DebuggerCapture() { Stop(); }

std::string DebuggerCapture::Stop() {
    if (!FActive)
        return {};
    FActive = false;
    return ::testing::internal::GetCapturedStderr();
}

#endif

} // namespace velto::test
