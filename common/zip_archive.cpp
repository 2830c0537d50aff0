#include "common/zip_archive.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include <zip.h>

#include "common/platform/disk_interface.h"
#include "common/platform/file_system.h"
#include "common/platform/folder_tree.h"
#include "common/platform/path.h"

namespace velto {

namespace {

// One entry to unpack: its index in the archive, its name as stored and where it goes, relative
// to the unpack folder.
struct EntryPlan {
    zip_uint64_t Index;
    std::string Name;
    std::string RelativePath; // components joined with '/'
    bool Directory;
};

struct ArchiveCloser {
    void operator()(zip_t* AArchive) const { zip_discard(AArchive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* AFile) const { zip_fclose(AFile); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

std::string ArchivePrefix(const std::string& AArchivePath) {
    return QuotedStr(AArchivePath) + ": ";
}

bool OnlyDotsAndSpaces(std::string_view APart) {
    return APart.find_first_not_of(". ") == std::string_view::npos;
}

// Splits an entry name into the components it is written as. False when the name is absolute
// or could climb out of the unpack folder on any system.
bool SplitEntryName(std::string_view AName, std::string& ARelative) {
    ARelative.clear();
    // "/x", "\x" and "\\server\share\x".
    if (!AName.empty() && IsPathDelimiter(AName[0]))
        return false;
    size_t start = 0;
    while (start <= AName.size()) {
        size_t end = AName.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = AName.size();
        std::string_view part = AName.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // A colon is a drive ("C:x", "a/C:/x") or an alternate data stream on Windows.
        if (part.find(':') != std::string_view::npos)
            return false;
        // "..", and "..." or ".. " which Windows trims to "..".
        if (OnlyDotsAndSpaces(part))
            return false;
        if (!ARelative.empty())
            ARelative += '/';
        ARelative += part;
    }
    return true;
}

ArchivePtr OpenArchive(const std::string& AArchivePath) {
    if (!FileExists(AArchivePath))
        throw EFileNotExist(AArchivePath);
    // Opened through a FILE so the path goes through ToNativePath like every other file access.
    FILE* file = OpenDiskFileForReading(AArchivePath);
    if (!file)
        throw EFileError("Cannot open file " + QuotedStr(AArchivePath) + ": " +
                         std::generic_category().message(errno));

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (!source)
        std::fclose(file);
    // No ZIP_CHECKCONS: it rejects valid archives (Info-ZIP's with data descriptors, macOS
    // Archive Utility's), and every entry's data is checked against its CRC while unpacking.
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (source)
            zip_source_free(source); // closes the file too
        std::string message = ArchivePrefix(AArchivePath) +
                              "cannot open the zip archive: " + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw EZipError(message);
    }
    zip_error_fini(&error);
    return ArchivePtr(archive);
}

// Every entry with its target; refuses the whole archive if any name is hostile, before anything
// is written.
std::vector<EntryPlan> PlanEntries(zip_t* AArchive, const std::string& AArchivePath,
                                   const TZipLimits& ALimits) {
    zip_int64_t count = zip_get_num_entries(AArchive, 0);
    if (count < 0)
        throw EZipError(ArchivePrefix(AArchivePath) + zip_strerror(AArchive));
    if (static_cast<unsigned long long>(count) > ALimits.MaxEntries)
        throw EZipError(ArchivePrefix(AArchivePath) + "it holds " + std::to_string(count) +
                        " entries, more than the limit of " + std::to_string(ALimits.MaxEntries));
    std::vector<EntryPlan> plans;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* name = zip_get_name(AArchive, i, 0);
        if (!name)
            throw EZipError(ArchivePrefix(AArchivePath) + "cannot read the name of entry " +
                            std::to_string(i) + ": " + zip_strerror(AArchive));
        EntryPlan plan{i, name, {}, false};
        if (!SplitEntryName(plan.Name, plan.RelativePath))
            throw EZipError(ArchivePrefix(AArchivePath) + "entry " + QuotedStr(plan.Name) +
                            " would be written outside the unpack folder");
        plan.Directory = !plan.Name.empty() && IsPathDelimiter(plan.Name.back());
        // "./" or "" names nothing below the folder itself.
        if (!plan.RelativePath.empty())
            plans.push_back(std::move(plan));
    }
    return plans;
}

[[noreturn]] void FailWrite(const std::string& AArchivePath, const EntryPlan& AEntry,
                            const std::string& ATarget, const std::error_code& AError) {
    throw EFileError("Cannot write " + QuotedStr(ATarget) + " (entry " + QuotedStr(AEntry.Name) +
                     " of " + QuotedStr(AArchivePath) + "): " + AError.message());
}

void MakeDirectories(const std::string& AArchivePath, const EntryPlan& AEntry,
                     const std::string& ADir) {
    if (std::error_code ec = CreateFolders(ADir))
        FailWrite(AArchivePath, AEntry, ADir, ec);
}

// Streams one entry's bytes to ASink; the content is checked against its CRC as it is read, so
// a damaged entry raises here. AWritten counts the bytes of the whole unpack, so the limit holds
// whatever sizes the archive declares.
template <typename Sink>
void StreamEntry(zip_t* AArchive, const std::string& AArchivePath, const EntryPlan& AEntry,
                 const TZipLimits& ALimits, unsigned long long& AWritten, Sink ASink) {
    EntryPtr entry(zip_fopen_index(AArchive, AEntry.Index, 0));
    if (!entry)
        throw EZipError(ArchivePrefix(AArchivePath) + "cannot read entry " +
                        QuotedStr(AEntry.Name) + ": " + zip_strerror(AArchive));
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (n < 0)
            throw EZipError(ArchivePrefix(AArchivePath) + "cannot read entry " +
                            QuotedStr(AEntry.Name) + ": " + zip_file_strerror(entry.get()));
        if (n == 0)
            break;
        if (static_cast<unsigned long long>(n) > ALimits.MaxTotalBytes - AWritten)
            throw EZipError(ArchivePrefix(AArchivePath) + "entry " + QuotedStr(AEntry.Name) +
                            " takes the unpacked size past the limit of " +
                            std::to_string(ALimits.MaxTotalBytes) + " bytes");
        AWritten += static_cast<unsigned long long>(n);
        ASink(buffer.data(), static_cast<size_t>(n));
    }
    int closed = zip_fclose(entry.release());
    if (closed != 0) {
        zip_error_t error;
        zip_error_init_with_code(&error, closed);
        std::string message = ArchivePrefix(AArchivePath) + "cannot read entry " +
                              QuotedStr(AEntry.Name) + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw EZipError(message);
    }
}

// Streams one entry into a new regular file.
void WriteEntry(zip_t* AArchive, const std::string& AArchivePath, const EntryPlan& AEntry,
                const std::string& ATarget, const TZipLimits& ALimits,
                unsigned long long& AWritten) {
    // ATarget is native text below the staging folder, so its last separator ends its folder.
    MakeDirectories(AArchivePath, AEntry, ATarget.substr(0, ATarget.rfind(PathDelim)));
    TNewFile out;
    if (std::error_code ec = out.Open(ATarget))
        FailWrite(AArchivePath, AEntry, ATarget, ec);
    StreamEntry(AArchive, AArchivePath, AEntry, ALimits, AWritten,
                [&](const char* AData, size_t ASize) {
                    if (std::error_code ec = out.Write({AData, ASize}))
                        FailWrite(AArchivePath, AEntry, ATarget, ec);
                });
    if (std::error_code ec = out.Close())
        FailWrite(AArchivePath, AEntry, ATarget, ec);
}

// Where an entry goes below the native folder AFolder; ARelativePath is joined with '/'.
std::string NativeEntryPath(const std::string& AFolder, const std::string& ARelativePath) {
    std::string path = AFolder + PathDelim + ARelativePath;
    if constexpr (PathDelim != '/') {
        for (size_t i = AFolder.size(); i < path.size(); ++i)
            if (path[i] == '/')
                path[i] = PathDelim;
    }
    return path;
}

} // namespace

void detail::DiskExtractZipArchive(const std::string& AArchivePath, const std::string& ADestDir,
                                   const TZipLimits& ALimits, const TUnpackFinisher& AFinish) {
    ArchivePtr archive = OpenArchive(AArchivePath);
    const std::vector<EntryPlan> plans = PlanEntries(archive.get(), AArchivePath, ALimits);

    const std::string dest = NativeFolderPath(ADestDir);
    if (dest.empty())
        throw EFileError("Cannot unpack into " + QuotedStr(ADestDir) + ": not a folder name");
    if (DiskEntryKind(dest) == TDiskEntryKind::Other)
        throw EFileError("Cannot unpack into " + QuotedStr(ADestDir) + ": it is a file");

    TStagingFolder staging(dest, ".unpacking-");
    unsigned long long written = 0;
    for (const EntryPlan& plan : plans) {
        const std::string target = NativeEntryPath(staging.Path(), plan.RelativePath);
        if (plan.Directory)
            MakeDirectories(AArchivePath, plan, target);
        else
            WriteEntry(archive.get(), AArchivePath, plan, target, ALimits, written);
    }
    archive.reset();
    if (AFinish)
        AFinish(ToNativePath(staging.Path()));

    if (DiskEntryKind(dest) == TDiskEntryKind::Missing) {
        std::error_code ec = RenameFolder(staging.Path(), dest);
        if (!ec) {
            staging.Keep();
            return;
        }
        // Another process may have made the folder meanwhile; merge into it then.
        if (DiskEntryKind(dest) != TDiskEntryKind::Folder)
            throw EFileError("Cannot rename " + QuotedStr(staging.Path()) + " to " +
                             QuotedStr(ADestDir) + ": " + ec.message());
    }
    MergeFolderTree(staging.Path(), dest);
}

void ReadZipArchive(const std::string& AArchivePath, const TZipLimits& ALimits,
                    const TZipEntryFn& AOnEntry) {
    ArchivePtr archive = OpenArchive(AArchivePath);
    const std::vector<EntryPlan> plans = PlanEntries(archive.get(), AArchivePath, ALimits);
    unsigned long long read = 0;
    for (const EntryPlan& plan : plans) {
        std::string bytes;
        if (!plan.Directory)
            StreamEntry(archive.get(), AArchivePath, plan, ALimits, read,
                        [&](const char* AData, size_t ASize) { bytes.append(AData, ASize); });
        AOnEntry(plan.RelativePath, plan.Directory, std::move(bytes));
    }
}

void ExtractZipArchive(const std::string& AArchivePath, const std::string& ADestDir,
                       const TZipLimits& ALimits, const TUnpackFinisher& AFinish) {
    CurrentDisk().ExtractZipArchive(AArchivePath, ADestDir, ALimits, AFinish);
}

} // namespace velto
