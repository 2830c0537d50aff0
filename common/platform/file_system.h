#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace velto {

// File-system access of the engine. Paths are UTF-8 text in Windows or native form; every call
// maps them with ToNativePath. Failures raise EFileError with a message that names the file.

bool FileExists(const std::string& APath);
bool DirectoryExists(const std::string& APath);

// Creates the directory and every missing parent; an existing one is fine.
void ForceDirectories(const std::string& APath);

// The whole file as bytes.
std::string ReadFileBytes(const std::string& APath);

// A file's bytes in a buffer that is not cleared before they are read into it: a large file
// that is read once and then parsed would otherwise be written over twice.
struct TFileBuffer {
    std::unique_ptr<char[]> Data;
    size_t Size = 0;
    std::string_view View() const { return {Data.get(), Size}; }
};
// ReadFileBytes into such a buffer: the same bytes, the same errors.
TFileBuffer ReadFileBuffer(const std::string& APath);
// A buffer holding a copy of the bytes.
TFileBuffer CopyToFileBuffer(std::string_view ABytes);

// Replaces the file's content atomically: the bytes go to a temporary file in the same folder,
// which is flushed and renamed over the old file, and then the folder is flushed, so neither a
// crash, a power loss nor a full disk leaves a half-written or vanished file. A symbolic link
// is written through: the file it ends at (following chains and relative targets) is replaced
// and the link stays a link. An existing file keeps its permissions, and its owner and group
// where the process may set them. The folder must exist.
void WriteFileAtomic(const std::string& APath, std::string_view ABytes);

// WriteFileAtomic unless the file already holds exactly these bytes; true when it wrote.
bool WriteFileIfChanged(const std::string& APath, std::string_view ABytes);

// The same two for content given as pieces, written one after the other: an edit that keeps
// most of a large file writes the ranges it keeps straight from where they lie, without
// building the whole file in memory first.
void WriteFilePiecesAtomic(const std::string& APath, std::span<const std::string_view> APieces);
bool WriteFilePiecesIfChanged(const std::string& APath,
                              std::span<const std::string_view> APieces);

// Reads the file on the disk itself (never a dry run's overlay) in pieces of up to a few hundred
// kilobytes, handing each to AOnPiece as it is read. Raises EFileError naming the file when it
// cannot be opened or read.
using TFilePieceFn = std::function<void(const unsigned char* AData, size_t ALength)>;
void ReadDiskFileInPieces(const std::string& APath, const TFilePieceFn& AOnPiece);

// Opens the file on the disk for binary reading, as std::fopen(path, "rb") does with a native
// path: null, with errno set, when it cannot be opened.
std::FILE* OpenDiskFileForReading(const std::string& APath);

// Removes a file; a missing file is not an error. True when a file was removed.
bool DeleteFileIfExists(const std::string& APath);

// Test seam of WriteFileAtomic: called with the native path of each thing once it is synced to
// disk, the temporary file before the rename and (POSIX) the folder after it. A non-zero result
// is taken as that sync's error number, so tests can make a sync fail. Returns the hook it
// replaces; an empty hook turns the seam off.
using TFileSyncHook = std::function<int(const std::string& ANativePath)>;
TFileSyncHook SetFileSyncHook(TFileSyncHook AHook);

namespace detail {
// 0, or what the installed TFileSyncHook says about this sync.
int SyncHook(const std::string& ANativePath);
// WriteFilePiecesAtomic on the disk itself.
void DiskWriteFilePiecesAtomic(const std::string& APath,
                               std::span<const std::string_view> APieces);
} // namespace detail

} // namespace velto
