#include "common/platform/disk_interface.h"
#include "common/platform/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <system_error>

#include "common/error.h"
#include "common/platform/path.h"

namespace velto {

namespace {

// The folder part of a native path, "." when it has none.
std::string FolderOf(const std::string& APath) {
    const size_t slash = APath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : APath.substr(0, slash);
}

// The file a write of APath must replace: symbolic links followed to their end, a relative
// target taken from the folder of the link that holds it. Replacing the link itself would turn
// it into a plain file and leave the real one unedited. A dangling link yields the path it
// points at, so the write creates that file and the link starts working. 0 or an errno.
int ResolveLinks(const std::string& APath, std::string& AResolved) {
    AResolved = APath;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(AResolved.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (hops >= 40) // the kernel's own limit
            return ELOOP;
        std::string target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : PATH_MAX, '\0');
        ssize_t n;
        while ((n = readlink(AResolved.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<size_t>(n) == target.size())
            target.resize(target.size() * 2); // the link changed meanwhile; try a larger buffer
        if (n < 0)
            return errno;
        target.resize(static_cast<size_t>(n));
        if (target.empty())
            return ENOENT;
        AResolved = target[0] == '/' ? target : FolderOf(AResolved) + "/" + target;
    }
}

// Writes all of the batch, however many calls it takes; 0 or an errno.
int WriteBatch(int AFd, std::vector<iovec>& ABatch) {
    size_t first = 0;
    while (first < ABatch.size()) {
        const int count = static_cast<int>(std::min<size_t>(ABatch.size() - first, IOV_MAX));
        const ssize_t n = writev(AFd, ABatch.data() + first, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A call may stop anywhere, even within a piece.
        for (auto left = static_cast<size_t>(n); left > 0;) {
            iovec& v = ABatch[first];
            if (left < v.iov_len) {
                v.iov_base = static_cast<char*>(v.iov_base) + left;
                v.iov_len -= left;
                break;
            }
            left -= v.iov_len;
            ++first;
        }
        while (first < ABatch.size() && ABatch[first].iov_len == 0)
            ++first;
    }
    ABatch.clear();
    return 0;
}

// Writes the pieces in order; 0 or an errno. An edit of a large file comes as tens of thousands
// of pieces of a few hundred bytes: those are gathered into a staging buffer, which costs less
// than the system taking them one by one, while large pieces go out from where they lie.
int WritePieces(int AFd, std::span<const std::string_view> APieces) {
    constexpr size_t LargePiece = 16 * 1024;
    constexpr size_t StagingSize = 256 * 1024;
    std::unique_ptr<char[]> staging;
    size_t staged = 0; // bytes of the staging buffer in the batch
    std::vector<iovec> batch;
    for (const std::string_view piece : APieces) {
        if (piece.empty())
            continue;
        if (piece.size() >= LargePiece || APieces.size() == 1) {
            batch.push_back({const_cast<char*>(piece.data()), piece.size()});
        } else {
            if (!staging)
                staging = std::make_unique_for_overwrite<char[]>(StagingSize);
            if (staged + piece.size() > StagingSize) {
                // The buffer is reused: what the batch holds goes out first.
                if (int err = WriteBatch(AFd, batch))
                    return err;
                staged = 0;
            }
            char* at = staging.get() + staged;
            std::memcpy(at, piece.data(), piece.size());
            staged += piece.size();
            if (!batch.empty() && static_cast<char*>(batch.back().iov_base) +
                                          batch.back().iov_len == at)
                batch.back().iov_len += piece.size();
            else
                batch.push_back({at, piece.size()});
        }
        if (batch.size() >= IOV_MAX) {
            if (int err = WriteBatch(AFd, batch))
                return err;
            staged = 0;
        }
    }
    return WriteBatch(AFd, batch);
}

} // namespace

void detail::DiskWriteFileAtomic(const std::string& APath, std::string_view ABytes) {
    DiskWriteFilePiecesAtomic(APath, std::span<const std::string_view>(&ABytes, 1));
}

void detail::DiskWriteFilePiecesAtomic(const std::string& APath,
                                       std::span<const std::string_view> APieces) {
    auto fail = [&](const char* AWhat, int AErr) {
        throw EFileError(std::string(AWhat) + " '" + APath +
                         "': " + std::generic_category().message(AErr));
    };

    std::string target;
    if (int err = ResolveLinks(ToNativePath(APath).string(), target))
        fail("Cannot write file", err);
    // The temporary file lies beside the real file: a rename works only within one file system.
    std::string temp = target + ".veltotmp-XXXXXX";

    int fd = mkstemp(temp.data());
    if (fd < 0)
        fail("Cannot create file", errno);

    // mkstemp makes 0600 and the file belongs to us; give it the old file's owner and mode, or
    // the usual default. Only a privileged process may hand a file to another user: where that
    // is refused the file stays ours, as any editor would leave it.
    struct stat st {};
    mode_t mode;
    int err = 0;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        if (fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM)
            err = errno;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    if (!err && fchmod(fd, mode) != 0) // after fchown, which may clear set-id bits
        err = errno;
    if (!err)
        err = WritePieces(fd, APieces);
    if (!err && fsync(fd) != 0)
        err = errno;
    if (!err)
        err = detail::SyncHook(temp);
    if (close(fd) != 0 && !err)
        err = errno;
    if (!err && rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err) {
        unlink(temp.c_str());
        fail("Cannot write file", err);
    }

    // The new name lives in the folder: until the folder is on disk too, a power loss may bring
    // back the old file or none. File systems that cannot sync a folder say EINVAL; there is
    // nothing more to do on those.
    const std::string folder = FolderOf(target);
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        err = errno == EACCES ? 0 : errno; // a folder we may write but not read: best effort
    } else {
        if (fsync(dirFd) != 0 && errno != EINVAL && errno != ENOTSUP)
            err = errno;
        if (!err)
            err = detail::SyncHook(folder);
        close(dirFd);
    }
    if (err)
        fail("Cannot sync the folder of file", err);
}

void ReadDiskFileInPieces(const std::string& APath, const TFilePieceFn& AOnPiece) {
    constexpr size_t BufferSize = 256 * 1024;
    // One buffer per thread, not cleared: most files read this way are a few kilobytes.
    thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[BufferSize]);
    const int fd = open(ToNativePath(APath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFileError("Cannot open file '" + APath + "': " + std::strerror(errno));
    ssize_t n;
    while ((n = read(fd, buffer.get(), BufferSize)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            close(fd);
            throw EFileError("Cannot read file '" + APath + "': " + std::strerror(error));
        }
        try {
            AOnPiece(buffer.get(), static_cast<size_t>(n));
        } catch (...) {
            close(fd);
            throw;
        }
    }
    close(fd);
}

std::FILE* OpenDiskFileForReading(const std::string& APath) {
    return std::fopen(ToNativePath(APath).c_str(), "rb");
}

} // namespace velto
