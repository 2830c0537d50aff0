/*
 * Implements the platform-neutral parts of file access: existence checks, folder creation and
 * whole-file reads on the disk itself. It also provides buffer reads and write-if-changed helpers
 * that go through whichever disk CurrentDisk returns. A recording, a dry run or a file held in
 * memory is served through that disk; only the real disk takes the direct stream path. The file
 * also keeps the single sync hook that the atomic writers consult after each sync.
 */
#include "common/platform/file_system.h"

#include "common/platform/disk_interface.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/error.h"
#include "common/platform/path.h"

namespace velto {

namespace {

[[noreturn]] void Fail(const std::string& AWhat, const std::string& APath,
                       const std::error_code& AError) {
    throw EFileError(AWhat + " '" + APath + "': " + AError.message());
}

// A function-local static is built on first use, so the hook exists whenever SetFileSyncHook or
// SyncHook first touches it, whatever the order of static initialisation.
TFileSyncHook& SyncHookSlot() {
    static TFileSyncHook hook;
    return hook;
}

} // namespace

TFileSyncHook SetFileSyncHook(TFileSyncHook AHook) {
    // The old hook is moved out before the new one goes in, so the caller gets it back and can
    // restore it later.
    TFileSyncHook previous = std::move(SyncHookSlot());
    SyncHookSlot() = std::move(AHook);
    return previous;
}

int detail::SyncHook(const std::string& ANativePath) {
    const TFileSyncHook& hook = SyncHookSlot();
    return hook ? hook(ANativePath) : 0;
}

bool detail::DiskFileExists(const std::string& APath) {
    std::error_code ec;
    // The error_code overload turns a failed stat into false instead of an exception.
    return !APath.empty() && std::filesystem::is_regular_file(ToNativePath(APath), ec);
}

bool detail::DiskDirectoryExists(const std::string& APath) {
    std::error_code ec;
    return !APath.empty() && std::filesystem::is_directory(ToNativePath(APath), ec);
}

void detail::DiskForceDirectories(const std::string& APath) {
    if (APath.empty())
        return;
    std::error_code ec;
    auto native = ToNativePath(APath);
    std::filesystem::create_directories(native, ec);
    // An error is tolerated when the directory exists anyway, for example when another process
    // created it at the same moment.
    if (ec && !std::filesystem::is_directory(native))
        Fail("Cannot create directory", APath, ec);
}

std::string detail::DiskReadFileBytes(const std::string& APath) {
    // Opening at the end makes tellg report the size, so the content can be read in one call.
    std::ifstream in(ToNativePath(APath), std::ios::binary | std::ios::ate);
    if (!in)
        Fail("Cannot open file", APath, std::error_code(errno, std::generic_category()));
    const std::streamoff size = in.tellg();
    std::string bytes;
    if (size > 0) {
        // Read in one go: a project file can be tens of megabytes.
        bytes.resize(static_cast<size_t>(size));
        in.seekg(0);
        in.read(bytes.data(), size);
        // gcount trims the string if the file shrank between tellg and read.
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    // Files that report no size (pipes, /proc) are read to their end.
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        bytes.append(buf, static_cast<size_t>(in.gcount()));
    // bad marks a real I/O error. Reaching the end only sets eof and fail, which is what ends the
    // loop above.
    if (in.bad())
        Fail("Cannot read file", APath, std::error_code(errno, std::generic_category()));
    return bytes;
}

TFileBuffer CopyToFileBuffer(std::string_view ABytes) {
    TFileBuffer buffer;
    buffer.Data = std::make_unique_for_overwrite<char[]>(ABytes.size());
    buffer.Size = ABytes.size();
    // An empty view may carry a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!ABytes.empty())
        std::memcpy(buffer.Data.get(), ABytes.data(), ABytes.size());
    return buffer;
}

TFileBuffer ReadFileBuffer(const std::string& APath) {
    // A recording, a dry run or a file held in memory answers through the disk in force.
    if (&CurrentDisk() != &RealDisk() || CurrentDisk().InMemory(APath))
        return CopyToFileBuffer(ReadFileBytes(APath));
    std::ifstream in(ToNativePath(APath), std::ios::binary | std::ios::ate);
    if (!in)
        Fail("Cannot open file", APath, std::error_code(errno, std::generic_category()));
    const std::streamoff size = in.tellg();
    TFileBuffer buffer;
    if (size > 0) {
        buffer.Data = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(size));
        in.seekg(0);
        in.read(buffer.Data.get(), size);
        buffer.Size = static_cast<size_t>(in.gcount());
    }
    // Files that report no size (pipes, /proc), or grew meanwhile, are read to their end.
    std::string rest;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        rest.append(chunk, static_cast<size_t>(in.gcount()));
    if (in.bad())
        Fail("Cannot read file", APath, std::error_code(errno, std::generic_category()));
    // Any bytes found past the expected size go into a new, larger buffer: 100 bytes read first
    // plus 20 more give a 120-byte buffer holding both in order.
    if (!rest.empty()) {
        TFileBuffer whole;
        whole.Data = std::make_unique_for_overwrite<char[]>(buffer.Size + rest.size());
        whole.Size = buffer.Size + rest.size();
        if (buffer.Size > 0)
            std::memcpy(whole.Data.get(), buffer.Data.get(), buffer.Size);
        std::memcpy(whole.Data.get() + buffer.Size, rest.data(), rest.size());
        buffer = std::move(whole);
    }
    return buffer;
}

bool WriteFileIfChanged(const std::string& APath, std::string_view ABytes) {
    if (FileExists(APath)) {
        // The size on disk spares reading a file that differs anyway; a file held in memory
        // has no size on disk.
        std::error_code ec;
        // For a file held in memory the size is assumed to match, so the content comparison
        // decides. A failed file_size sets ec, which forces a write.
        auto size = CurrentDisk().InMemory(APath)
                        ? ABytes.size()
                        : std::filesystem::file_size(ToNativePath(APath), ec);
        if (!ec && size == ABytes.size() && ReadFileBytes(APath) == ABytes)
            return false;
    }
    WriteFileAtomic(APath, ABytes);
    return true;
}

namespace {

size_t TotalSize(std::span<const std::string_view> APieces) {
    size_t size = 0;
    for (const std::string_view piece : APieces)
        size += piece.size();
    return size;
}

std::string Joined(std::span<const std::string_view> APieces) {
    std::string bytes;
    bytes.reserve(TotalSize(APieces));
    for (const std::string_view piece : APieces)
        bytes += piece;
    return bytes;
}

} // namespace

void WriteFilePiecesAtomic(const std::string& APath, std::span<const std::string_view> APieces) {
    // A recording or a dry run sees one write of the whole content, as from WriteFileAtomic.
    if (&CurrentDisk() != &RealDisk())
        CurrentDisk().WriteFileAtomic(APath, Joined(APieces));
    else
        detail::DiskWriteFilePiecesAtomic(APath, APieces);
}

bool WriteFilePiecesIfChanged(const std::string& APath,
                              std::span<const std::string_view> APieces) {
    if (FileExists(APath)) {
        const size_t total = TotalSize(APieces);
        std::error_code ec;
        auto size = CurrentDisk().InMemory(APath)
                        ? total
                        : std::filesystem::file_size(ToNativePath(APath), ec);
        if (!ec && size == total) {
            const std::string old = ReadFileBytes(APath);
            // The length is checked again because the file may have changed after its size was
            // taken, or its size was only assumed. Each piece is then compared at its running
            // offset: pieces "ab" and "cde" are checked at offsets 0 and 2.
            bool same = old.size() == total;
            for (size_t at = 0, i = 0; same && i < APieces.size(); at += APieces[i].size(), ++i)
                same = old.compare(at, APieces[i].size(), APieces[i]) == 0;
            if (same)
                return false;
        }
    }
    WriteFilePiecesAtomic(APath, APieces);
    return true;
}

bool detail::DiskDeleteFileIfExists(const std::string& APath) {
    std::error_code ec;
    // remove returns false without an error for a missing file, which is not a failure here.
    bool removed = std::filesystem::remove(ToNativePath(APath), ec);
    if (ec)
        Fail("Cannot delete file", APath, ec);
    return removed;
}

} // namespace velto
