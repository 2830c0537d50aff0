#pragma once

#include <functional>
#include <string>

#include "common/string_list.h"

namespace velto {

class TProjectConfig;

// The enabled-SDK list of a project: the project's path with the extension ".VeltoSDKConfig".
std::string EnabledSDKsFilePath(const std::string& AProjectFilePath);

// Writes the list of SDK bundle folders (relative to the project's folder) the project uses.
void SaveEnabledSDKS(const std::string& AProjectFilePath, const TStringList& ASDKs);

// Reads the "enabled_sdks" of a list file; a file that is not JSON or has no such list of
// texts raises an error naming the file.
TStringList LoadEnabledSDKS(const std::string& ASDKConfigFilePath);

// Applies every listed bundle's DeployConfig.ini to the project, in list order. A missing list
// or bundle folder raises; a bundle whose run fails is named in a message box and ends the batch
// (the result is then false). APrepare, when set, sees each bundle's configuration after it is
// read and before it is applied (run-only settings of the console program).
bool ProcessEnabledSDKS(const std::string& AProjectFilePath, const std::string& ASDKConfigFilePath,
                        const std::function<void(TProjectConfig&)>& APrepare = {});

} // namespace velto
