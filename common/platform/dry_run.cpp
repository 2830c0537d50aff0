/*
 * Implements recorded runs and dry runs by stacking disks in front of the real one.
 * TRecordingScope installs a TRecordingDisk as the current disk. In a dry run that recorder wraps
 * a TMemoryOverlay, which keeps writes, deletions, renames and new folders in memory over the real
 * disk; otherwise it wraps the real disk directly. The recorder notes the earlier bytes of each
 * file it is about to change, plus created folders, unpacked archives, tool command lines and
 * registry changes. Record compares those earlier bytes with what the inner disk reads now. Only
 * one scope may live at a time, and destroying it puts the previous disk back.
 */
#include "common/platform/dry_run.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "common/error.h"
#include "common/platform/disk_interface.h"
#include "common/platform/path.h"

namespace velto {

namespace {

namespace fs = std::filesystem;

// One spelling per file, whatever form the engine named it in: absolute, native, normalised,
// no trailing separator.
std::string KeyOf(const std::string& APath) {
    const fs::path native = ToNativePath(APath);
    std::error_code ec;
    // When absolute fails, the native path is normalised as given, so the key still exists but is
    // not absolute.
    fs::path absolute = fs::absolute(native, ec);
    std::string key = (ec ? native : absolute).lexically_normal().string();
    // Drops trailing separators but keeps a lone root: '/a/b/' becomes '/a/b', while '/' stays
    // '/'.
    while (key.size() > 1 && fs::path::preferred_separator == key.back())
        key.pop_back();
    return key;
}

// At the root, parent_path returns the root itself, which is how the ForceDirectories walk knows
// to stop.
std::string ParentKey(const std::string& AKey) {
    return fs::path(AKey).parent_path().string();
}

// A matching prefix is not enough: the next character must be a separator, so '/a/bc' is not below
// '/a/b'.
bool IsBelow(const std::string& AKey, const std::string& AFolderKey) {
    return AKey.size() > AFolderKey.size() && AKey.compare(0, AFolderKey.size(), AFolderKey) == 0 &&
           AKey[AFolderKey.size()] == fs::path::preferred_separator;
}

// Writes kept in memory over the disk as it is: later reads see them, the disk never does.
// Tools do not run and report success with no output.
class TMemoryOverlay : public IDiskInterface {
public:
    explicit TMemoryOverlay(IDiskInterface& ABase) : FBase(ABase) {}

    bool FileExists(const std::string& APath) override {
        // KeyOf runs before the lock is taken; it may ask the system for the current directory.
        const std::string key = KeyOf(APath);
        std::lock_guard lock(FMutex);
        return FileExistsLocked(APath, key);
    }

    bool DirectoryExists(const std::string& APath) override {
        const std::string key = KeyOf(APath);
        std::lock_guard lock(FMutex);
        return DirectoryExistsLocked(APath, key);
    }

    void ForceDirectories(const std::string& APath) override {
        if (APath.empty())
            return;
        std::lock_guard lock(FMutex);
        std::vector<std::string> missing;
        // Walks from the path up towards the root, collecting each missing folder, until it meets
        // one that exists. Keys are passed as paths too, since they are already absolute native
        // spellings.
        for (std::string key = KeyOf(APath);; key = ParentKey(key)) {
            if (DirectoryExistsLocked(key, key))
                break;
            // A file anywhere on the way fails the whole call before any folder is added, so a
            // failing call leaves FFolders unchanged.
            if (FileExistsLocked(key, key))
                throw EFileError("Cannot create directory '" + APath +
                                 "': " + std::make_error_code(std::errc::file_exists).message());
            missing.push_back(key);
            // Ends the walk at the root even when no existing folder was met.
            if (ParentKey(key) == key)
                break;
        }
        FFolders.insert(missing.begin(), missing.end());
    }

