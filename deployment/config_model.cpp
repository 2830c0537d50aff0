/*
 * Holds the deployment model's shared state and lookups: global lists of remote folders, iOS
 * frameworks and dylibs, and the log hook. It also does text substitution over string lists and
 * linear searches of the deploy-file, platform and variable lists. The searches skip null items
 * and return a matching item or nullptr.
 */
#include "deployment/config_model.h"

#include "common/base_log.h"
#include "common/strings.h"

namespace velto {

TStringList GlobalDeployConfigRemoteDirList = {
    "StartUp\\Documents\\", ".\\assets\\internal\\", "library\\lib\\armeabi-v7a\\",
    "res\\",                "res\\values\\",         "res\\xml\\",
    "res\\layout\\",        "res\\drawable\\",       ".\\assets\\",
    ".\\",
};

TStringList GlobalIOSFrameworkList = {
    "UserNotifications", "CoreAudio",   "MediaToolbox", "Metal",
    "CoreTelephony",     "SystemConfiguration", "AdSupport", "AudioToolbox",
    "CoreMIDI",          "CoreBluetooth", "JavaScriptCore", "Photos",
    "ImageIO",           "CoreMotion",  "PushKit",      "SafariServices",
    "CoreData",          "Accounts",    "FileProvider", "IOSurface",
    "TouchJSON",         "AudioToolBox", "Social",      "LocalAuthentication",
    "WebKit",            "AuthenticationServices", "ContactsUI", "OpenAL",
    "VideoToolbox",      "ReplayKit",   "ModelIO",      "AVKit",
    "AddressBook",       "Contacts",    "QuickLook",    "PhotosUI",
};

TStringList GlobalIOSDylibList = {"libicucore.tbd", "libresolv.tbd"};

TDeployConfigLogEvent OnDeployConfigLog;

// Each message first goes to HandleException with no sender, then to OnDeployConfigLog with the
// given Sender when a handler is set.
void DoDeployConfigLog(TObject* Sender, const std::string& ALog) {
    HandleException(nullptr, ALog);
    if (OnDeployConfigLog)
        OnDeployConfigLog(Sender, ALog);
}

// Variables are applied to each line in list order, so a value holding a later variable's name is
// expanded too. With $(A) = "x$(B)" and $(B) = "y", the line "$(A)" becomes "xy". Null entries and
// empty names are skipped.
void ProcessConfigVariables(TStringList& AStringList,
                            const TConfigVariableList& AConfigVariableList) {
    for (std::string& line : AStringList)
        for (const TConfigVariable* variable : AConfigVariableList)
            if (variable && !variable->Name.empty() &&
                line.find(variable->Name) != std::string::npos)
                line = StringReplaceAll(line, variable->Name, variable->Value);
}

void ReplaceStringList(const std::string& AFrom, const std::string& ATo,
                       TStringList& AStringList) {
    for (std::string& line : AStringList)
        line = StringReplaceAll(line, AFrom, ATo);
}

// Compares platform names ASCII case-insensitively, whereas TDeployFile::FindPlatform compares
// them exactly.
TDeployFilePlatform* TDeployFilePlatformList::FindItemByPlatform(const std::string& APlatform) const {
    for (TDeployFilePlatform* item : *this)
        if (item && SameTextAscii(item->Platform_, APlatform))
            return item;
    return nullptr;
}

TDeployFilePlatform* TDeployFile::FindPlatform(const std::string& APlatform) const {
    for (TDeployFilePlatform* item : Platforms)
        if (item && item->Platform_ == APlatform)
            return item;
    return nullptr;
}

// A null platform still adds its comma: platforms A, null, B give "A,,B".
std::string TDeployFile::PlatformsCommaText() const {
    std::string text;
    for (int i = 0; i < Platforms.Count(); ++i) {
        if (i > 0)
            text += ',';
        if (const TDeployFilePlatform* item = Platforms.Items(i))
            text += item->Platform_;
    }
    return text;
}

TDeployFile* TDeployFileList::FindItemByLocalName(const std::string& ALocalName) const {
    for (TDeployFile* item : *this)
        if (item && SameTextAscii(item->LocalName, ALocalName))
            return item;
    return nullptr;
}

// The break leaves only the inner loop, so the scan goes on and the last matching deploy file
// wins. RemoteDir and RemoteName are joined as they are and compared exactly.
TDeployFile* TDeployFileList::FindItemByRemoteName(const std::string& ARemotePath,
                                                   const std::string& APlatform) const {
    TDeployFile* found = nullptr;
    for (TDeployFile* item : *this) {
        if (!item)
            continue;
        for (TDeployFilePlatform* platform : item->Platforms)
            if (platform && platform->Platform_ == APlatform &&
                platform->RemoteDir + platform->RemoteName == ARemotePath) {
                found = item;
                break;
            }
    }
    return found;
}

TConfigVariable* TConfigVariableList::FindItemByName(const std::string& AName) const {
    for (TConfigVariable* item : *this)
        if (item && item->Name == AName)
            return item;
    return nullptr;
}

// The preview list is created empty here, so it exists from construction on.
TDeployConfigList::TDeployConfigList()
    : TTypedList(ooOwned, true), FPreviewDeployFileList(std::make_unique<TDeployFileList>()) {}

TDeployConfigList::~TDeployConfigList() = default;

} // namespace velto
