#pragma once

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

// Unpacks every entry of the zip archive (an aar, a jar) below ADestDir, recreating its folders.
// Both paths may be in Windows form; ADestDir may end with a separator.
//
// The archive is untrusted: before anything is written, every entry name is checked, and an
// absolute name ('/', '\', a drive "C:" or any other ':', a UNC path) or one with a ".."
// component ('/' and '\' both separate) is refused with EZipError. Empty and "." components are
// skipped. Every entry that is not a directory (names ending in '/' or '\') becomes a regular
// file; symbolic links are never created.
//
// The entries go to a new folder "<dest name>.unpacking-<random>" beside ADestDir, which is
// renamed to ADestDir once everything is written, so ADestDir either appears complete or not at
// all; on any failure the temporary folder is removed. Missing parent folders of ADestDir are
// created. When ADestDir already exists the unpacked files are moved into it one by one,
// replacing files of the same name and keeping every other file; that merge is not atomic as a
// whole.
//
// Raises EFileNotExist when the archive is missing, EZipError when the archive cannot be read or
// an entry name is refused, EFileError when the file system fails.
void ExtractZipArchive(const std::string& AArchivePath, const std::string& ADestDir);

} // namespace velto
