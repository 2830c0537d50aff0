#pragma once

#include <string>

namespace velto::test {

// Collects what the code under test hands to the debugger while the object lives, one line per
// message. On POSIX that is standard error (with VELTOSDK_DEBUG set); on Windows the messages
// of OutputDebugString, taken in this process before any debugger sees them.
class DebuggerCapture {
public:
    DebuggerCapture();
    ~DebuggerCapture();
    DebuggerCapture(const DebuggerCapture&) = delete;
    DebuggerCapture& operator=(const DebuggerCapture&) = delete;

    // Everything collected so far; ends the capture.
    std::string Stop();

private:
    bool FActive = true;
#ifdef _WIN32
    void* FHandler = nullptr;
#endif
};

} // namespace velto::test
