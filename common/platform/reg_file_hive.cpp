#include "common/platform/reg_file_hive.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "common/platform/disk_interface.h"
#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "common/platform/system.h"

namespace velto::regfile {

namespace {

std::atomic<uint64_t> GParses{0};
std::atomic<uint64_t> GWrites{0};

void DefaultStoreWriter(const std::string& AFileName, std::span<const std::string_view> APieces) {
    WriteFilePiecesAtomic(AFileName, APieces);
}

TRegistryStoreWriter& StoreWriter() {
    static TRegistryStoreWriter writer = DefaultStoreWriter;
    return writer;
}

// The stamp of the store; a store a dry run holds in memory has none on disk, so its stamp is
// never taken as proof and its bytes decide.
TStoreStamp StampOf(const std::string& AFileName) {
    IDiskInterface& disk = CurrentDisk();
    if (!disk.InMemory(AFileName))
        return StoreStampOf(AFileName);
    TStoreStamp stamp;
    stamp.Exists = disk.FileExists(AFileName);
    if (stamp.Exists)
        stamp.Size = disk.ReadFileBytes(AFileName).size();
    stamp.Modified = stamp.Changed = StoreClockNow();
    return stamp;
}

// Whether the file holds exactly ABytes. A store of a real machine runs to megabytes and is
// compared before and after every update while its stamp is too recent to trust: on the real
// disk a block at a time, without a copy of the whole file.
bool FileHolds(const std::string& AFileName, const TStoreBytes& ABytes) {
    if (&CurrentDisk() != &RealDisk() || CurrentDisk().InMemory(AFileName))
        return ABytes.Holds(ReadFileBytes(AFileName));
    std::ifstream in(ToNativePath(AFileName), std::ios::binary);
    if (!in) // fails as a read does, naming the file
        return ABytes.Holds(ReadFileBytes(AFileName));
    char block[65536];
    TBytesCursor cursor(ABytes.Pieces);
    while (in.read(block, sizeof block) || in.gcount() > 0)
        if (!cursor.Next(std::string_view(block, static_cast<size_t>(in.gcount()))))
            return false;
    if (in.bad())
        return ABytes.Holds(ReadFileBytes(AFileName));
    return cursor.AtEnd();
}

// A value as a change report shows it; none when it does not exist.
std::optional<std::string> ShownValue(const TRegDocument& ADoc, const TFoldedPath& AKey,
                                      const std::string& AName) {
    const TSection* section = ADoc.FindSection(AKey);
    if (!section)
        return std::nullopt;
    auto it = section->ValueByName.find(Fold(AName));
    if (it == section->ValueByName.end())
        return std::nullopt;
    const TValue& value = section->Values[it->second];
    switch (value.Kind) {
    case TValueKind::String:
    case TValueKind::ExpandString:
        return value.Text;
    case TValueKind::DWord:
        return std::to_string(value.DWord);
    case TValueKind::Other:
        break;
    }
    return std::string("(other type)");
}

[[noreturn]] void InvalidType(const std::string& AName) {
    throw ERegistryError("Invalid data type for " + QuotedStr(AName));
}

class TRegFileKey : public IRegistryKey {
public:
    TRegFileKey(std::shared_ptr<TRegFileHive> AHive, TStringList APath)
        : FHive(std::move(AHive)), FPath(std::move(APath)), FFolded(FoldPath(FPath)) {}

    TStringList GetKeyNames() override { return FHive->Current().SubkeyNames(FFolded); }

    TStringList GetValueNames() override {
        TStringList names;
        if (const TSection* section = Section())
            for (const auto& value : section->Values)
                names.push_back(value.Name);
        return names;
    }

    bool ValueExists(const std::string& AName) override { return Find(AName) != nullptr; }

    int32_t ReadInteger(const std::string& AName) override {
        const TValue* value = Find(AName);
        if (!value)
            throw ERegistryError("Failed to get data for " + QuotedStr(AName));
        if (value->Kind != TValueKind::DWord)
            InvalidType(AName);
        return static_cast<int32_t>(value->DWord);
    }