    std::string ReadFileBytes(const std::string& APath) override {
        const std::string key = KeyOf(APath);
        {
            std::lock_guard lock(FMutex);
            auto it = FFiles.find(key);
            if (it != FFiles.end()) {
                // A nullopt entry means the overlay deleted or moved the file away, so the base
                // copy must not show through.
                if (!it->second)
                    throw EFileError("Cannot open file '" + APath + "': " + NotFound());
                return *it->second;
            }
        }
        // The base is read outside the lock, so other calls on the overlay do not wait on a disk
        // read.
        return FBase.ReadFileBytes(APath);
    }

    void WriteFileAtomic(const std::string& APath, std::string_view ABytes) override {
        const std::string key = KeyOf(APath);
        std::lock_guard lock(FMutex);
        // As on disk: the folder must exist and a folder cannot be overwritten.
        const std::string parent = ParentKey(key);
        if (!DirectoryExistsLocked(parent, parent))
            throw EFileError("Cannot create file '" + APath + "': " + NotFound());
        if (DirectoryExistsLocked(APath, key))
            throw EFileError("Cannot write file '" + APath +
                             "': " + std::make_error_code(std::errc::is_a_directory).message());
        // Stores a copy of the bytes; the base file, if any, is never touched, and a tombstone at
        // this key is replaced.
        FFiles[key] = std::string(ABytes);
    }

    bool DeleteFileIfExists(const std::string& APath) override {
        const std::string key = KeyOf(APath);
        std::lock_guard lock(FMutex);
        if (!FileExistsLocked(APath, key))
            return false;
        // A tombstone rather than an erase: the base file still exists and would show through
        // again without it.
        FFiles[key] = std::nullopt;
        return true;
    }

    std::error_code RenameFile(const std::string& AFrom, const std::string& ATo) override {
        const std::string from = KeyOf(AFrom), to = KeyOf(ATo);
        std::string bytes;
        {
            std::lock_guard lock(FMutex);
            // Only files move; renaming a folder returns operation_not_supported.
            if (!FileExistsLocked(AFrom, from))
                return std::make_error_code(DirectoryExistsLocked(AFrom, from)
                                                ? std::errc::operation_not_supported
                                                : std::errc::no_such_file_or_directory);
            const std::string parent = ParentKey(to);
            if (!DirectoryExistsLocked(parent, parent))
                return std::make_error_code(std::errc::no_such_file_or_directory);
        }
        // ReadFileBytes takes the lock itself, so the lock is released before this call and taken
        // again after it.
        bytes = ReadFileBytes(AFrom);
        std::lock_guard lock(FMutex);
        // The source becomes a tombstone and the target takes the bytes, overwriting any file or
        // tombstone there.
        FFiles[from] = std::nullopt;
        FFiles[to] = std::move(bytes);
        return {};
    }

    std::vector<TFolderEntry> ListFolder(const std::string& APath,
                                         std::error_code& AError) override {
        const std::string key = KeyOf(APath);
        AError.clear();
        std::vector<TFolderEntry> entries;
        // The base is asked only when the folder is on disk, so a folder that exists only in
        // memory starts with no entries.
        if (FBase.DirectoryExists(APath))
            entries = FBase.ListFolder(APath, AError);
        std::lock_guard lock(FMutex);
        // A base listing error is returned as it stands, together with the entries read before it.
        if (AError)
            return entries;
        // A base folder that the overlay has covered with a file counts as missing.
        if (!DirectoryExistsLocked(APath, key)) {
            AError = std::make_error_code(std::errc::no_such_file_or_directory);
            return {};
        }
        std::set<std::string> listed;
        std::vector<TFolderEntry> merged;
        for (TFolderEntry& entry : entries) {
            auto it = FFiles.find(key + static_cast<char>(fs::path::preferred_separator) + entry.Name);
            if (it != FFiles.end() && !it->second)
                continue; // removed or moved away
            listed.insert(entry.Name);
            merged.push_back(std::move(entry));
        }
        // Adds overlay folders and live files that sit directly in this folder; names already
        // listed from the base are not repeated.
        auto add = [&](const std::string& AChild, bool AIsDirectory) {
            if (ParentKey(AChild) != key)
                return;
            std::string name = fs::path(AChild).filename().string();
            if (listed.insert(name).second)
                merged.push_back({std::move(name), AIsDirectory, {}});
        };
        // Folders are added before files, so a name that is both a created folder and a file is
        // listed as a folder.
        for (const std::string& folder : FFolders)
            add(folder, true);
        for (const auto& [file, bytes] : FFiles)
            if (bytes)
                add(file, false);
        return merged;
    }

