/*
 * TRegistry sends every value operation to one open key of its hive, opening the root on first use
 * when no key is open. TRegistryUpdate brackets writes between the hive's BeginUpdate and
 * EndUpdate. It passes true only from Commit; if it is destroyed without Commit, it passes false
 * so the hive can drop the writes.
 */
#include "common/platform/registry.h"

#include <utility>

namespace velto {

// ---------------------------------------------------------------------------------------------
// TRegistry

TRegistry::TRegistry() : TRegistry(CurrentUserRegistry()) {}

TRegistry::TRegistry(std::shared_ptr<IRegistryHive> AHive) : FHive(std::move(AHive)) {}

TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const std::string& AKey, bool ACanCreate) {
    TStringList path;
    if (AKey.empty() || AKey.front() != '\\')
        path = FPath; // relative to the open key
    size_t start = 0;
    // Empty segments are skipped, so leading, doubled and trailing separators add no names:
    // "\Software\X\" yields {Software, X}, and the loop ends once start passes the end.
    while (start <= AKey.size()) {
        size_t end = AKey.find('\\', start);
        if (end == std::string::npos)
            end = AKey.size();
        if (end > start)
            path.push_back(AKey.substr(start, end - start));
        start = end + 1;
    }
    auto key = FHive->OpenKey(path, ACanCreate);
    // On failure FKey and FPath are left untouched, so the previous key stays open.
    if (!key)
        return false;
    FKey = std::move(key);
    FPath = std::move(path);
    return true;
}

void TRegistry::CloseKey() {
    FKey.reset();
    FPath.clear();
}

std::string TRegistry::CurrentPath() const {
    if (!FKey)
        return {};
    std::string out;
    for (const auto& name : FPath)
        out += "\\" + name;
    return out.empty() ? "\\" : out;
}

IRegistryKey& TRegistry::Current() {
    // Opens the root without creating it, so reads and writes before any OpenKey act on
    // HKEY_CURRENT_USER.
    if (!FKey) {
        FKey = FHive->OpenKey({}, false);
        if (!FKey)
            throw ERegistryError("Cannot open HKEY_CURRENT_USER");
        FPath.clear();
    }
    return *FKey;
}

TStringList TRegistry::GetKeyNames() {
    return Current().GetKeyNames();
}
TStringList TRegistry::GetValueNames() {
    return Current().GetValueNames();
}
bool TRegistry::ValueExists(const std::string& AName) {
    return Current().ValueExists(AName);
}
int32_t TRegistry::ReadInteger(const std::string& AName) {
    return Current().ReadInteger(AName);
}
std::string TRegistry::ReadString(const std::string& AName) {
    return Current().ReadString(AName);
}
void TRegistry::WriteInteger(const std::string& AName, int32_t AValue) {
    Current().WriteInteger(AName, AValue);
}
void TRegistry::WriteString(const std::string& AName, const std::string& AValue) {
    Current().WriteString(AName, AValue);
}

// ---------------------------------------------------------------------------------------------
// TRegistryUpdate

TRegistryUpdate::TRegistryUpdate(std::shared_ptr<IRegistryHive> AHive) : FHive(std::move(AHive)) {
    FHive->BeginUpdate();
}

TRegistryUpdate::~TRegistryUpdate() {
    if (FOpen)
        FHive->EndUpdate(false);
}

void TRegistryUpdate::Commit() {
    if (!FOpen)
        return;
    // Cleared before EndUpdate, which may throw, so the destructor does not end the same update a
    // second time.
    FOpen = false;
    FHive->EndUpdate(true);
}

} // namespace velto
