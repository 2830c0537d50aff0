// Jar references (JavaReference items of the project's first ItemGroup) and aars: unpacked once
// beside themselves, their classes.jar referenced, their res and jni folders deployed.

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "common/error.h"
#include "common/lang.h"
#include "common/platform/disk_interface.h"
#include "common/platform/file_system.h"
#include "common/platform/path.h"
#include "common/strings.h"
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

// Gives the aar's classes.jar its name after the aar (foo.aar.jar), so that jars of several aars
// never collide. An archive without classes.jar simply has no jar; any other failure raises.
void NameClassesJar(const std::filesystem::path& AUnpackDir, const std::string& AJarName) {
    const std::filesystem::path from = AUnpackDir / "classes.jar";
    IDiskInterface& disk = CurrentDisk();
    std::error_code ec;
    if (disk.InMemory(FromNativePath(from))) {
        if (!disk.FileExists(FromNativePath(from)))
            return;
    } else {
        const auto status = std::filesystem::symlink_status(from, ec);
        if (status.type() == std::filesystem::file_type::not_found)
            return;
    }
    if (!ec)
        ec = disk.RenameFile(FromNativePath(from),
                             FromNativePath(AUnpackDir / ToNativePath(AJarName)));
    if (ec)
        throw EFileError("Cannot rename " + QuotedStr(FromNativePath(from)) + " to " +
                         QuotedStr(AJarName) + ": " + ec.message());
}

// Unpacks the aar into its folder unless that folder is there. The jar is named inside the
// temporary folder, before the result moves into place, so an existing folder is always a
// finished one; a folder left with classes.jar by an older run is finished now.
void UnpackAar(const std::string& AAar, const std::string& AUnpackDir,
               const std::string& AJarName) {
    if (!DirectoryExists(AUnpackDir))
        ExtractZipArchive(AAar, AUnpackDir, {}, [&](const std::filesystem::path& ADir) {
            NameClassesJar(ADir, AJarName);
        });
    else if (!FileExists(AUnpackDir + AJarName))
        NameClassesJar(ToNativePath(AUnpackDir), AJarName);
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

    // A failed aar is reported and the others still go in; the run then ends false.
    bool allUnpacked = true;
    for (const std::string& line : AAndroidAarList) {
        const std::string entry = Trim(line);
        if (entry.empty())
            continue;
        // The aar is unpacked beside itself: an entry outside the project would write anywhere.
        if (!IsPlainRelativePath(entry)) {
            const std::string source =
                FConfigFilePath.empty() ? std::string() : QuotedStr(FConfigFilePath) + ": ";
            DoDeployConfigLog(nullptr,
                              GetLangString({source + "aar " + QuotedStr(entry) +
                                                 " 不是工程目录下的相对路径, 已拒绝",
                                             source + "aar " + QuotedStr(entry) +
                                                 " is not a path below the project's folder, "
                                                 "refused"}));
            allUnpacked = false;
            continue;
        }
        const std::string relativeDir = ChangeFileExt(entry, "_aar") + "\\";
        const std::string aar = ConvertRelativePathToAbsolutePath(projectDir, entry);
        const std::string unpackDir = ChangeFileExt(aar, "_aar") + "\\";
        const std::string jarName = ExtractFileName(entry) + ".jar";
        try {
            UnpackAar(aar, unpackDir, jarName);
            jars.push_back(relativeDir + jarName);
        } catch (const EFileNotExist&) {
            throw; // a missing input file raises everywhere in the engine
        } catch (const EVeltoError& e) {
            DoDeployConfigLog(
                nullptr,
                GetLangString({"aar解压失败 " + QuotedStr(aar) + ": " + e.what(),
                               "Cannot unpack the aar " + QuotedStr(aar) + ": " + e.what()}));
            allUnpacked = false;
        }
        if (DirectoryExists(unpackDir + "res"))
            addRule(relativeDir + "res\\", "res\\");
        if (DirectoryExists(unpackDir + "jni"))
            addRule(relativeDir + "jni\\", "library\\lib\\");
    }

    SaveAndroidJarListToProject(jars, AProjectFilePath);
    return rules.GeneratePreviewDeployFileList(AProjectFilePath) &&
           SaveDeployFileListToProject(rules.PreviewDeployFileList(), AProjectFilePath) &&
           allUnpacked;
}

} // namespace velto
