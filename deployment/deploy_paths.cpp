/*
 * Resolves, relativizes and tests paths by Windows rules on any host, and lists folder trees. Each
 * path is split into a root (drive, share or leading separator) and segments, the segments are
 * normalized, and the result is joined with a separator chosen from the base.
 * ConvertRelativePathToAbsolutePath and ConvertAbsolutePathToRelativePath both rest on RootLength,
 * Segments and Normalize, so a change to how a root is measured changes both directions.
 * DoGetFileList walks folders through the current disk interface and sorts each listing the NTFS
 * way, so file order is the same on every system. A file-scope hook lets tests make any folder
 * listing fail.
 */
#include "deployment/deploy_paths.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "common/error.h"
#include "common/platform/disk_interface.h"
#include "common/platform/path.h"
#include "common/strings.h"
#include "deployment/config_model.h"

namespace velto {

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Only an ASCII letter followed by ':' counts as a drive, so "1:x" or a path starting with a
// non-ASCII byte is treated as relative.
bool HasDrive(const std::string& APath) {
    return APath.size() >= 2 && APath[1] == ':' &&
           ((APath[0] >= 'A' && APath[0] <= 'Z') || (APath[0] >= 'a' && APath[0] <= 'z'));
}

// Any two leading separators in either style mark a share, so "//srv" is a share root just as
// "\\srv" is.
bool IsUnc(const std::string& APath) {
    return APath.size() >= 2 && IsSep(APath[0]) && IsSep(APath[1]);
}

// The separator a path built on this base uses.
char SeparatorOf(const std::string& ABase) {
    // A drive or share base forces '\', so "C:/p" still yields '\' results. A base starting with
    // '/' gives '/'. A relative base follows any '\' it contains, and otherwise the host's
    // PathDelim.
    if (HasDrive(ABase) || IsUnc(ABase))
        return '\\';
    if (!ABase.empty() && ABase[0] == '/')
        return '/';
    if (ABase.find('\\') != std::string::npos)
        return '\\';
    return PathDelim;
}

// Length of the root of a path: "C:\" 3, "C:" 2, "\\server\share\" up to after share, "/" 1,
// relative 0.
size_t RootLength(const std::string& APath) {
    // "C:\a" gives 3, but "C:a" gives 2, so a drive-relative path keeps its first segment after
    // the colon.
    if (HasDrive(APath))
        return APath.size() >= 3 && IsSep(APath[2]) ? 3 : 2;
    // For "\\srv\share\x", the separator after the server is at 5 and the one after the share is
    // at 11, so the root length is 12. A share without its trailing separator, or a bare "\\srv",
    // makes the whole string the root.
    if (IsUnc(APath)) {
        size_t server = APath.find_first_of("\\/", 2);
        if (server == std::string::npos)
            return APath.size();
        size_t share = APath.find_first_of("\\/", server + 1);
        return share == std::string::npos ? APath.size() : share + 1;
    }
    if (!APath.empty() && IsSep(APath[0]))
        return 1;
    return 0;
}

// Splits from AFrom on either separator and drops empty pieces, so "a\\b\" gives {"a","b"}. The
// loop runs up to size() inclusive so that the last segment is flushed.
std::vector<std::string> Segments(const std::string& APath, size_t AFrom) {
    std::vector<std::string> out;
    size_t start = AFrom;
    for (size_t i = AFrom; i <= APath.size(); ++i) {
        if (i == APath.size() || IsSep(APath[i])) {
            if (i > start)
                out.push_back(APath.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Drops "." and resolves ".." (never above the root).
std::vector<std::string> Normalize(const std::vector<std::string>& ASegments) {
    // A ".." with nothing before it to remove is dropped, so the path cannot climb past its start:
    // "a\..\..\b" gives {"b"}.
    std::vector<std::string> out;
    for (const auto& s : ASegments) {
        if (s == ".")
            continue;
        if (s == "..") {
            if (!out.empty() && out.back() != "..")
                out.pop_back();
            continue;
        }
        out.push_back(s);
    }
    return out;
}

// Copies the root with each separator rewritten to ASep, so "//srv/sh/" with '\' becomes
// "\\srv\sh\".
std::string RootWithSeparator(const std::string& APath, size_t ALength, char ASep) {
    std::string root = APath.substr(0, ALength);
    for (char& c : root)
        if (IsSep(c))
            c = ASep;
    return root;
}

// Puts no separator at either end; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& ASegments, char ASep) {
    std::string out;
    for (size_t i = 0; i < ASegments.size(); ++i) {
        if (i)
            out += ASep;
        out += ASegments[i];
    }
    return out;
}

} // namespace

std::string ConvertRelativePathToAbsolutePath(const std::string& ABaseDirPath,
                                              const std::string& ARelativePath) {
    std::string combined;
    const std::string& rel = ARelativePath;
    // A drive or share in the relative path replaces the base entirely.
    if (HasDrive(rel) || IsUnc(rel)) {
        combined = rel;
    } else if (!rel.empty() && IsSep(rel[0])) {
        combined = ABaseDirPath.substr(0, RootLength(ABaseDirPath));
        if (!combined.empty() && IsSep(combined.back()))
            combined.pop_back();
        combined += rel;
    } else {
        // The '\' inserted here only splits the two parts; the final separator style is applied
        // when the path is rebuilt below.
        combined = ABaseDirPath;
        if (!combined.empty() && !IsSep(combined.back()) && !rel.empty())
            combined += '\\';
        combined += rel;
    }
    // The separator style comes from whichever path supplied the root.
    const char sep = SeparatorOf(HasDrive(rel) || IsUnc(rel) ? rel : ABaseDirPath);
    const size_t rootLength = RootLength(combined);
    // The trailing separator is read before normalizing and restored only if segments remain. So
    // "C:\p\" with "..\" gives "C:\", not a doubled separator.
    const bool trailing = !combined.empty() && IsSep(combined.back());
    std::string out = RootWithSeparator(combined, rootLength, sep);
    // The size test keeps a bare "C:" without a separator, so "C:a" stays drive-relative rather
    // than becoming "C:\a".
    if (rootLength > 0 && !IsSep(out.back()) && out.size() > 2)
        out += sep; // "\\server\share" without its separator
    // With base "/home/p/" and "a/../b.txt", the root is "/" and the segments reduce to home, p,
    // b.txt, giving "/home/p/b.txt".
    const auto segments = Normalize(Segments(combined, rootLength));
    out += Join(segments, sep);
    if (trailing && !segments.empty())
        out += sep;
    return out;
}

std::string ConvertAbsolutePathToRelativePath(const std::string& ABaseDirPath,
                                              const std::string& AAbsolutePath) {
    // Only the part up to the last separator counts, so a project file path works as a base just
    // as its folder does.
    const std::string baseDir = ExtractFilePath(ABaseDirPath);
    const size_t baseRoot = RootLength(baseDir);
    const size_t targetRoot = RootLength(AAbsolutePath);
    // Roots compare case-insensitively with '/' folded to '\', so "c:/" matches "C:\".
    auto rootOf = [](const std::string& APath, size_t ALength) {
        std::string r = AsciiLowerCase(APath.substr(0, ALength));
        std::replace(r.begin(), r.end(), '/', '\\');
        return r;
    };
    // A relative path on either side (root length 0) is also returned unchanged.
    if (baseRoot == 0 || targetRoot == 0 ||
        rootOf(baseDir, baseRoot) != rootOf(AAbsolutePath, targetRoot))
        return AAbsolutePath; // another drive or share: no relative form exists

    const auto base = Normalize(Segments(baseDir, baseRoot));
    const auto target = Normalize(Segments(AAbsolutePath, targetRoot));
    // With base "C:\p\", the target "C:\p\sdk\a.jar" shares one segment and gives "sdk\a.jar".
    // With "C:\q\a.jar", nothing is shared, so one "..\" precedes "q\a.jar".
    size_t common = 0;
    while (common < base.size() && common < target.size() &&
           SameTextAscii(base[common], target[common]))
        ++common;
    std::string out;
    for (size_t i = common; i < base.size(); ++i)
        out += "..\\";
    out += Join(std::vector<std::string>(target.begin() + static_cast<long>(common), target.end()),
                '\\');
    // A trailing separator is kept only when something remains; a target equal to the base folder
    // gives an empty string.
    if (!AAbsolutePath.empty() && IsSep(AAbsolutePath.back()) && common < target.size())
        out += '\\';
    return out;
}

bool IsPlainRelativePath(const std::string& AEntry) {
    // Any ':' is refused, not only a drive prefix, so "a:b" fails too.
    if (AEntry.empty() || IsAbsolutePath(AEntry) || IsPathDelimiter(AEntry.front()) ||
        AEntry.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= AEntry.size(); ++i)
        if (i == AEntry.size() || IsPathDelimiter(AEntry[i])) {
            const std::string_view part(AEntry.data() + start, i - start);
            // find and rfind differ only when a part has two or more dots. So "." and " . " pass
            // while ".." and ". ." fail. An empty part, from a doubled or trailing separator,
            // passes.
            if (part.find_first_not_of(". ") == std::string_view::npos &&
                part.find('.') != part.rfind('.'))
                return false;
            start = i + 1;
        }
    return true;
}

namespace {

// Empty unless a test installs a fault through SetFolderListingFaultForTesting; every listing in
// the process consults it.
TFolderListingFault GFolderListingFault;

// A path as the user knows it from the file manager (native separators).
std::string Shown(const std::string& APath) {
    return FromNativePath(ToNativePath(APath));
}

[[noreturn]] void FailListing(const char* AWhat, const std::string& APath,
                              const std::error_code& AError) {
    // The message gives what failed, the quoted path, then the system's text for the error code.
    throw EFileError(std::string(AWhat) + " " + QuotedStr(Shown(APath)) + ": " + AError.message());
}

// These two codes mean the entry has gone, not that it is unreadable; a single entry with either
// of them is tolerated.
bool IsNotFound(const std::error_code& AError) {
    return AError == std::errc::no_such_file_or_directory || AError == std::errc::not_a_directory;
}

void CollectFiles(const std::string& ADir, TStringList& AList, std::set<std::string>& AVisited) {
    std::error_code ec;
    IDiskInterface& disk = CurrentDisk();
    // A symbolic link back up the tree must not make the walk endless.
    const std::string canonical = disk.CanonicalFolder(ADir, ec);
    if (ec)
        FailListing("Cannot resolve folder", ADir, ec);
    // The visited set is keyed by canonical path, so a folder reached through two spellings or a
    // link is listed only once, where it is first met.
    if (!AVisited.insert(canonical).second)
        return;
    using TEntry = IDiskInterface::TFolderEntry;
    std::vector<TEntry> entries;
    // The test seam is asked before the real listing, and an error it returns goes down the same
    // failure path as a real one.
    if (GFolderListingFault)
        ec = GFolderListingFault(ADir);
    if (!ec)
        entries = disk.ListFolder(ADir, ec);
    if (ec)
        FailListing("Cannot list folder", ADir, ec);
    // A dangling link is listed as the file it names, as before; any other entry whose kind is
    // unknown would be a guess.
    for (const TEntry& entry : entries)
        if (entry.TypeError && !IsNotFound(entry.TypeError))
            FailListing("Cannot resolve", ADir + entry.Name, entry.TypeError);
    // Listed as NTFS lists them, so a run gives the same order on every system: NTFS compares
    // names folded to upper case, so '_' comes after the letters.
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        const auto upper = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        };
        const auto byFolded = [&](char x, char y) {
            return static_cast<unsigned char>(upper(x)) < static_cast<unsigned char>(upper(y));
        };
        // Names equal after folding fall back to a plain byte comparison, so "A" sorts before "a"
        // and the order stays fixed.
        if (std::lexicographical_compare(a.Name.begin(), a.Name.end(), b.Name.begin(),
                                         b.Name.end(), byFolded))
            return true;
        if (std::lexicographical_compare(b.Name.begin(), b.Name.end(), a.Name.begin(),
                                         a.Name.end(), byFolded))
            return false;
        return a.Name < b.Name;
    });
    for (const auto& e : entries) {
        // Subfolders always get '\' appended, whatever the base style. The recursion happens in
        // place, so a folder's files appear where its name sorts.
        if (e.IsDirectory)
            CollectFiles(ADir + e.Name + '\\', AList, AVisited);
        else if (e.Name != "Thumbs.db")
            AList.push_back(ADir + e.Name);
    }
}

} // namespace

