#include "common/platform/disk_interface.h"
#include "common/platform/file_system.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "common/error.h"
#include "common/platform/path.h"

namespace velto {

namespace {

// The file a write of APath must replace. MoveFileExW over a symbolic link replaces the link
// itself and leaves the real file unedited, so a link (or a chain of them) is resolved to the
// final path of the file it opens. 0 or a Win32 error; a dangling link is an error here.
DWORD ResolveFinalPath(const std::wstring& APath, std::wstring& AResolved) {
    AResolved = APath;
    const DWORD attributes = GetFileAttributesW(APath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return 0;
    HANDLE h = CreateFileW(APath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = 0;
    for (;;) {
        n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n < buffer.size())
            break;
        buffer.resize(n); // too small: n is the size needed, terminating NUL included
    }
    const DWORD err = n == 0 ? GetLastError() : 0;
    CloseHandle(h);
    if (err)
        return err;
    // The result is "\\?\C:\..." or "\\?\UNC\server\...": long-path forms the wide calls take.
    buffer.resize(n);
    AResolved = std::move(buffer);
    return 0;
}

} // namespace

void detail::DiskWriteFilePiecesAtomic(const std::string& APath,
                                       std::span<const std::string_view> APieces) {
    std::string bytes;
    for (const std::string_view piece : APieces)
        bytes += piece;
    DiskWriteFileAtomic(APath, bytes);
}

void detail::DiskWriteFileAtomic(const std::string& APath, std::string_view ABytes) {
    std::wstring target;
    std::random_device rd;

    auto fail = [&](const char* AWhat, DWORD AErr) {
        throw EFileError(std::string(AWhat) + " '" + APath + "': " +
                         std::system_category().message(static_cast<int>(AErr)));
    };
    if (DWORD err = ResolveFinalPath(ToNativePath(APath).wstring(), target))
        fail("Cannot write file", err);
    // Beside the real file: a rename works only within one volume.
    const std::wstring temp = target + L".veltotmp-" + std::to_wstring(rd());

    // The new file keeps what the user set on the old one (hidden, say), as POSIX keeps the mode.
    DWORD attributes = GetFileAttributesW(target.c_str());
    attributes = attributes == INVALID_FILE_ATTRIBUTES
                     ? FILE_ATTRIBUTE_NORMAL
                     : attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        fail("Cannot create file", GetLastError());
    DWORD err = 0;
    const char* p = ABytes.data();
    size_t left = ABytes.size();
    while (left > 0) {
        DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr)) {
            err = GetLastError();
            break;
        }
        p += written;
        left -= written;
    }
    if (!err && !FlushFileBuffers(h))
        err = GetLastError();
    if (!err)
        err = static_cast<DWORD>(detail::SyncHook(FromNativePath(temp)));
    CloseHandle(h);
    // MOVEFILE_WRITE_THROUGH returns only once the rename is on disk: the folder needs no
    // separate flush here.
    if (!err && !MoveFileExW(temp.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = GetLastError();
    if (err) {
        DeleteFileW(temp.c_str());
        fail("Cannot write file", err);
    }
}

void ReadDiskFileInPieces(const std::string& APath, const TFilePieceFn& AOnPiece) {
    constexpr size_t BufferSize = 256 * 1024;
    // One buffer per call: with mingw's threads a thread_local that has a destructor corrupts
    // the heap when the thread ends.
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[BufferSize]);
    struct TCloser {
        void operator()(std::FILE* AFile) const { std::fclose(AFile); }
    };
    const std::unique_ptr<std::FILE, TCloser> file(OpenDiskFileForReading(APath));
    if (!file)
        throw EFileError("Cannot open file '" + APath + "'");
    for (size_t n; (n = std::fread(buffer.get(), 1, BufferSize, file.get())) > 0;)
        AOnPiece(buffer.get(), n);
    if (std::ferror(file.get()))
        throw EFileError("Cannot read file '" + APath + "'");
}

std::FILE* OpenDiskFileForReading(const std::string& APath) {
    return _wfopen(ToNativePath(APath).c_str(), L"rb");
}

} // namespace velto