    std::string CanonicalFolder(const std::string& APath, std::error_code& AError) override {
        // A folder on disk resolves through the base, which follows links. A folder that exists
        // only in memory has no links, so its key serves as its canonical name; a missing folder
        // also returns its key, with AError set.
        if (FBase.DirectoryExists(APath))
            return FBase.CanonicalFolder(APath, AError);
        AError.clear();
        if (!DirectoryExists(APath))
            AError = std::make_error_code(std::errc::no_such_file_or_directory);
        return KeyOf(APath);
    }

    void MakeExecutable(const std::string& APath) override { (void)APath; }

    // Unpacks into a staging folder in memory, lets AFinish work on it and then moves it into
    // place, as the disk does, so the finisher sees the same tree either way.
    void ExtractZipArchive(const std::string& AArchivePath, const std::string& ADestDir,
                           const TZipLimits& ALimits, const TUnpackFinisher& AFinish) override {
        const std::string dest = KeyOf(ADestDir);
        if (FileExists(dest))
            throw EFileError("Cannot unpack into " + QuotedStr(ADestDir) + ": it is a file");
        // The staging folder sits beside the destination: '/out/lib' stages in
        // '/out/lib.unpacking-dry-run'.
        const std::string staging = dest + ".unpacking-dry-run";
        // Unless the move below completes, the destructor drops the staging tree, so a throwing
        // archive read or finisher leaves nothing half unpacked in memory.
        struct TCleanup {
            TMemoryOverlay& Overlay;
            std::string Staging;
            bool Done = false;
            ~TCleanup() {
                if (!Done)
                    Overlay.Forget(Staging);
            }
        } cleanup{*this, staging};
        ForceDirectories(staging);
        ReadZipArchive(AArchivePath, ALimits,
                       [&](const std::string& ARelative, bool AIsDirectory, std::string&& ABytes) {
                           const std::string path = staging + "/" + ARelative;
                           if (AIsDirectory) {
                               ForceDirectories(path);
                               return;
                           }
                           // Parent folders are created even when the archive has no directory
                           // entries for them.
                           ForceDirectories(ParentKey(KeyOf(path)));
                           WriteFileAtomic(path, ABytes);
                       });
        if (AFinish)
            AFinish(fs::path(staging));
        // An existing destination keeps its entries; moved files replace any of the same name.
        ForceDirectories(dest);
        std::lock_guard lock(FMutex);
        // Re-roots folders below staging under dest by swapping the prefix. The inserted keys are
        // not below staging, so the loop passes over them if it reaches them.
        for (auto it = FFolders.begin(); it != FFolders.end();) {
            if (IsBelow(*it, staging)) {
                FFolders.insert(dest + it->substr(staging.size()));
                it = FFolders.erase(it);
            } else {
                ++it;
            }
        }
        // Tombstones below staging are erased, not carried over; only live files arrive at the
        // destination.
        std::vector<std::pair<std::string, std::optional<std::string>>> moved;
        for (auto it = FFiles.begin(); it != FFiles.end();) {
            if (IsBelow(it->first, staging)) {
                if (it->second)
                    moved.emplace_back(dest + it->first.substr(staging.size()),
                                       std::move(it->second));
                it = FFiles.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [key, bytes] : moved)
            FFiles[key] = std::move(bytes);
        // The staging folder is not below itself, so it is removed on its own; Done then disarms
        // the cleanup.
        FFolders.erase(staging);
        cleanup.Done = true;
    }

    bool RunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                    const TProcessOutputFn& AOnOutput, int* AExitCode) override {
        (void)ACommandLine;
        (void)AWorkDir;
        (void)AOnOutput;
        // No tool runs; every call reports success with exit code 0.
        if (AExitCode)
            *AExitCode = 0;
        return true;
    }