// The previous seam is handed back so that a test can restore it; installing an empty function
// removes the fault.
TFolderListingFault SetFolderListingFaultForTesting(TFolderListingFault AFault) {
    std::swap(GFolderListingFault, AFault);
    return AFault;
}

void DoGetFileList(const std::string& dirName, TStringList& AFilePathList) {
    std::string dir = dirName;
    // The appended separator is '\', so each listed path is dirName plus '\' plus the path below
    // it.
    if (dir.empty() || !IsSep(dir.back()))
        dir += '\\';
    std::set<std::string> visited;
    CollectFiles(dir, AFilePathList, visited);
}

std::string ChangeFileExt(const std::string& AFilePath, const std::string& ANewFileExt) {
    // The search stops at the last dot, separator or colon, and only a dot there starts an
    // extension. So "a.b\c" gets the new extension appended, and "x.tar.gz" loses only ".gz".
    size_t i = AFilePath.find_last_of(".\\/:");
    if (i == std::string::npos || AFilePath[i] != '.')
        return AFilePath + ANewFileExt;
    return AFilePath.substr(0, i) + ANewFileExt;
}

std::string ExtractFileNameNoExt(const std::string& AFilePath) {
    // The folder is stripped first, so a dot in a folder name is never taken for the extension.
    return ChangeFileExt(ExtractFileName(AFilePath), "");
}

} // namespace velto
