#pragma once

#include <functional>
#include <string>
#include <system_error>

#include "common/string_list.h"

namespace velto {

// Path helpers of the engine. They follow the Windows rules on every system ('\' and '/' both
// separate; drive letters and shares are roots), so configurations and project files written on
// Windows work here. A result keeps the separator style of its base: a Windows base ("C:\p\")
// gives '\', a POSIX base ("/home/p/") gives '/'. Relative results always use '\', because they
// go into project files and configurations.

// ARelativePath against ABaseDirPath: an absolute ARelativePath replaces the base, one starting
// with a single separator starts at the base's root, anything else is appended. "." segments
// are dropped and ".." removes the segment before it. A trailing separator stays.
std::string ConvertRelativePathToAbsolutePath(const std::string& ABaseDirPath,
                                              const std::string& ARelativePath);

// AAbsolutePath relative to the directory part of ABaseDirPath (up to its last separator):
// "sdk\a.jar" below it, "..\q\a.jar" beside it. Names compare without regard to letter case.
// A path on another drive or share has no relative form and comes back unchanged.
std::string ConvertAbsolutePathToRelativePath(const std::string& ABaseDirPath,
                                              const std::string& AAbsolutePath);

// True for a path that, resolved against a folder, stays below it: not empty, not absolute (no
// leading separator, no drive, no ':' at all) and no ".." component ('/' and '\' both separate;
// a component of only dots and spaces with two dots or more counts too, as Windows trims it to
// ".."). Entries of third-party configurations and lists must pass it before anything is read or
// written through them.
bool IsPlainRelativePath(const std::string& AEntry);

// Appends every file below dirName, recursively, each as dirName + its path below it; a
// subfolder's files are listed where the subfolder is met. Files named exactly "Thumbs.db" are
// skipped. A folder that cannot be listed, or an entry whose kind cannot be told (permission
// denied, I/O error, a link loop), raises EFileError naming it: an empty listing would silently
// drop an SDK's files from the project. A link back to a folder already listed is not followed.
void DoGetFileList(const std::string& dirName, TStringList& AFilePathList);

// Test seam of DoGetFileList: called with every folder it is about to list, as it is spelled
// there; an error returned is taken as the file system's answer for that folder, the way a
// folder without read permission or on a failing disk answers. Returns the seam it replaces.
using TFolderListingFault = std::function<std::error_code(const std::string& ADir)>;
TFolderListingFault SetFolderListingFaultForTesting(TFolderListingFault AFault);

// The path with the extension of its file name replaced by ANewFileExt (taken as it is).
std::string ChangeFileExt(const std::string& AFilePath, const std::string& ANewFileExt);

// The file name without folder and extension.
std::string ExtractFileNameNoExt(const std::string& AFilePath);

} // namespace velto