    bool StartDetachedProcess(const std::vector<std::string>& AArgv, const std::string& AOutputPath,
                              std::string* AError) override {
        (void)AArgv;
        (void)AOutputPath;
        (void)AError;
        return true;
    }

    // True for every path the overlay wrote, deleted, renamed or created as a folder, tombstones
    // included.
    bool InMemory(const std::string& APath) override {
        const std::string key = KeyOf(APath);
        std::lock_guard lock(FMutex);
        return FFiles.count(key) > 0 || FFolders.count(key) > 0;
    }

    bool Simulated() const override { return true; }

private:
    static std::string NotFound() {
        return std::make_error_code(std::errc::no_such_file_or_directory).message();
    }

    // An FFiles entry decides alone: bytes mean present, nullopt means deleted. Without an entry,
    // a folder created in memory hides a base file at the same key; otherwise the base disk
    // answers.
    bool FileExistsLocked(const std::string& APath, const std::string& AKey) {
        auto it = FFiles.find(AKey);
        if (it != FFiles.end())
            return it->second.has_value();
        return FFolders.count(AKey) == 0 && FBase.FileExists(APath);
    }

    // A created folder wins, and a live file written at the key hides any base folder; otherwise
    // the base disk answers.
    bool DirectoryExistsLocked(const std::string& APath, const std::string& AKey) {
        if (FFolders.count(AKey))
            return true;
        auto it = FFiles.find(AKey);
        if (it != FFiles.end() && it->second)
            return false;
        return FBase.DirectoryExists(APath);
    }

    // Drops a staging folder and everything below it.
    void Forget(const std::string& AFolder) {
        std::lock_guard lock(FMutex);
        std::erase_if(FFolders, [&](const std::string& AKey) {
            return AKey == AFolder || IsBelow(AKey, AFolder);
        });
        std::erase_if(FFiles, [&](const auto& AEntry) { return IsBelow(AEntry.first, AFolder); });
    }

    IDiskInterface& FBase;
    std::mutex FMutex;
    std::map<std::string, std::optional<std::string>> FFiles; // nullopt: removed
    std::set<std::string> FFolders;                           // created
};

// Passes everything on and writes down what changes: files with their bytes before the first
// write, folders created, archives unpacked, tools started, registry values set.
class TRecordingDisk : public IDiskInterface {
public:
    explicit TRecordingDisk(IDiskInterface& AInner) : FInner(AInner) {}

    bool FileExists(const std::string& APath) override { return FInner.FileExists(APath); }
    bool DirectoryExists(const std::string& APath) override {
        return FInner.DirectoryExists(APath);
    }

    void ForceDirectories(const std::string& APath) override {
        // Folders created during an unpack belong to the unpack record. A folder counts as created
        // only when the inner disk lacks it before the call.
        if (!APath.empty() && !Unpacking() && !FInner.DirectoryExists(APath)) {
            const std::string shown = ToNativePath(APath).string();
            // Each folder is listed once, in the native spelling of the first call.
            std::lock_guard lock(FMutex);
            if (std::find(FRecord.CreatedFolders.begin(), FRecord.CreatedFolders.end(), shown) ==
                FRecord.CreatedFolders.end())
                FRecord.CreatedFolders.push_back(shown);
        }
        FInner.ForceDirectories(APath);
    }

    std::string ReadFileBytes(const std::string& APath) override {
        return FInner.ReadFileBytes(APath);
    }

