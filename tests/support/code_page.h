#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/temp_dir.h"

namespace velto::test {

// The ANSI settings of a simplified Chinese system. On POSIX that is the locale zh_CN.UTF-8 (ANSI
// is UTF-8, bytes that are not fall back to 936); Windows has no locale variables, so there the
// ANSI code page itself is 936.
class ScopedChineseAnsi {
public:
    ScopedChineseAnsi() = default;

private:
#ifdef _WIN32
    ScopedEnv FCodePage{"VELTOSDK_ANSI_CODEPAGE", "CP936"};
#else
    ScopedEnv FLocale{"LC_ALL", "zh_CN.UTF-8"};
    ScopedEnv FCodePage{"VELTOSDK_ANSI_CODEPAGE", nullptr};
#endif
};

// The ANSI settings under which UnreadableByte() is read by no encoding the tool tries: UTF-8
// first, then the fallback code page (1252 for en_US on POSIX, the system's on Windows).
class ScopedUnreadableAnsi {
public:
    ScopedUnreadableAnsi() = default;

private:
#ifndef _WIN32
    ScopedEnv FLocale{"LC_ALL", "en_US.UTF-8"};
#endif
    ScopedEnv FCodePage{"VELTOSDK_ANSI_CODEPAGE", nullptr};
};

// A byte no encoding reads under ScopedUnreadableAnsi, or "" where there is none: 1252 as iconv
// knows it has no 0x81; Windows gives every byte of its single-byte code pages a character, while
// 0xFF is none in its double-byte ones (936, 932, 949, 950).
inline std::string UnreadableByte() {
#ifdef _WIN32
    CPINFO info{};
    if (!GetCPInfo(GetACP(), &info) || info.MaxCharSize < 2)
        return {};
    return "\xFF";
#else
    return "\x81";
#endif
}

} // namespace velto::test
