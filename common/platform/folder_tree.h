#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace velto {

// Building a folder tree on the disk itself (never a dry run's overlay) beside where it belongs,
// then moving it into place: what an unpack needs so that its result appears complete or not at
// all. Paths are UTF-8 text in Windows or native form and go through ToNativePath; paths handed
// back are native text (FromNativePath). Operations that a caller reports in its own words give
// the system's reason; the others raise EFileError naming the path.

// APath as the folder a tree is moved to: native text without trailing separators. Empty when it
// names no folder of its own (empty, a root, a bare drive, "." or "..").
std::string NativeFolderPath(const std::string& APath);

// What is at a path on the disk, links followed.
enum class TDiskEntryKind { Missing, Folder, Other };
TDiskEntryKind DiskEntryKind(const std::string& APath);

// Creates the folder and every missing parent; an existing folder is fine.
std::error_code CreateFolders(const std::string& APath);

// Renames the folder AFrom to ATo in one step.
std::error_code RenameFolder(const std::string& AFrom, const std::string& ATo);

// Moves every file below AFrom to the same place below AInto by renames, creating the folders
// it needs there (empty ones carry over too). A file of the same name in AInto is replaced;
// everything else in AInto is kept. Not atomic as a whole. Raises EFileError naming AFrom when it
// cannot be listed, or the target that cannot be written.
void MergeFolderTree(const std::string& AFrom, const std::string& AInto);

// A new, empty folder "<ADest><ASuffix><random>" beside ADest (as NativeFolderPath gives it),
// removed with everything in it when this object goes unless Keep() was called. ADest's missing
// parent folders are created. Raises EFileError naming the folder that cannot be created.
class TStagingFolder {
public:
    TStagingFolder(const std::string& ADest, std::string_view ASuffix);
    ~TStagingFolder();
    TStagingFolder(const TStagingFolder&) = delete;
    TStagingFolder& operator=(const TStagingFolder&) = delete;

    // Native text; empty once kept.
    const std::string& Path() const { return FPath; }
    // The folder has been taken over (renamed into place): leave it.
    void Keep() { FPath.clear(); }

private:
    std::string FPath;
};

// A regular file created, or emptied, for binary writing; closed when this object goes. Each
// step gives the system's reason when it fails.
class TNewFile {
public:
    TNewFile();
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    std::error_code Open(const std::string& APath);
    std::error_code Write(std::string_view ABytes);
    // Flushes and closes; a failed close means bytes may be missing.
    std::error_code Close();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace velto
