/*
 * Provides the real disk and the switch that decides which disk the engine's file and process
 * functions use. TRealDisk passes most calls to the detail:: functions. It handles renames, folder
 * listings, canonical paths and permission changes itself with std::filesystem, after converting
 * each path with ToNativePath. GCurrentDisk holds the installed disk or null, and CurrentDisk
 * falls back to the real disk on null, so the free functions at the end always have a target.
 */
#include "common/platform/disk_interface.h"

#include <atomic>

#include "common/platform/file_system.h"
#include "common/platform/path.h"

namespace velto {

namespace {

// Each std::filesystem call here uses its error_code overload, so failures come back through the
// code instead of as exceptions.
class TRealDisk : public IDiskInterface {
public:
    bool FileExists(const std::string& APath) override { return detail::DiskFileExists(APath); }
    bool DirectoryExists(const std::string& APath) override {
        return detail::DiskDirectoryExists(APath);
    }
    void ForceDirectories(const std::string& APath) override {
        detail::DiskForceDirectories(APath);
    }
    std::string ReadFileBytes(const std::string& APath) override {
        return detail::DiskReadFileBytes(APath);
    }
    void WriteFileAtomic(const std::string& APath, std::string_view ABytes) override {
        detail::DiskWriteFileAtomic(APath, ABytes);
    }
    bool DeleteFileIfExists(const std::string& APath) override {
        return detail::DiskDeleteFileIfExists(APath);
    }
    std::error_code RenameFile(const std::string& AFrom, const std::string& ATo) override {
        std::error_code ec;
        std::filesystem::rename(ToNativePath(AFrom), ToNativePath(ATo), ec);
        return ec;
    }
    std::vector<TFolderEntry> ListFolder(const std::string& APath,
                                         std::error_code& AError) override {
        std::vector<TFolderEntry> entries;
        AError.clear();
        // Stops at the first iteration error and returns the entries gathered so far along with
        // AError. An entry whose kind cannot be read is still listed, with TypeError set.
        for (std::filesystem::directory_iterator it(ToNativePath(APath), AError), end;
             !AError && it != end; it.increment(AError)) {
            TFolderEntry entry;
            entry.Name = FromNativePath(it->path().filename());
            entry.IsDirectory = it->is_directory(entry.TypeError);
            entries.push_back(std::move(entry));
        }
        return entries;
    }
    std::string CanonicalFolder(const std::string& APath, std::error_code& AError) override {
        // On failure canonical returns an empty path, so the result is an empty string with AError
        // set.
        return std::filesystem::canonical(ToNativePath(APath), AError).string();
    }
    void MakeExecutable(const std::string& APath) override {
        std::error_code ec;
        // Adds the execute bits for owner, group and others without removing any other bits; ec is
        // never read, so a failure passes silently.
        std::filesystem::permissions(ToNativePath(APath),
                                     std::filesystem::perms::owner_exec |
                                         std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add, ec);
    }
    void ExtractZipArchive(const std::string& AArchivePath, const std::string& ADestDir,
                           const TZipLimits& ALimits, const TUnpackFinisher& AFinish) override {
        detail::DiskExtractZipArchive(AArchivePath, ADestDir, ALimits, AFinish);
    }
    bool RunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                    const TProcessOutputFn& AOnOutput, int* AExitCode) override {
        return detail::DiskRunProcess(ACommandLine, AWorkDir, AOnOutput, AExitCode);
    }
    bool StartDetachedProcess(const std::vector<std::string>& AArgv, const std::string& AOutputPath,
                              std::string* AError) override {
        return detail::DiskStartDetachedProcess(AArgv, AOutputPath, AError);
    }
};

// Null means no disk is installed. Being atomic lets SetCurrentDisk run while other threads call
// CurrentDisk.
std::atomic<IDiskInterface*> GCurrentDisk{nullptr};

} // namespace

IDiskInterface& RealDisk() {
    // Created on first use, with the thread-safe initialisation of a function-local static.
    static TRealDisk disk;
    return disk;
}

IDiskInterface& CurrentDisk() {
    IDiskInterface* disk = GCurrentDisk.load();
    // Loads the pointer on every call, so the next call after an install already sees the new
    // disk.
    return disk ? *disk : RealDisk();
}

IDiskInterface* SetCurrentDisk(IDiskInterface* ADisk) {
    IDiskInterface* previous = GCurrentDisk.exchange(ADisk);
    // A null previous disk is reported as the real disk, so passing the result back to
    // SetCurrentDisk restores the same behaviour.
    return previous ? previous : &RealDisk();
}

// The engine's file and process API, as the disk in force carries it out.

bool FileExists(const std::string& APath) {
    // Each free function asks for the current disk on every call instead of caching it.
    return CurrentDisk().FileExists(APath);
}

bool DirectoryExists(const std::string& APath) {
    return CurrentDisk().DirectoryExists(APath);
}

void ForceDirectories(const std::string& APath) {
    CurrentDisk().ForceDirectories(APath);
}

std::string ReadFileBytes(const std::string& APath) {
    return CurrentDisk().ReadFileBytes(APath);
}

void WriteFileAtomic(const std::string& APath, std::string_view ABytes) {
    CurrentDisk().WriteFileAtomic(APath, ABytes);
}

bool DeleteFileIfExists(const std::string& APath) {
    return CurrentDisk().DeleteFileIfExists(APath);
}

bool RunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                const TProcessOutputFn& AOnOutput, int* AExitCode) {
    return CurrentDisk().RunProcess(ACommandLine, AWorkDir, AOnOutput, AExitCode);
}

bool StartDetachedProcess(const std::vector<std::string>& AArgv, const std::string& AOutputPath,
                          std::string* AError) {
    return CurrentDisk().StartDetachedProcess(AArgv, AOutputPath, AError);
}

} // namespace velto
