/*
 * Provides the file helpers shared by the tests: a uniquely named temporary folder removed with
 * its contents, and whole-file reads and writes in binary mode. It also gives a sorted listing of
 * a folder tree, a file identity built from the file index or inode and the modification time, and
 * a scoped environment variable. File access goes through OpenFile, so Windows paths are opened by
 * their wide names. ScopedEnv saves the old value in its constructor and, in its destructor, puts
 * it back or removes the variable.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace velto::test {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name is already taken, so a clash just tries another
    // random name. After 100 clashes the constructor gives up.
    for (int i = 0; i < 100; ++i) {
        auto candidate = base / ("veltosdk-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            FPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when the removal fails.
    std::filesystem::remove_all(FPath, ec);
}

std::string TempDir::File(const std::string& ARelative) const { return (FPath / ARelative).string(); }

namespace {

// Opened by its wide name on Windows: the narrow one goes through the ANSI code page.
std::FILE* OpenFile(const std::filesystem::path& APath, bool AWrite) {
#ifdef _WIN32
    return _wfopen(APath.c_str(), AWrite ? L"wb" : L"rb");
#else
    return std::fopen(APath.c_str(), AWrite ? "wb" : "rb");
#endif
}

} // namespace

std::set<std::string> Listing(const std::filesystem::path& ADir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(ADir)) {
        std::string name = e.path().lexically_relative(ADir).generic_string();
        // Paths are relative and use '/' separators on every platform, and folders end in '/': a
        // folder a holding b.txt lists as "a/" and "a/b.txt".
        names.insert(e.is_directory() ? name + "/" : name);
    }
    return names;
}

std::string ReadBytes(const std::filesystem::path& APath) {
    std::FILE* file = OpenFile(APath, false);
    if (!file)
        throw std::runtime_error("cannot read " + APath.string());
    std::string bytes;
    char buffer[65536];
    // Reads in 64 KiB chunks until fread returns 0, which it does both at end of file and on an
    // error.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    // ferror tells a read error apart from a normal end of file.
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        throw std::runtime_error("cannot read " + APath.string());
    return bytes;
}

void WriteBytes(const std::filesystem::path& APath, const std::string& ABytes) {
    if (APath.has_parent_path())
        std::filesystem::create_directories(APath.parent_path());
    std::FILE* file = OpenFile(APath, true);
    const bool written =
        file && std::fwrite(ABytes.data(), 1, ABytes.size(), file) == ABytes.size();
    // fclose flushes any buffered data, so a failure there also counts as a failed write.
    if ((file && std::fclose(file) != 0) || !written)
        throw std::runtime_error("cannot write " + APath.string());
}

TFileIdentity FileIdentityOf(const std::filesystem::path& APath) {
    TFileIdentity identity;
#ifdef _WIN32
    // FILE_FLAG_BACKUP_SEMANTICS lets the handle open folders as well as files. The full sharing
    // flags let the open succeed while other handles hold the file.
    HANDLE file = CreateFileW(APath.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!ok)
        throw std::runtime_error("cannot get the identity of " + APath.string());
    // The 64-bit file index arrives as two 32-bit halves. Modified stays in FILETIME ticks of 100
    // ns.
    identity.Id = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    identity.Modified = static_cast<int64_t>(
        static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
        info.ftLastWriteTime.dwLowDateTime);
#else
    struct stat st {};
    if (stat(APath.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + APath.string());
    identity.Id = st.st_ino;
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    identity.Modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
#endif
    return identity;
}

#ifdef _WIN32
// The wide environment is the one the product reads (_wgetenv); the CRT keeps the narrow one
// in step.
namespace {
std::wstring WideOfUtf8(const char* AText) {
    // With a length of -1 the count includes the terminator, so the string gets n - 1 characters.
    // A failed conversion (n == 0) or an empty input gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, AText, -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, AText, -1, w.data(), n);
    return w;
}
} // namespace

ScopedEnv::ScopedEnv(const char* AName, const char* AValue)
    : ScopedEnv(AName, AValue ? WideOfUtf8(AValue).c_str() : static_cast<const wchar_t*>(nullptr)) {}

ScopedEnv::ScopedEnv(const char* AName, const wchar_t* AValue) : FName(WideOfUtf8(AName)) {
    // The old value is copied at once, because the pointer _wgetenv returns can be invalidated by
    // the change made below.
    if (const wchar_t* old = _wgetenv(FName.c_str())) {
        FHadValue = true;
        FOldValue = old;
    }
    Set(AValue);
}

// Restores the saved value, or removes the variable if it had none.
ScopedEnv::~ScopedEnv() { Set(FHadValue ? FOldValue.c_str() : nullptr); }

void ScopedEnv::Set(const wchar_t* AValue) {
    // An empty value removes the variable for the CRT; SetEnvironmentVariable keeps "" apart
    // from unset for programs this one starts.
    _wputenv_s(FName.c_str(), AValue ? AValue : L"");
    SetEnvironmentVariableW(FName.c_str(), AValue);
}
#else
ScopedEnv::ScopedEnv(const char* AName, const char* AValue) : FName(AName) {
    // Copied before setenv or unsetenv can invalidate the pointer getenv returned.
    if (const char* old = std::getenv(AName)) {
        FHadValue = true;
        FOldValue = old;
    }
    if (AValue)
        setenv(AName, AValue, 1);
    else
        unsetenv(AName);
}

ScopedEnv::~ScopedEnv() {
    if (FHadValue)
        setenv(FName.c_str(), FOldValue.c_str(), 1);
    else
        unsetenv(FName.c_str());
}

#endif

} // namespace velto::test