    std::string ReadString(const std::string& AName) override {
        const TValue* value = Find(AName);
        if (!value)
            return {};
        if (value->Kind == TValueKind::ExpandString)
            return ExpandRegistryString(value->Text);
        if (value->Kind != TValueKind::String)
            InvalidType(AName);
        return value->Text;
    }

    void WriteInteger(const std::string& AName, int32_t AValue) override {
        FHive->Change(FPath, [&](TRegDocument& ADoc) {
            std::optional<std::string> before = ShownValue(ADoc, FFolded, AName);
            if (!ADoc.SetValue(FPath, AName, TValueKind::DWord, {}, static_cast<uint32_t>(AValue)))
                return false;
            FHive->NoteValueChange(FPath, AName, std::move(before),
                                   std::to_string(static_cast<uint32_t>(AValue)));
            return true;
        });
    }

    void WriteString(const std::string& AName, const std::string& AValue) override {
        FHive->Change(FPath, [&](TRegDocument& ADoc) {
            std::optional<std::string> before = ShownValue(ADoc, FFolded, AName);
            if (!ADoc.SetValue(FPath, AName, TValueKind::String, AValue, 0))
                return false;
            FHive->NoteValueChange(FPath, AName, std::move(before), AValue);
            return true;
        });
    }

private:
    // The key's section, looked up again only when the document changed its sections.
    const TSection* Section() {
        const TRegDocument& document = FHive->Current();
        if (document.Generation() != FGeneration) {
            FSection = document.FindSection(FFolded);
            FGeneration = document.Generation();
        }
        return FSection;
    }

    const TValue* Find(const std::string& AName) {
        const TSection* section = Section();
        if (!section)
            return nullptr;
        auto it = section->ValueByName.find(Fold(AName));
        return it == section->ValueByName.end() ? nullptr : &section->Values[it->second];
    }

