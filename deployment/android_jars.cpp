// Jar references (JavaReference items of the project's first ItemGroup) and aars: unpacked once
// beside themselves, their classes.jar referenced, their res and jni folders deployed.

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "common/text_file.h"
#include "common/zip_archive.h"
#include "deployment/deploy_paths.h"
#include "deployment/project_config.h"

namespace velto {

namespace {

TXMLNode FirstItemGroup(const TXMLDocument& ADoc) {
    return ADoc.DocumentElement().child("ItemGroup");
}

bool IsJavaReference(TXMLNode ANode) {
    return ANode.type() == pugi::node_element && std::string_view(ANode.name()) == "JavaReference";
}

} // namespace

bool TProjectConfig::LoadAndroidJarListFromProject(TStringList& AAndroidJarList,
                                                   const std::string& AProjectFilePath) {
    AAndroidJarList.clear();
    TXMLDocument doc;
    doc.LoadFromFile(AProjectFilePath);
    for (TXMLNode child = FirstItemGroup(doc).first_child(); child; child = child.next_sibling())
        if (IsJavaReference(child))
            AAndroidJarList.push_back(XMLGetAttribute(child, "Include"));
    return true;
}

bool TProjectConfig::SaveAndroidJarListToProject(const TStringList& AAndroidJarList,
                                                 const std::string& AProjectFilePath) {
    if (AAndroidJarList.empty())
        return true;
    TXMLDocument doc;
    doc.LoadFromFile(AProjectFilePath);
    TXMLNode itemGroup = FirstItemGroup(doc);
    if (!itemGroup) {
        DoDeployConfigLog(nullptr, GetLangString({"工程文件中不存在ItemGroup节点",
                                                  "ItemGroup node is not exist in project file"}));
        return false;
    }
    // Jars are known by file name: the same jar under another folder is the same jar.
    std::unordered_set<std::string> referenced;
    for (TXMLNode child = itemGroup.first_child(); child; child = child.next_sibling())
        if (IsJavaReference(child))
            referenced.insert(AsciiLowerCase(ExtractFileName(XMLGetAttribute(child, "Include"))));

    bool changed = false;
    for (const std::string& entry : AAndroidJarList) {
        if (Trim(entry).empty())
            continue;
        if (referenced.count(AsciiLowerCase(ExtractFileName(entry)))) {
            DoDeployConfigLog(nullptr, GetLangString({"工程文件中已经添加过该Jar" + entry,
                                                      "This Jar is already exist:" + entry}));
            continue;
        }
        TXMLNode reference = XMLAddChild(itemGroup, "JavaReference");
        XMLSetAttribute(reference, "Include", entry);
        XMLAddChild(reference, "Disabled");
        changed = true;
    }
    if (changed)
        doc.SaveToFile(AProjectFilePath);
    return true;
}

bool TProjectConfig::SaveAndroidAarListToProject(const TStringList& AAndroidAarList,
                                                 const std::string& AProjectFilePath) {
    if (AAndroidAarList.empty())
        return true;
    const std::string projectDir = ExtractFilePath(AProjectFilePath);
    TStringList jars;
    TDeployConfigList rules;
    auto addRule = [&](const std::string& ALocalDir, const char* ARemoteDir) {
        auto rule = std::make_unique<TDeployConfig>();
        rule->Platform_ = "Android";
        rule->LocalDir = ALocalDir;
        rule->RemoteDir = ARemoteDir;
        rules.Add(std::move(rule));
    };

    for (const std::string& line : AAndroidAarList) {
        const std::string entry = Trim(line);
        if (entry.empty())
            continue;
        const std::string relativeDir = ChangeFileExt(entry, "_aar") + "\\";
        const std::string aar = ConvertRelativePathToAbsolutePath(projectDir, entry);
        const std::string unpackDir = ChangeFileExt(aar, "_aar") + "\\";
        const std::string jarName = ExtractFileName(entry) + ".jar";
        jars.push_back(relativeDir + jarName);

        if (!DirectoryExists(unpackDir)) {
            ExtractZipArchive(aar, unpackDir);
            // An archive without classes.jar simply has no jar to reference.
            std::error_code ec;
            std::filesystem::rename(ToNativePath(unpackDir + "classes.jar"),
                                    ToNativePath(unpackDir + jarName), ec);
        }
        if (DirectoryExists(unpackDir + "res"))
            addRule(relativeDir + "res\\", "res\\");
        if (DirectoryExists(unpackDir + "jni"))
            addRule(relativeDir + "jni\\", "library\\lib\\");
    }

    SaveAndroidJarListToProject(jars, AProjectFilePath);
    return rules.GeneratePreviewDeployFileList(AProjectFilePath) &&
           SaveDeployFileListToProject(rules.PreviewDeployFileList(), AProjectFilePath);
}

} // namespace velto
