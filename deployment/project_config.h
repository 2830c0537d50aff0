#pragma once

#include <memory>
#include <string>

#include "common/external_tool.h"
#include "common/string_list.h"
#include "common/xml_document.h"
#include "deployment/config_model.h"

namespace velto {

// One SDK configuration: everything one vendor SDK needs inside a project, and the operations
// that write it into a project file and the templates beside it.
class TProjectConfig : public TObject {
public:
    TProjectConfig();
    ~TProjectConfig() override;
    std::string ClassName() const override { return "TProjectConfig"; }

    // The configuration's parts, as LoadFromINI reads them; FCurrentDeployFileList holds what
    // LoadDeployFileListFromProject last read from a project instead.
    std::string FLastProjectFilePath;
    // The file LoadFromINI last read this configuration from, empty for one made in memory; a
    // refused entry is reported with it, so the user knows which file to fix.
    std::string FConfigFilePath;
    std::unique_ptr<TDeployFileList> FCurrentDeployFileList;
    std::unique_ptr<TDeployConfigList> FDeployConfigList;
    TStringList FAndroidJarList;
    TStringList FAndroidAarList;
    std::unique_ptr<TConfigVariableList> FAndroidVariableList;
    TStringList FAndroidUsersPermissions;
    TStringList FAndroidApplicationChildNodes;
    TStringList FIOSPlistRootNodes;
    std::string FIOSLinkerOptions;
    // Whether ProcessAll registers the default iOS frameworks and libraries with the IDE's iOS
    // SDKs. A build machine without the IDE turns it off for a run; never stored.
    bool FRegisterIOSLibraries = true;

    // The operations below are defined one feature per source file, named on each group.

    // project_config.cpp: the configuration's INI file.
    // Replaces the stored parts by the file's content; a missing file raises EFileNotExist and
    // changes nothing.
    void LoadFromINI(const std::string& AINIFilePath);
    // Writes the stored parts to the file, replacing it whole (atomically: an earlier file stays
    // intact until the new one is complete).
    void SaveToINI(const std::string& AINIFilePath) const;

    // sdk_bundles.cpp: applies the whole configuration to the project; false at the first step
    // that fails.
    bool ProcessAll(const std::string& AProjectFilePath);

    // deploy_section.cpp: the Deployment section of a project file (the splice that writes it
    // is deploy_section_splice.h).
    bool SaveDeployFileListToProject(const TDeployFileList& ADeployFileList,
                                     const std::string& AProjectFilePath);
    bool LoadDeployFileListFromProject(const std::string& AProjectFilePath);

    // android_manifest.cpp (android_manifest.h): AndroidManifest.template.xml beside the project
    // file.
    void CheckAndroidManifestTemplateXmlFile(const std::string& AProjectFilePath);
    bool SaveAndroidUsersPermissionsToProject(const TStringList& AAndroidUsersPermissions,
                                              const TConfigVariableList& AConfigVariables,
                                              const std::string& AProjectFilePath);
    bool SaveAndroidApplicationChildNodesToProject(const TStringList& AAndroidApplicationChildNodes,
                                                   const TConfigVariableList& AConfigVariables,
                                                   const std::string& AProjectFilePath);

    // android_jars.cpp: jar references of the project's first ItemGroup, and aars unpacked beside
    // themselves.
    bool LoadAndroidJarListFromProject(TStringList& AAndroidJarList,
                                       const std::string& AProjectFilePath);
    bool SaveAndroidJarListToProject(const TStringList& AAndroidJarList,
                                     const std::string& AProjectFilePath);
    bool SaveAndroidAarListToProject(const TStringList& AAndroidAarList,
                                     const std::string& AProjectFilePath);

    // ios_plist.cpp: Info.plist and entitlement templates beside the project, linker options of
    // the iOS device configurations.
    void CheckInfoPlistTemplateiOSXmlFile(const std::string& AProjectFilePath);
    void CheckEntitlementTemplateiOSXmlFile(const std::string& AProjectFilePath);
    bool SaveIOSInfoPlistToProject(const std::string& AProjectFilePath,
                                   const TStringList& AInfoPlistRootNodes,
                                   const TConfigVariableList& AConfigVariables);
    bool SaveIOSLinkerOptionsToProject(const std::string& AProjectFilePath,
                                       const std::string& ALinkerOptions);

    // ide_registry.cpp: the JDK and Android SDK folders the IDE version is set up with; the
    // out-values are assigned only when the version's default Android SDK is found.
    bool GetAndroidSDKSetting(const std::string& ADelphiVersion, std::string& AJDKDir,
                              std::string& AAndroidSDKDir, std::string& AAndroidSDKPlatform,
                              std::string& AAndroidSDKBuildTools);

    // project_pictures.cpp (project_pictures.h): icon and launch-image properties of the Android
    // and iOS configurations.
    bool SaveProjectIconToProject(const std::string& AProjectFilePath);
    bool SaveProjectLaunchImageToProject(const std::string& AProjectFilePath);
    void SaveProjectPictureToProjectXMLNode(int AIconWidth, int AIconHeight,
                                            const std::string& ANodeName, TXMLNode AXMLNode,
                                            const std::string& AText);

    // r_jar.cpp (r_jar.h): R.java of one aar: aapt over the app's built resources with the aar's
    // manifest, trimmed to the resources the aar declares in its R.txt.
    bool GenerateR_Java(const std::string& AGenJarFileNameNoExt, const std::string& AJarGenRootDir,
                        const std::string& AProjectResPath,
                        const std::string& AAndroidManifestXmlFilePath, const std::string& AJDKDir,
                        const std::string& AAndroidSDKDir, const std::string& AAndroidSDKPlatform,
                        const std::string& AAndroidSDKBuildTools, std::string& AR_JAVA_FilePath,
                        const TGetCommandLineOutputEvent& AGetCommandLineOutputEvent);

    // r_java_trim.cpp: keeps in every nested class of an R.java only the fields the symbol list
    // (R.txt) declares.
    void RemoveNoUseResource(const std::string& RTextFileName, const std::string& RJavaFileName,
                             const std::string& NewRJavaFileName);
};

} // namespace velto
