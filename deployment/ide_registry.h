#pragma once

#include <string>

#include "common/string_list.h"

namespace velto {

// The per-user registry settings of the installed RAD Studio IDE versions (HKEY_CURRENT_USER).
// Every call opens its own registry accessor and closes it before it returns.

// The installed IDE versions ("21.0", ...): the subkeys of \Software\Embarcadero\BDS\, which
// is created when missing. Empty when it can be neither opened nor created.
TStringList GetInstalledDelphiVersions();
// The same as the comma text of a string list.
std::string GetInstalledDelphiVersionsCommaText();
// The platform SDKs set up for one IDE version; its PlatformSDKs key is created when missing.
TStringList GetInstalledPlatforms(const std::string& ADelphiVersion);

// Adds a remote path entry (APathType 1: library, 2: framework) to an iOS SDK of an IDE
// version, unless an entry of that name is there already. The IDE's SDK manager takes it into
// its local copy of the SDK once the user refreshes that SDK's file cache. Failures go to the
// message channel only.
void AddLibraryToIOSSDK(const std::string& ADelphiVersion, const std::string& AIOS_SDK,
                        int APathType, const std::string& APathName, const std::string& APathDir,
                        const std::string& AIncludeSubDir);
// The same for every iOS device SDK ("iPhoneOS...") of every installed IDE version.
void AddLibraryToAllIOSSDK(int APathType, const std::string& APathName, const std::string& APathDir,
                           const std::string& AIncludeSubDir);

} // namespace velto