    void WriteFileAtomic(const std::string& APath, std::string_view ABytes) override {
        // Touch runs before the write so that it captures the earlier bytes.
        Touch(APath);
        FInner.WriteFileAtomic(APath, ABytes);
    }

    bool DeleteFileIfExists(const std::string& APath) override {
        Touch(APath);
        return FInner.DeleteFileIfExists(APath);
    }

    std::error_code RenameFile(const std::string& AFrom, const std::string& ATo) override {
        // Both ends are touched, so the diff shows the source gone and the target replaced.
        Touch(AFrom);
        Touch(ATo);
        return FInner.RenameFile(AFrom, ATo);
    }

    std::vector<TFolderEntry> ListFolder(const std::string& APath,
                                         std::error_code& AError) override {
        return FInner.ListFolder(APath, AError);
    }

    std::string CanonicalFolder(const std::string& APath, std::error_code& AError) override {
        return FInner.CanonicalFolder(APath, AError);
    }

    void MakeExecutable(const std::string& APath) override { FInner.MakeExecutable(APath); }

    // The unpacked files are reported as the unpack, not one by one: they are the archive's
    // bytes, not text anyone reviews as a diff.
    void ExtractZipArchive(const std::string& AArchivePath, const std::string& ADestDir,
                           const TZipLimits& ALimits, const TUnpackFinisher& AFinish) override {
        // A counter rather than a flag: while it is nonzero, Touch and ForceDirectories record
        // nothing from any thread. The catch puts the count back when the unpack throws.
        ++FUnpacking;
        try {
            FInner.ExtractZipArchive(AArchivePath, ADestDir, ALimits, AFinish);
        } catch (...) {
            --FUnpacking;
            throw;
        }
        --FUnpacking;
        std::lock_guard lock(FMutex);
        // Only a completed unpack is recorded; from then on its destination hides its files from
        // the file diff.
        FUnpackedFolders.insert(KeyOf(ADestDir));
        FRecord.Unpacked.push_back(ToNativePath(AArchivePath).string() + " -> " +
                                   ToNativePath(ADestDir).string());
    }

    bool RunProcess(const std::string& ACommandLine, const std::string& AWorkDir,
                    const TProcessOutputFn& AOnOutput, int* AExitCode) override {
        {
            std::lock_guard lock(FMutex);
            FRecord.ToolRuns.push_back(ACommandLine);
        }
        return FInner.RunProcess(ACommandLine, AWorkDir, AOnOutput, AExitCode);
    }

    bool StartDetachedProcess(const std::vector<std::string>& AArgv, const std::string& AOutputPath,
                              std::string* AError) override {
        std::string line;
        // Quotes each argument the Windows way and joins them with spaces, so the record reads as
        // one command line.
        for (const std::string& arg : AArgv)
            line += (line.empty() ? "" : " ") + QuoteWindowsArgument(arg);
        {
            std::lock_guard lock(FMutex);
            FRecord.ToolRuns.push_back(line);
        }
        return FInner.StartDetachedProcess(AArgv, AOutputPath, AError);
    }

    bool InMemory(const std::string& APath) override { return FInner.InMemory(APath); }
    bool Simulated() const override { return FInner.Simulated(); }

    // The store itself stays out of the file changes: it is UTF-16 more often than not, and
    // its values say what changed far better than a diff of it.
    void RegistryChanged(const std::string& AStore,
                         const std::vector<std::string>& AChanges) override {
        {
            std::lock_guard lock(FMutex);
            // Only file stores are hidden; "HKCU" has no file in the diff.
            if (AStore != "HKCU")
                FHidden.insert(KeyOf(AStore));
            FRecord.RegistryChanges.insert(FRecord.RegistryChanges.end(), AChanges.begin(),
                                           AChanges.end());
        }
        FInner.RegistryChanged(AStore, AChanges);
    }

