/*
 * Works on folders of the real disk through std::filesystem. Every path is mapped by ToNativePath,
 * and errors are either raised as EFileError or returned as std::error_code. MergeFolderTree moves
 * one tree's files into another, and TStagingFolder owns a randomly named sibling folder for the
 * life of the object. TNewFile writes a new file through a hidden stream, with each step returning
 * an error code.
 */
#include "common/platform/folder_tree.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "common/error.h"
#include "common/platform/path.h"

namespace velto {

namespace fs = std::filesystem;

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

} // namespace

std::string NativeFolderPath(const std::string& APath) {
    fs::path folder = ToNativePath(APath);
    // Trailing separators leave an empty filename, so parents are taken until one has a name:
    // "/a/b/" ends as "/a/b". A root is its own parent, which stops the loop, and then yields an
    // empty string, as "." and ".." do.
    while (!folder.empty() && !folder.has_filename()) {
        fs::path parent = folder.parent_path();
        if (parent == folder)
            break;
        folder = parent;
    }
    if (!folder.has_filename() || folder.filename() == "." || folder.filename() == "..")
        return {};
    return FromNativePath(folder);
}

TDiskEntryKind DiskEntryKind(const std::string& APath) {
    std::error_code ec;
    const fs::file_status status = fs::status(ToNativePath(APath), ec);
    // The status is taken with an error code, so no failure is raised; a path that is not found
    // reads as Missing.
    if (!fs::exists(status))
        return TDiskEntryKind::Missing;
    return fs::is_directory(status) ? TDiskEntryKind::Folder : TDiskEntryKind::Other;
}

std::error_code CreateFolders(const std::string& APath) {
    std::error_code ec;
    fs::create_directories(ToNativePath(APath), ec);
    return ec;
}

std::error_code RenameFolder(const std::string& AFrom, const std::string& ATo) {
    std::error_code ec;
    fs::rename(ToNativePath(AFrom), ToNativePath(ATo), ec);
    return ec;
}

void MergeFolderTree(const std::string& AFrom, const std::string& AInto) {
    const fs::path from = ToNativePath(AFrom);
    const fs::path into = ToNativePath(AInto);
    std::error_code ec;
    std::vector<fs::path> files;
    std::vector<fs::path> dirs;
    // Every entry is listed before anything moves, so renaming files cannot disturb the iteration.
    // Any listing error ends the loop and is raised below.
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec))
            dirs.push_back(it->path());
        else
            files.push_back(it->path());
    }
    if (ec)
        throw EFileError("Cannot list " + QuotedStr(FromNativePath(from)) + ": " + ec.message());

    auto fail = [](const fs::path& APath, const std::error_code& AError) {
        throw EFileError("Cannot write " + QuotedStr(FromNativePath(APath)) + ": " +
                         AError.message());
    };
    // Folders first, so empty ones carry over too.
    for (const fs::path& dir : dirs) {
        // lexically_relative puts each entry at the same place under AInto: "/s/a/b.txt" taken
        // from "/s" lands at AInto/a/b.txt.
        fs::path target = into / dir.lexically_relative(from);
        fs::create_directories(target, ec);
        if (ec)
            fail(target, ec);
    }
    for (const fs::path& file : files) {
        fs::path target = into / file.lexically_relative(from);
        // The source folders remain afterwards, emptied of their files.
        fs::rename(file, target, ec);
        if (ec)
            fail(target, ec);
    }
}

TStagingFolder::TStagingFolder(const std::string& ADest, std::string_view ASuffix) {
    const fs::path dest = ToNativePath(ADest);
    const fs::path parent = dest.parent_path();
    std::error_code ec;
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec)
            throw EFileError("Cannot create directory " + QuotedStr(FromNativePath(parent)) + ": " +
                             ec.message());
    }
    std::random_device rd;
    // Up to 100 random names are tried beside ADest: a dest of "out/pkg" with suffix ".tmp-" gives
    // "out/pkg.tmp-" followed by a number. create_directory returns false without an error when
    // the name is taken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = dest;
        candidate += std::string(ASuffix) + std::to_string(rd());
        if (fs::create_directory(candidate, ec)) {
            FPath = FromNativePath(candidate);
            return;
        }
        // An existing name is another staging folder's: draw again.
        if (ec && !fs::exists(candidate))
            throw EFileError("Cannot create directory " + QuotedStr(FromNativePath(candidate)) +
                             ": " + ec.message());
    }
    throw EFileError("Cannot create a temporary folder beside " + QuotedStr(FromNativePath(dest)));
}

TStagingFolder::~TStagingFolder() {
    if (!FPath.empty()) {
        std::error_code ec;
        // Removes the folder and everything in it. Errors are ignored because a destructor must
        // not throw.
        fs::remove_all(ToNativePath(FPath), ec);
    }
}

struct TNewFile::TImpl {
    std::ofstream Out;
};

TNewFile::TNewFile() : FImpl(std::make_unique<TImpl>()) {}

TNewFile::~TNewFile() = default;

std::error_code TNewFile::Open(const std::string& APath) {
    FImpl->Out.open(ToNativePath(APath), std::ios::binary | std::ios::trunc);
    // The error code comes from errno, since the stream itself carries no reason.
    return FImpl->Out ? std::error_code() : LastError();
}

std::error_code TNewFile::Write(std::string_view ABytes) {
    FImpl->Out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
    return FImpl->Out ? std::error_code() : LastError();
}

std::error_code TNewFile::Close() {
    // The stream buffers writes, so a failure to put them on disk may only show up here.
    FImpl->Out.close();
    return FImpl->Out ? std::error_code() : LastError();
}

} // namespace velto