    std::shared_ptr<TRegFileHive> FHive;
    TStringList FPath;
    TFoldedPath FFolded;
    uint64_t FGeneration = 0;
    const TSection* FSection = nullptr;
};

// A stamp proves "unchanged" only once the file's times lie further back than any file
// system's timestamp granularity (FAT: 2 s) before the stamp was taken.
constexpr int64_t StampSettling = 2'000'000'000;

} // namespace

std::string KeyText(const TStringList& APath) {
    std::string out;
    for (const auto& name : APath)
        out += "\\" + name;
    return out.empty() ? "\\" : out;
}

bool TRegFileHive::Unchanged() {
    const int64_t taken = StoreClockNow();
    const TStoreStamp stamp = StampOf(FFileName);
    if (FStamp && stamp == *FStamp &&
        (!stamp.Exists || (stamp.Modified + StampSettling < FStampTaken &&
                           stamp.Changed + StampSettling < FStampTaken)))
        return true;
    if (stamp.Exists != (FLoaded != nullptr) || (FLoaded && stamp.Size != FLoaded->Size()))
        return false;
    if (FLoaded && !FileHolds(FFileName, *FLoaded))
        return false;
    FStamp = stamp;
    FStampTaken = taken;
    return true;
}

void TRegFileHive::Refresh() {
    if (FValid && Unchanged())
        return;
    FValid = false;
    const int64_t taken = StoreClockNow();
    const TStoreStamp stamp = StampOf(FFileName);
    if (stamp.Exists) {
        std::string bytes = ReadFileBytes(FFileName);
        if (!FLoaded || !FLoaded->Holds(bytes)) {
            ++GParses;
            auto loaded = std::make_shared<const std::string>(std::move(bytes));
            FDocument = TRegDocument(loaded, FFileName);
            FLoaded = std::make_shared<const TStoreBytes>(std::move(loaded));
        }
    } else {
        FDocument = TRegDocument(FFileName);
        FLoaded.reset();
    }
    // Taken before the read: a change made meanwhile shows as another stamp next time.
    FStamp = stamp;
    FStampTaken = taken;
    FValid = true;
}

const TRegDocument& TRegFileHive::Current() {
    // An update works on the document it started with; outside one, every access sees the
    // file as it is, so that no accessor writes over another program's change.
    if (!FHeld)
        Refresh();
    FHeld = FDepth > 0;
    return FDocument;
}

void TRegFileHive::EndUpdate(bool ACommit) {
    if (FDepth == 0 || --FDepth > 0)
        return;
    FHeld = false;
    if (!FModified)
        return;
    if (!ACommit) {
        Drop();
        return;
    }
    Write();
}

std::string TRegFileHive::KeysText() const {
    std::string keys = QuotedStr(FChangedKeys.front());
    if (FChangedKeys.size() > 1)
        keys += " and " + std::to_string(FChangedKeys.size() - 1) + " more";
    return keys;
}

void TRegFileHive::Write() {
    // Written from where the bytes lie: the unchanged keys from the file as read.
    TStoreBytes bytes = FDocument.SerializePieces();
    if (FLoaded && *FLoaded == bytes) {
        FModified = false;
        ClearChanges();
        return;
    }
    try {
        // The update read the file when it began; a change made since by another program
        // would be lost by writing over it.
        if (!Unchanged()) {
            const std::string keys = KeysText();
            Drop();
            throw ERegistryError("The registry store " + QuotedStr(FFileName) +
                                 " was changed by another program meanwhile, the key " + keys +
                                 " is not changed");
        }
        if (!FLoaded) // a new file: its folder may be missing too
            ForceDirectories(ExtractFileDir(FFileName));
        StoreWriter()(FFileName, bytes.Pieces);
        ++GWrites;
    } catch (const ERegistryError&) {
        throw;
    } catch (const std::exception& e) {
        const std::string keys = KeysText();
        Drop();
        throw ERegistryError("Cannot write the registry store " + QuotedStr(FFileName) +
                             ", the key " + keys + " is not changed: " + e.what());
    }
    FLoaded = std::make_shared<const TStoreBytes>(std::move(bytes));
    // Not trusted before the next access has compared the bytes once: another program may
    // have replaced the file between the write and a stamp taken now.
    FStamp.reset();
    FModified = false;
    std::vector<std::string> report;
    for (const TValueChange& change : FValueChanges)
        if (change.Before != change.After)
            report.push_back(change.Label + ": " + change.Before.value_or("(new)") + " -> " +
                             change.After);
    ClearChanges();
    CurrentDisk().RegistryChanged(FFileName, report);
}

std::unique_ptr<IRegistryKey> TRegFileHive::OpenKey(const TStringList& AKeyPath, bool ACanCreate) {
    auto self = shared_from_this();
    if (Current().KeyExists(FoldPath(AKeyPath)))
        return std::make_unique<TRegFileKey>(self, AKeyPath);
    if (!ACanCreate)
        return nullptr;
    try {
        Change(AKeyPath, [&](TRegDocument& ADoc) {
            ADoc.CreateKey(AKeyPath, false);
            return true;
        });
    } catch (const ERegistryError& e) {
        // As RegCreateKeyEx, a key that cannot be created is an open that failed.
        SendToDebugger(std::string("Registry key not created: ") + e.what());
        return nullptr;
    }
    return std::make_unique<TRegFileKey>(self, AKeyPath);
}

} // namespace velto::regfile

namespace velto {

std::shared_ptr<IRegistryHive> OpenRegistryFile(const std::string& AFileName) {
    // One hive per file and process: every accessor shares its parsed document and its
    // updates, so that an update spanning several accessors is still one.
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<regfile::TRegFileHive>> hives;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::absolute(ToNativePath(AFileName), ec);
    key = (ec ? ToNativePath(AFileName) : key).lexically_normal();
    std::lock_guard lock(mutex);
    auto& hive = hives[key];
    if (!hive)
        hive = std::make_shared<regfile::TRegFileHive>(AFileName);
    return hive;
}

TRegistryStoreWriter SetRegistryStoreWriter(TRegistryStoreWriter AWriter) {
    TRegistryStoreWriter previous = std::move(regfile::StoreWriter());
    regfile::StoreWriter() =
        AWriter ? std::move(AWriter) : TRegistryStoreWriter(regfile::DefaultStoreWriter);
    return previous;
}

TRegistryStoreCounters RegistryStoreCounters() {
    return {regfile::GParses.load(), regfile::GWrites.load()};
}

void ResetRegistryStoreCounters() {
    regfile::GParses = 0;
    regfile::GWrites = 0;
}

} // namespace velto
