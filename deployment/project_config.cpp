/*
 * Reads and writes a TProjectConfig as an INI file. LoadFromINI takes two values from the
 * empty-named root section, one rule per numbered "DeployConfigList N" section, string lists keyed
 * by plain indices, and variables stored as NameN, ValueN and DescN triples. SaveToINI writes the
 * same layout into a fresh file and renumbers every list from 0, so gaps that loading tolerates do
 * not survive a round trip. Both calls dereference the rule and variable lists the constructor
 * creates.
 */
#include "deployment/project_config.h"

#include "common/error.h"
#include "common/ini_file.h"
#include "common/platform/file_system.h"

namespace velto {

namespace {

// Section and key names of the configuration file.
constexpr const char* SectionDeployConfig = "DeployConfigList "; // + rule index
constexpr const char* SectionAndroidJar = "AndroidJar";
constexpr const char* SectionAndroidAar = "AndroidAar";
constexpr const char* SectionAndroidVariable = "AndroidVariable";
constexpr const char* SectionUsersPermissions = "AndroidUsersPermissions";
constexpr const char* SectionApplicationChildNodes = "AndroidApplicationChildNodes";
constexpr const char* SectionIOSPlistRootNodes = "IOSPlistRootNodes";

// How far the loader looks for indexed entries; gaps in the numbering are fine.
constexpr int MaxRuleIndex = 100;
constexpr int MaxJarIndex = 100;
constexpr int MaxVariableIndex = 100;
constexpr int MaxPermissionIndex = 400;
constexpr int MaxApplicationChildIndex = 300;
constexpr int MaxPlistIndex = 100;

// Keys are the list positions "0", "1" and on; an empty entry is written too, but ReadIndexed
// drops it on the next load.
void WriteIndexed(TIniFile& AIni, const char* ASection, const TStringList& AList) {
    for (size_t i = 0; i < AList.size(); ++i)
        AIni.WriteString(ASection, std::to_string(i), AList[i]);
}

// Probes every index from 0 to AMaxIndex inclusive and keeps the non-empty values in index order,
// so keys 0, 2 and 5 load as a three-entry list; keys past AMaxIndex are never read.
TStringList ReadIndexed(const TIniFile& AIni, const char* ASection, int AMaxIndex) {
    TStringList list;
    for (int i = 0; i <= AMaxIndex; ++i) {
        std::string value = AIni.ReadString(ASection, std::to_string(i), "");
        if (!value.empty())
            list.push_back(std::move(value));
    }
    return list;
}

} // namespace

// The owned lists are created here, so the loader and saver can clear and walk them without a null
// check.
TProjectConfig::TProjectConfig()
    : FCurrentDeployFileList(std::make_unique<TDeployFileList>()),
      FDeployConfigList(std::make_unique<TDeployConfigList>()),
      FAndroidVariableList(std::make_unique<TConfigVariableList>()) {}

TProjectConfig::~TProjectConfig() = default;

void TProjectConfig::LoadFromINI(const std::string& AINIFilePath) {
    if (!FileExists(AINIFilePath))
        throw EFileNotExist(AINIFilePath);
    // A damaged file raises before anything here changes.
    TIniFile ini(AINIFilePath);

    // Set only after the file parsed, so a failed load keeps the previous path.
    FConfigFilePath = AINIFilePath;
    FLastProjectFilePath = ini.ReadString("", "LastProjectFilePath", "");

    // Earlier rules are dropped first, so loading twice does not pile up entries.
    FDeployConfigList->Clear(true, true);
    for (int i = 0; i <= MaxRuleIndex; ++i) {
        const std::string section = SectionDeployConfig + std::to_string(i);
        // A rule exists wherever its section does, even with all three keys empty; sections 0 and
        // 3 give two rules in that order.
        if (!ini.SectionExists(section))
            continue;
        auto rule = std::make_unique<TDeployConfig>();
        rule->Platform_ = ini.ReadString(section, "Platform", "");
        rule->LocalDir = ini.ReadString(section, "LocalDir", "");
        rule->RemoteDir = ini.ReadString(section, "RemoteDir", "");
        FDeployConfigList->Add(std::move(rule));
    }

    FAndroidJarList = ReadIndexed(ini, SectionAndroidJar, MaxJarIndex);
    FAndroidAarList = ReadIndexed(ini, SectionAndroidAar, MaxJarIndex);

    FAndroidVariableList->Clear(true, true);
    for (int i = 0; i <= MaxVariableIndex; ++i) {
        const std::string index = std::to_string(i);
        // A variable is recognised by its NameN key alone: ValueN and DescN without a name are
        // ignored, while an empty value or description is kept.
        std::string name = ini.ReadString(SectionAndroidVariable, "Name" + index, "");
        if (name.empty())
            continue;
        auto variable = std::make_unique<TConfigVariable>();
        variable->Name = std::move(name);
        variable->Value = ini.ReadString(SectionAndroidVariable, "Value" + index, "");
        variable->Desc = ini.ReadString(SectionAndroidVariable, "Desc" + index, "");
        FAndroidVariableList->Add(std::move(variable));
    }

    FAndroidUsersPermissions = ReadIndexed(ini, SectionUsersPermissions, MaxPermissionIndex);
    FAndroidApplicationChildNodes =
        ReadIndexed(ini, SectionApplicationChildNodes, MaxApplicationChildIndex);
    FIOSPlistRootNodes = ReadIndexed(ini, SectionIOSPlistRootNodes, MaxPlistIndex);
    FIOSLinkerOptions = ini.ReadString("", "IOSLinkerOptions", "");
}

void TProjectConfig::SaveToINI(const std::string& AINIFilePath) const {
    // Built from nothing, so no entry of an earlier save survives; the old file is replaced
    // only once the new one is complete.
    TIniFile ini;
    // The path given here is the one UpdateFile later writes to.
    ini.LoadFromBytes("", AINIFilePath);

    ini.WriteString("", "LastProjectFilePath", FLastProjectFilePath);
    ini.WriteString("", "-", "");
    ini.WriteString("", "--", "");
    ini.WriteString("", "---", "");

    int index = 0;
    for (const TDeployConfig* rule : *FDeployConfigList) {
        // Sections are numbered by list position, not by the index a rule was loaded from, so
        // rules read from sections 0 and 3 are saved as 0 and 1; a null entry still gets a section
        // with empty values.
        const std::string section = SectionDeployConfig + std::to_string(index++);
        ini.WriteString(section, "Platform", rule ? rule->Platform_ : "");
        ini.WriteString(section, "LocalDir", rule ? rule->LocalDir : "");
        ini.WriteString(section, "RemoteDir", rule ? rule->RemoteDir : "");
    }
    WriteIndexed(ini, SectionAndroidJar, FAndroidJarList);
    WriteIndexed(ini, SectionAndroidAar, FAndroidAarList);
    index = 0;
    for (const TConfigVariable* variable : *FAndroidVariableList) {
        const std::string i = std::to_string(index++);
        // A null entry is written with an empty name, which LoadFromINI skips on the next load.
        ini.WriteString(SectionAndroidVariable, "Name" + i, variable ? variable->Name : "");
        ini.WriteString(SectionAndroidVariable, "Value" + i, variable ? variable->Value : "");
        ini.WriteString(SectionAndroidVariable, "Desc" + i, variable ? variable->Desc : "");
    }
    WriteIndexed(ini, SectionUsersPermissions, FAndroidUsersPermissions);
    WriteIndexed(ini, SectionApplicationChildNodes, FAndroidApplicationChildNodes);
    WriteIndexed(ini, SectionIOSPlistRootNodes, FIOSPlistRootNodes);
    ini.WriteString("", "IOSLinkerOptions", FIOSLinkerOptions);

    ini.UpdateFile();
}

} // namespace velto
