#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/platform/process.h"
#include "common/zip_archive.h"

namespace velto {

// Everything the engine does to the outside world -- files, folders, archives, tools, the
// registry's change log -- goes through the disk interface in force, so that a run can be
// recorded, or played against an in-memory overlay without touching anything. The free
// functions of file_system.h, process.h and zip_archive.h are what the engine calls; they
// dispatch to CurrentDisk(). Paths are in Windows or native form, as the engine names them.
class IDiskInterface {
public:
    virtual ~IDiskInterface() = default;

    struct TFolderEntry {
        std::string Name; // native file name
        bool IsDirectory = false;
        std::error_code TypeError; // its kind could not be told (a dangling link, ...)
    };

    virtual bool FileExists(const std::string& APath) = 0;
    virtual bool DirectoryExists(const std::string& APath) = 0;
    virtual void ForceDirectories(const std::string& APath) = 0;
    virtual std::string ReadFileBytes(const std::string& APath) = 0;
    virtual void WriteFileAtomic(const std::string& APath, std::string_view ABytes) = 0;
    virtual bool DeleteFileIfExists(const std::string& APath) = 0;
    // Moves a file to a new name; the system's reason when it cannot.
    virtual std::error_code RenameFile(const std::string& AFrom, const std::string& ATo) = 0;
    // The entries of a folder, in no particular order.
    virtual std::vector<TFolderEntry> ListFolder(const std::string& APath,
                                                 std::error_code& AError) = 0;
    // One name per folder whatever links lead to it, to walk a tree without loops.
    virtual std::string CanonicalFolder(const std::string& APath, std::error_code& AError) = 0;
    // Marks a script as executable; best effort.
    virtual void MakeExecutable(const std::string& APath) = 0;
    virtual void ExtractZipArchive(const std::string& AArchivePath, const std::string& ADestDir,
                                   const TZipLimits& ALimits, const TUnpackFinisher& AFinish) = 0;
    virtual bool RunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                            const TProcessOutputFn& AOnOutput, int* AExitCode) = 0;
    virtual bool StartDetachedProcess(const std::vector<std::string>& AArgv,
                                      const std::string& AOutputPath, std::string* AError) = 0;

    // True when this path's content lives in memory rather than on disk, so callers that look
    // at the disk directly (stamps, streaming reads) must read it through this interface.
    virtual bool InMemory(const std::string& APath) {
        (void)APath;
        return false;
    }
    // True when writes are only simulated: a registry that cannot be overlaid skips them.
    virtual bool Simulated() const { return false; }
    // A registry store (a file, or "HKCU" for the system's) was changed; AChanges read
    // "HKCU\key\Name: old -> new".
    virtual void RegistryChanged(const std::string& AStore,
                                 const std::vector<std::string>& AChanges) {
        (void)AStore;
        (void)AChanges;
    }
};

// The disk of this process and its threads: RealDisk() unless a recording or dry run is on.
IDiskInterface& CurrentDisk();
// Installs ADisk (null: the real one) and returns the one it replaces.
IDiskInterface* SetCurrentDisk(IDiskInterface* ADisk);
// The file system and processes as they are.
IDiskInterface& RealDisk();

namespace detail {
// The on-disk implementations the real disk runs.
bool DiskFileExists(const std::string& APath);
bool DiskDirectoryExists(const std::string& APath);
void DiskForceDirectories(const std::string& APath);
std::string DiskReadFileBytes(const std::string& APath);
void DiskWriteFileAtomic(const std::string& APath, std::string_view ABytes);
bool DiskDeleteFileIfExists(const std::string& APath);
void DiskExtractZipArchive(const std::string& AArchivePath, const std::string& ADestDir,
                           const TZipLimits& ALimits, const TUnpackFinisher& AFinish);
bool DiskRunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                    const TProcessOutputFn& AOnOutput, int* AExitCode);
bool DiskStartDetachedProcess(const std::vector<std::string>& AArgv, const std::string& AOutputPath,
                              std::string* AError);
} // namespace detail

} // namespace velto