    // Rebuilt on each call, with the after-state read now from the inner disk. A file that was
    // changed and then restored compares equal to its earlier bytes and is left out, as is one
    // absent both before and after.
    const TRunRecord& Record() {
        std::lock_guard lock(FMutex);
        FRecord.Files.clear();
        for (const TTouched& touched : FTouched) {
            if (FHidden.count(touched.Key) || BelowUnpacked(touched.Key))
                continue;
            std::optional<std::string> after;
            if (FInner.FileExists(touched.Path))
                after = FInner.ReadFileBytes(touched.Path);
            // A nullopt Before marks a created file, and a nullopt after marks a deleted one.
            if (after != touched.Before)
                FRecord.Files.push_back({touched.Path, touched.Before, std::move(after)});
        }
        return FRecord;
    }

private:
    // One entry per file the run changed, in first-touch order.
    struct TTouched {
        std::string Key;
        std::string Path; // native, as the engine named it
        std::optional<std::string> Before;
    };

    bool Unpacking() const { return FUnpacking > 0; }

    // Files in a folder the run unpacked belong to the unpack, also when a later step renames
    // them (an aar's resources), so a diff never shows half of an archive.
    bool BelowUnpacked(const std::string& AKey) const {
        for (const std::string& folder : FUnpackedFolders)
            if (IsBelow(AKey, folder))
                return true;
        return false;
    }

    // Keeps the bytes a file had before the run changes it first.
    void Touch(const std::string& APath) {
        if (Unpacking())
            return;
        // Keyed by KeyOf, so two spellings of one file share one snapshot.
        const std::string key = KeyOf(APath);
        std::lock_guard lock(FMutex);
        if (FIndex.count(key))
            return;
        std::optional<std::string> before;
        if (FInner.FileExists(APath))
            before = FInner.ReadFileBytes(APath);
        // FIndex maps each key to its position in FTouched, which keeps the touch order used by
        // Record.
        FIndex.emplace(key, FTouched.size());
        FTouched.push_back({key, ToNativePath(APath).string(), std::move(before)});
    }

    IDiskInterface& FInner;
    std::mutex FMutex;
    std::vector<TTouched> FTouched;
    std::map<std::string, size_t> FIndex;
    std::set<std::string> FHidden;
    std::set<std::string> FUnpackedFolders;
    std::atomic<int> FUnpacking{0};
    TRunRecord FRecord;
};

// True while a TRecordingScope lives.
std::atomic<bool> GScopeAlive{false};

} // namespace

struct TRecordingScope::TImpl {
    std::unique_ptr<TMemoryOverlay> Overlay;
    std::unique_ptr<TRecordingDisk> Recorder;
    IDiskInterface* Previous = nullptr;
};

TRecordingScope::TRecordingScope(bool ADryRun) : FImpl(std::make_unique<TImpl>()) {
    // exchange sets and tests the flag in one step, so two threads cannot both start a scope.
    if (GScopeAlive.exchange(true))
        throw EVeltoError("A run is being recorded already");
    IDiskInterface* inner = &RealDisk();
    if (ADryRun) {
        // The overlay wraps the real disk, not whatever disk is current. The recorder sits above
        // it, so Record reads the after-bytes the overlay simulates.
        FImpl->Overlay = std::make_unique<TMemoryOverlay>(RealDisk());
        inner = FImpl->Overlay.get();
    }
    FImpl->Recorder = std::make_unique<TRecordingDisk>(*inner);
    // Previous is the disk in force before this scope, or the real disk when none was installed.
    FImpl->Previous = SetCurrentDisk(FImpl->Recorder.get());
}

TRecordingScope::~TRecordingScope() {
    // The previous disk is restored before the flag clears, so no new scope can start while this
    // recorder is still installed. Both disks are destroyed with FImpl afterwards.
    SetCurrentDisk(FImpl->Previous);
    GScopeAlive = false;
}

// The reference points into the recorder and is valid only while this scope lives.
const TRunRecord& TRecordingScope::Record() {
    return FImpl->Recorder->Record();
}

} // namespace velto
