#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "common/error.h"

namespace velto {

// A zip archive that cannot be read (not a zip, damaged, truncated, an entry with a bad checksum)
// or that holds an entry whose name would land outside the unpack folder. The message names the
// archive and, where there is one, the entry.
class EZipError : public EVeltoError {
public:
    explicit EZipError(const std::string& AMessage) : EVeltoError("EZipError", AMessage) {}
};

// What one unpack may write at most. An aar is untrusted: a few kilobytes of archive can claim or
// inflate to terabytes, or hold millions of tiny entries.
struct TZipLimits {
    // Bytes written for all entries together, counted as they are written (never taken from the
    // sizes the archive declares, which can lie).
    unsigned long long MaxTotalBytes = 4ULL * 1024 * 1024 * 1024;
    // Entries of the archive, folders included.
    unsigned long long MaxEntries = 100000;
};

// Runs on the complete unpacked tree (its folder, native form) before it is moved into place, so
// that the result appears with this work done or not at all. What it raises aborts the unpack.
using TUnpackFinisher = std::function<void(const std::filesystem::path& AUnpackedDir)>;

// Unpacks every entry of the zip archive (an aar, a jar) below ADestDir, recreating its folders.
// Both paths may be in Windows form; ADestDir may end with a separator.
//
// The archive is untrusted: before anything is written, every entry name is checked, and an
// absolute name ('/', '\', a drive "C:" or any other ':', a UNC path) or one with a ".."
// component ('/' and '\' both separate) is refused with EZipError. Empty and "." components are
// skipped. Every entry that is not a directory (names ending in '/' or '\') becomes a regular
// file; symbolic links are never created. An archive with more entries than ALimits allows is
// refused before anything is written; one that writes more bytes than it allows is stopped with
// EZipError as soon as the next chunk would pass the limit.
//
// The entries go to a new folder "<dest name>.unpacking-<random>" beside ADestDir; AFinish, if
// given, runs on it, and then it is renamed to ADestDir, so ADestDir either appears complete or
// not at all; on any failure the temporary folder is removed. Missing parent folders of ADestDir
// are created. When ADestDir already exists the unpacked files are moved into it one by one,
// replacing files of the same name and keeping every other file; that merge is not atomic as a
// whole.
//
// Raises EFileNotExist when the archive is missing, EZipError when the archive cannot be read, an
// entry name is refused or a limit is passed, EFileError when the file system fails.
void ExtractZipArchive(const std::string& AArchivePath, const std::string& ADestDir,
                       const TZipLimits& ALimits = {}, const TUnpackFinisher& AFinish = {});

// Every entry of the archive, refused or limited exactly as ExtractZipArchive does, handed over
// in memory in archive order instead of written: its path below the unpack folder (components
// joined with '/'), whether it is a folder, and its bytes (none for a folder). Lets a dry run
// unpack without touching the disk.
using TZipEntryFn =
    std::function<void(const std::string& ARelativePath, bool AIsDirectory, std::string&& ABytes)>;
void ReadZipArchive(const std::string& AArchivePath, const TZipLimits& ALimits,
                    const TZipEntryFn& AOnEntry);

} // namespace velto
