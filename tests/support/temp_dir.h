#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace velto::test {

// A fresh folder below the system temp folder, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // Native path of a file inside the folder, as a string.
    std::string File(const std::string& ARelative) const;

private:
    std::filesystem::path FPath;
};

// Whole-file helpers for tests: bytes in, bytes out, no conversion.
std::string ReadBytes(const std::filesystem::path& APath);
void WriteBytes(const std::filesystem::path& APath, const std::string& ABytes);

// Everything below ADir, relative, folders with a trailing '/'. Shows at once what was written
// and that nothing else (a temporary folder, an escaped file) was.
std::set<std::string> Listing(const std::filesystem::path& ADir);

// What tells a file that was rewritten from one left alone: an atomic save makes a new file (a
// new inode, a new NTFS file index), and any write moves the modification time.
struct TFileIdentity {
    uint64_t Id = 0;
    int64_t Modified = 0; // in the file system's own resolution
    bool operator==(const TFileIdentity&) const = default;
};
TFileIdentity FileIdentityOf(const std::filesystem::path& APath);

// Sets an environment variable for the lifetime of the object and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* AName, const char* AValue); // AValue UTF-8; null unsets
#ifdef _WIN32
    // A path's c_str() is wide on Windows.
    ScopedEnv(const char* AName, const wchar_t* AValue);
    ScopedEnv(const char* AName, std::nullptr_t)
        : ScopedEnv(AName, static_cast<const char*>(nullptr)) {}
#endif
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
#ifdef _WIN32
    void Set(const wchar_t* AValue);
    std::wstring FName;
    bool FHadValue = false;
    std::wstring FOldValue;
#else
    std::string FName;
    bool FHadValue = false;
    std::string FOldValue;
#endif
};

} // namespace velto::test
