// Applying a whole configuration to a project, and the SDK bundles a project lists.

#include "deployment/sdk_bundles.h"

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/platform/path.h"
#include "common/platform/registry.h"
#include "common/text_file.h"
#include "deployment/deploy_paths.h"
#include "deployment/ide_registry.h"
#include "deployment/project_config.h"

namespace velto {

// Unlike the window's Process Config, which runs the tab commands on what the tabs show and goes
// on after a failing step, this applies a stored configuration with no one watching: it stops at
// the first failing step, and it also applies the aars and (unless a run turns it off) registers
// the iOS libraries with the IDE.
bool TProjectConfig::ProcessAll(const std::string& AProjectFilePath) {
    if (!FDeployConfigList->GeneratePreviewDeployFileList(AProjectFilePath) ||
        !SaveDeployFileListToProject(FDeployConfigList->PreviewDeployFileList(), AProjectFilePath) ||
        !SaveAndroidApplicationChildNodesToProject(FAndroidApplicationChildNodes,
                                                   *FAndroidVariableList, AProjectFilePath) ||
        !SaveAndroidUsersPermissionsToProject(FAndroidUsersPermissions, *FAndroidVariableList,
                                              AProjectFilePath) ||
        !SaveAndroidJarListToProject(FAndroidJarList, AProjectFilePath) ||
        !SaveAndroidAarListToProject(FAndroidAarList, AProjectFilePath) ||
        !SaveIOSLinkerOptionsToProject(AProjectFilePath, FIOSLinkerOptions) ||
        !SaveIOSInfoPlistToProject(AProjectFilePath, FIOSPlistRootNodes, *FAndroidVariableList))
        return false;
    if (!FRegisterIOSLibraries)
        return true;
    // The registration of every default framework and library with every iOS SDK is one
    // update of the registry: one rewrite of the store, or nothing when all is there already.
    // Its outcome does not decide the result, but a store that cannot be written is told to
    // the user once, not just logged per SDK.
    TRegistryUpdate update(CurrentUserRegistry());
    for (const std::string& framework : GlobalIOSFrameworkList)
        AddLibraryToAllIOSSDK(2, framework, "$(SDKROOT)/System/Library/Frameworks", "0");
    for (const std::string& library : GlobalIOSDylibList)
        AddLibraryToAllIOSSDK(1, library, "$(SDKROOT)/usr/lib", "0");
    try {
        update.Commit();
    } catch (const ERegistryError& e) {
        DoDeployConfigLog(nullptr, e.what());
        ShowMessageBox(e.what());
    }
    return true;
}

std::string EnabledSDKsFilePath(const std::string& AProjectFilePath) {
    return ChangeFileExt(AProjectFilePath, ".VeltoSDKConfig");
}

void SaveEnabledSDKS(const std::string& AProjectFilePath, const TStringList& ASDKs) {
    nlohmann::ordered_json list;
    list["version"] = "1.0.0";
    list["enabled_sdks"] = nlohmann::ordered_json::array();
    for (const std::string& sdk : ASDKs)
        list["enabled_sdks"].push_back(sdk);
    SaveStringToFile(list.dump(4), EnabledSDKsFilePath(AProjectFilePath), TTextEncoding::UTF8);
}

TStringList LoadEnabledSDKS(const std::string& ASDKConfigFilePath) {
    if (!FileExists(ASDKConfigFilePath))
        throw EFileNotExist(ASDKConfigFilePath);
    const std::string quoted = QuotedStr(ASDKConfigFilePath);
    nlohmann::json list;
    try {
        list = nlohmann::json::parse(GetStringFromFile(ASDKConfigFilePath, TTextEncoding::UTF8));
    } catch (const nlohmann::json::exception& e) {
        throw EVeltoError("EJSONError", quoted + " is not a valid enabled-SDK list: " + e.what());
    }
    if (!list.is_object() || !list.contains("enabled_sdks") || !list["enabled_sdks"].is_array())
        throw EVeltoError("EJSONError", quoted + " has no \"enabled_sdks\" list");
    TStringList sdks;
    for (const auto& entry : list["enabled_sdks"]) {
        if (!entry.is_string())
            throw EVeltoError("EJSONError",
                              quoted + ": an entry of \"enabled_sdks\" is not a text: " + entry.dump());
        sdks.push_back(entry.get<std::string>());
    }
    return sdks;
}

bool ProcessEnabledSDKS(const std::string& AProjectFilePath, const std::string& ASDKConfigFilePath,
                        const std::function<void(TProjectConfig&)>& APrepare) {
    const TStringList sdks = LoadEnabledSDKS(ASDKConfigFilePath);
    for (const std::string& sdk : sdks) {
        if (!IsPlainRelativePath(sdk))
            throw EVeltoError(QuotedStr(ASDKConfigFilePath) + ": " + QuotedStr(sdk) +
                              " is not a folder below the project's folder");
        const std::string folder = ExtractFilePath(AProjectFilePath) + sdk;
        if (!DirectoryExists(folder))
            throw EVeltoError(QuotedStr(folder) + "不存在,请拷贝该SDK目录到工程目录下");
        TProjectConfig config;
        config.LoadFromINI(IncludeTrailingPathDelimiter(folder) + "DeployConfig.ini");
        if (APrepare)
            APrepare(config);
        if (!config.ProcessAll(AProjectFilePath)) {
            ShowMessageBox(sdk + "布署失败");
            return false;
        }
    }
    return true;
}

} // namespace velto
