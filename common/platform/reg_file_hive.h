#pragma once

// The registry file as a hive: the store file, whether it changed since it was read, and the
// updates written back to it. Internal; callers use registry.h (OpenRegistryFile).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/platform/reg_file_format.h"
#include "common/platform/registry.h"
#include "common/platform/registry_stamp.h"

namespace velto::regfile {

// A key as change reports and errors name it: "\Software\...", "\" for the root.
std::string KeyText(const TStringList& APath);

class TRegFileHive : public IRegistryHive, public std::enable_shared_from_this<TRegFileHive> {
public:
    explicit TRegFileHive(std::string AFileName) : FFileName(std::move(AFileName)) {}

    std::unique_ptr<IRegistryKey> OpenKey(const TStringList& AKeyPath, bool ACanCreate) override;
    void BeginUpdate() override { ++FDepth; }
    void EndUpdate(bool ACommit) override;

    // The document as the file holds it now; during an update, with the update's changes.
    const TRegDocument& Current();
    // Applies AChange (which says whether it changed anything) to the document of the update
    // it belongs to, or of an update of its own.
    template <typename F> void Change(const TStringList& AKeyPath, F AChange) {
        BeginUpdate();
        try {
            Current();
            if (AChange(FDocument)) {
                FModified = true;
                std::string key = KeyText(AKeyPath);
                if (std::find(FChangedKeys.begin(), FChangedKeys.end(), key) == FChangedKeys.end())
                    FChangedKeys.push_back(std::move(key));
            }
        } catch (...) {
            EndUpdate(false);
            throw;
        }
        EndUpdate(true);
    }
    // Keeps a changed value for the change report of the write that stores it; a value
    // changed twice in one update shows its first and its last data.
    void NoteValueChange(const TStringList& AKeyPath, const std::string& AName,
                         std::optional<std::string> ABefore, std::string AAfter) {
        const std::string label =
            "HKCU" + KeyText(AKeyPath) + (AKeyPath.empty() ? "" : "\\") + AName;
        // An update may change thousands of values: found by index, not by a walk of the list.
        auto [it, added] = FValueChangeById.try_emplace(Fold(label), FValueChanges.size());
        if (!added) {
            FValueChanges[it->second].After = std::move(AAfter);
            return;
        }
        FValueChanges.push_back({label, std::move(ABefore), std::move(AAfter)});
    }

private:
    struct TValueChange {
        std::string Label;
        std::optional<std::string> Before;
        std::string After;
    };

    // Forgets the changes of the update: the next read takes the file as it is.
    void Drop() {
        FValid = false;
        FLoaded.reset(); // the document no longer matches them: parse the file afresh
        FStamp.reset();
        FModified = false;
        ClearChanges();
    }
    // Forgets the keys and values the update changed.
    void ClearChanges() {
        FChangedKeys.clear();
        FValueChanges.clear();
        FValueChangeById.clear();
    }
    // Whether the file still holds FLoaded (or is still missing). Its stamp decides, unless it
    // is too recent to tell a change made within the file system's clock granularity: then the
    // bytes do. Takes the stamp it trusts from now on.
    bool Unchanged();
    // Reads the file again if it changed; parses it only if its bytes did.
    void Refresh();
    void Write();
    std::string KeysText() const;

    std::string FFileName;
    // The bytes the file holds as FDocument was read or last written; null: no file.
    std::shared_ptr<const TStoreBytes> FLoaded;
    bool FValid = false;               // FDocument and FLoaded hold what was read or written
    std::optional<TStoreStamp> FStamp; // the file when it last held FLoaded
    int64_t FStampTaken = 0;           // when FStamp was taken
    TRegDocument FDocument;
    int FDepth = 0;     // nesting of updates
    bool FHeld = false; // the update took its document and keeps it to its end
    bool FModified = false;
    TStringList FChangedKeys;                // as "\Software\...", in the order first changed
    std::vector<TValueChange> FValueChanges; // of the update, in the order first changed
    std::unordered_map<std::u16string, size_t> FValueChangeById; // folded label -> FValueChanges
};

} // namespace velto::regfile
