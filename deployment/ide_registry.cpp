#include "deployment/ide_registry.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "common/platform/registry.h"
#include "common/strings.h"
#include "deployment/config_model.h"
#include "deployment/project_config.h"

namespace velto {

namespace {

const std::string BDSKey = "\\Software\\Embarcadero\\BDS\\";

std::string PlatformSDKsKey(const std::string& ADelphiVersion) {
    return BDSKey + ADelphiVersion + "\\PlatformSDKs\\";
}

// The subkey names of a key, which is created when missing.
TStringList SubkeysOfCreatedKey(const std::string& AKey) {
    TRegistry reg;
    TStringList names;
    if (reg.OpenKey(AKey, true))
        names = reg.GetKeyNames();
    reg.CloseKey();
    return names;
}

// Whether the entry numbered ANumber (the text after "Mask") is one the IDE sees whole: a
// number below PathCount with its Path written. A run killed halfway leaves the entry it was
// writing beyond the count, or without its Path; such an entry is written again. A name that
// is not "Mask" and a plain number names no entry of the IDE's and counts as it is.
bool IsCompleteEntry(TRegistry& AReg, const std::string& ANumber, int32_t ACount) {
    if (ANumber.empty() || ANumber.size() > 10 || (ANumber.size() > 1 && ANumber[0] == '0') ||
        !std::all_of(ANumber.begin(), ANumber.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return std::stoll(ANumber) < ACount && AReg.ValueExists("Path" + ANumber);
}

// Everything but the last character ("" stays "").
std::string DropLastChar(std::string AText) {
    if (!AText.empty())
        AText.pop_back();
    return AText;
}

} // namespace

TStringList GetInstalledDelphiVersions() {
    return SubkeysOfCreatedKey(BDSKey);
}

std::string GetInstalledDelphiVersionsCommaText() {
    return StringListCommaText(GetInstalledDelphiVersions());
}

TStringList GetInstalledPlatforms(const std::string& ADelphiVersion) {
    return SubkeysOfCreatedKey(PlatformSDKsKey(ADelphiVersion));
}

void AddLibraryToIOSSDK(const std::string& ADelphiVersion, const std::string& AIOS_SDK,
                        int APathType, const std::string& APathName, const std::string& APathDir,
                        const std::string& AIncludeSubDir) {
    const std::string key = PlatformSDKsKey(ADelphiVersion) + AIOS_SDK + "\\";
    TRegistry reg;
    // The entry's values and the new count reach the store together or not at all.
    TRegistryUpdate update(reg.Hive());
    if (!reg.OpenKey(key, false)) {
        DoDeployConfigLog(nullptr, "AddLibraryToIOSSDK Open key \"" + key + "\" fail!");
        return;
    }
    if (!reg.ValueExists("PathCount")) {
        DoDeployConfigLog(nullptr, "AddLibraryToIOSSDK PathCount is not exist!");
        return;
    }
    try {
        const int32_t count = reg.ReadInteger("PathCount");
        const std::string n = std::to_string(count);
        // Any value named Mask... counts, whatever follows; names compare case-sensitively.
        // A numbered entry counts only when the IDE sees it whole (see IsCompleteEntry).
        for (const auto& name : reg.GetValueNames())
            if (name.starts_with("Mask") && reg.ReadString(name) == APathName &&
                IsCompleteEntry(reg, name.substr(4), count))
                return;
        // PathCount last: where the store cannot take all values at once (the Windows
        // registry), an entry interrupted halfway lies beyond the count and is redone.
        reg.WriteInteger("Type" + n, APathType);
        reg.WriteString("Mask" + n, APathName);
        reg.WriteString("Path" + n, APathDir);
        reg.WriteString("IncludeSubDir" + n, AIncludeSubDir);
        // A 32-bit count wraps as the registry's integer does.
        reg.WriteInteger("PathCount", static_cast<int32_t>(static_cast<uint32_t>(count) + 1u));
        update.Commit();
    } catch (const std::exception& e) {
        DoDeployConfigLog(nullptr, std::string("AddLibraryToIOSSDK Error:") + e.what());
    }
    reg.CloseKey();
}

void AddLibraryToAllIOSSDK(int APathType, const std::string& APathName, const std::string& APathDir,
                           const std::string& AIncludeSubDir) {
    for (const auto& version : GetInstalledDelphiVersions())
        for (const auto& sdk : GetInstalledPlatforms(version))
            if (sdk.starts_with("iPhoneOS")) // simulator SDKs stay as they are
                AddLibraryToIOSSDK(version, sdk, APathType, APathName, APathDir, AIncludeSubDir);
}

bool TProjectConfig::GetAndroidSDKSetting(const std::string& ADelphiVersion, std::string& AJDKDir,
                                          std::string& AAndroidSDKDir,
                                          std::string& AAndroidSDKPlatform,
                                          std::string& AAndroidSDKBuildTools) {
    const std::string key = PlatformSDKsKey(ADelphiVersion);
    TRegistry reg;
    if (!reg.OpenKey(key, false)) {
        DoDeployConfigLog(nullptr, "GetAndroidSDKSetting Open key \"" + key + "\" fail!");
        return false;
    }
    const std::string name = reg.ReadString("Default_Android");
    if (name.empty() || !reg.OpenKey(key + name, false))
        return false;

    // ...\jdk\bin\keytool.exe -> ...\jdk
    AJDKDir = DropLastChar(ExtractFilePath(reg.ReadString("JDKKeyToolPath")));
    AJDKDir = DropLastChar(ExtractFilePath(AJDKDir));
    AAndroidSDKDir = reg.ReadString("SystemRoot");
    AAndroidSDKPlatform = reg.ReadString("SDKApiLevelPath");
    AAndroidSDKBuildTools = ExtractFilePath(reg.ReadString("SDKAaptPath"));
    reg.CloseKey();

    for (const std::string* dir :
         {&AJDKDir, &AAndroidSDKDir, &AAndroidSDKPlatform, &AAndroidSDKBuildTools})
        if (DirectoryExists(*dir))
            return true;
    return false;
}

} // namespace velto
