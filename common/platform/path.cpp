/*
 * Implements the path helpers as pure string operations. The Extract functions cut at the last
 * '\', '/' or ':' that LastDelimiter finds, and the trailing-delimiter functions add or drop one
 * character. Only IsAbsolutePath, ToNativePath and FromNativePath differ between Windows and POSIX
 * builds.
 */
#include "common/platform/path.h"

namespace velto {

namespace {

// Index of the last '\', '/' or ':' or npos.
size_t LastDelimiter(std::string_view APath) { return APath.find_last_of("\\/:"); }

} // namespace

bool IsPathDelimiter(char c) { return c == '\\' || c == '/'; }

std::string ExtractFilePath(std::string_view APath) {
    size_t i = LastDelimiter(APath);
    return i == std::string_view::npos ? std::string() : std::string(APath.substr(0, i + 1));
}

std::string ExtractFileDir(std::string_view APath) {
    size_t i = LastDelimiter(APath);
    if (i == std::string_view::npos)
        return {};
    // Drops the delimiter only when it follows a name: "\\a" keeps "\\", since the delimiter
    // follows a delimiter, and "C:a" keeps "C:", since ':' is no delimiter.
    if (i > 0 && IsPathDelimiter(APath[i]) && !IsPathDelimiter(APath[i - 1]) &&
        APath[i - 1] != ':')
        return std::string(APath.substr(0, i));
    return std::string(APath.substr(0, i + 1));
}

std::string ExtractFileName(std::string_view APath) {
    size_t i = LastDelimiter(APath);
    return std::string(i == std::string_view::npos ? APath : APath.substr(i + 1));
}

std::string ExtractFileExt(std::string_view APath) {
    // The dot competes with the delimiters, so only a dot in the last name counts:
    // "dir\file.tar.gz" gives ".gz".
    size_t i = APath.find_last_of(".\\/:");
    if (i == std::string_view::npos || APath[i] != '.')
        return {};
    return std::string(APath.substr(i));
}

std::string IncludeTrailingPathDelimiter(std::string_view APath) {
    std::string s(APath);
    if (s.empty() || !IsPathDelimiter(s.back()))
        s += PathDelim;
    return s;
}

std::string IncludeTrailingBackslash(std::string_view APath) {
    std::string s(APath);
    if (s.empty() || !IsPathDelimiter(s.back()))
        s += '\\';
    return s;
}

std::string ExcludeTrailingPathDelimiter(std::string_view APath) {
    std::string s(APath);
    // Only one delimiter goes: "a\\" becomes "a\".
    if (!s.empty() && IsPathDelimiter(s.back()))
        s.pop_back();
    return s;
}

bool IsAbsolutePath(std::string_view APath) {
    if (APath.size() >= 3 && APath[1] == ':' && IsPathDelimiter(APath[2]))
        return true;
    if (APath.size() >= 2 && IsPathDelimiter(APath[0]) && IsPathDelimiter(APath[1]))
        return true;
#ifndef _WIN32
    // Checked after the Windows forms, so on POSIX "/usr" is absolute too.
    if (!APath.empty() && APath[0] == '/')
        return true;
#endif
    return false;
}

std::filesystem::path ToNativePath(std::string_view APath) {
#ifdef _WIN32
    // The bytes are read as UTF-8, independent of the code page; make_preferred turns each '/'
    // into '\'.
    std::u8string u(APath.begin(), APath.end());
    return std::filesystem::path(u).make_preferred();
#else
    std::string s(APath);
    // "sdk\pay" becomes "sdk/pay", so a backslash never reaches a native name from here.
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return std::filesystem::path(s);
#endif
}

std::string FromNativePath(const std::filesystem::path& APath) {
#ifdef _WIN32
    std::u8string u = APath.u8string();
    return std::string(u.begin(), u.end());
#else
    return APath.string();
#endif
}

} // namespace velto
