#pragma once

#include <filesystem>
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

// Sets an environment variable for the lifetime of the object and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* AName, const char* AValue); // AValue null unsets
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string FName;
    bool FHadValue = false;
    std::string FOldValue;
};

} // namespace velto::test
