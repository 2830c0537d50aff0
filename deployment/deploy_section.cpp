// Deploy rules expanded into Deployment entries, and those entries written into and read from
// a project file's Deployment section.

#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "common/error.h"
#include "common/lang.h"
#include "common/platform/disk_interface.h"
#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/platform/path.h"
#include "common/strings.h"
#include "common/xml_helpers.h"
#include "deployment/deploy_paths.h"
#include "deployment/deploy_section_splice.h"
#include "deployment/project_config.h"

namespace velto {

namespace {

// Resource files of an SDK get the SDK's name, so that two SDKs' strings.xml do not collide in
// the app's res folder: sdk\pay\res\values\strings.xml becomes strings_pay.xml.
std::string SdkNameOfResourceDir(const std::string& ALocalDir) {
    // Splits on either separator and keeps empty parts, so the index checks below count an empty
    // leading part as well.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= ALocalDir.size(); ++i)
        if (i == ALocalDir.size() || ALocalDir[i] == '\\' || ALocalDir[i] == '/') {
            parts.push_back(ALocalDir.substr(start, i - start));
            start = i + 1;
        }
    // The first "res" part, in any letter case, decides. The part before it is the SDK name, with
    // '.' and '-' turned into '_', so "sdk\pay-v2\res\" gives "pay_v2". A "res" at index 0 or 1
    // gives no name.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!SameTextAscii(parts[i], "res"))
            continue;
        if (i < 2)
            return {};
        std::string name = parts[i - 1];
        for (char& c : name)
            if (c == '.' || c == '-')
                c = '_';
        return name;
    }
    return {};
}

void AddSdkSuffixToResourceFiles(TDeployConfig& ARule, const std::string& AProjectDir) {
    const std::string sdk = SdkNameOfResourceDir(ARule.LocalDir);
    if (sdk.empty())
        return;
    const std::string sdkLower = AsciiLowerCase(sdk);
    for (std::string& local : ARule.LocalFiles) {
        const std::string name = ExtractFileName(local);
        const size_t dot = name.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
        const std::string stem = name.substr(0, name.size() - ext.size());
        // A file is renamed only if its extension is exactly ".xml" and its stem does not already
        // contain the SDK name in any letter case. So ".XML" files are skipped, and a second run
        // leaves already renamed files alone.
        if (AsciiLowerCase(stem).find(sdkLower) != std::string::npos || ext != ".xml")
            continue;
        bool prefixed = false;
        // The prefix match is case-sensitive and needs only the start, so "values-v21.xml"
        // qualifies and becomes "values-v21_pay.xml" for SDK "pay".
        for (const char* prefix : {"values", "colors", "strings", "styles"})
            if (stem.rfind(prefix, 0) == 0)
                prefixed = true;
        if (!prefixed)
            continue;
        const std::string newName = stem + "_" + sdk + ext;
        const std::string absolute = ConvertRelativePathToAbsolutePath(AProjectDir, local);
        const std::string target = ExtractFilePath(absolute) + newName;
        // A move that cannot be done is left undone; never replace a file already there.
        if (!FileExists(target))
            (void)CurrentDisk().RenameFile(absolute, target);
        // LocalFiles changes even when the move was not done, while RemoteFiles keeps the original
        // name at the same index.
        local = ExtractFilePath(local) + newName;
    }
}

// The path for a message: native separators, and every byte that is not part of a valid UTF-8
// character shown as \xHH, so the user can find the file and the message stays valid text.
std::string ShownWithBadBytesEscaped(const std::string& APath) {
    const std::string text = FromNativePath(ToNativePath(APath));
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone picks how many bytes to test. A stray continuation byte (0x80 to
        // 0xBF) gets length 2 and then fails validation.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length <= text.size() && IsValidUtf8(std::string_view(text).substr(i, length))) {
            out.append(text, i, length);
            i += length;
        } else {
            static const char Hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += Hex[lead >> 4];
            out += Hex[lead & 0xF];
            ++i;
        }
    }
    return out;
}

} // namespace

void TDeployConfig::LoadFileList(const std::string& AProjectDir) {
    // Both lists are cleared first, so they stay empty when the path is missing or the probe
    // throws.
    LocalFiles.clear();
    RemoteFiles.clear();
    const std::string absolute = ConvertRelativePathToAbsolutePath(AProjectDir, LocalDir);
    // A path that is there but cannot be looked at (permission, I/O error, link loop) is not a
    // missing one: saying "not exist" would send the user looking in the wrong place.
    std::error_code ec;
    // The status probe is skipped for an in-memory disk: ec stays clear, and FileExists and
    // DirectoryExists alone decide.
    if (!CurrentDisk().InMemory(absolute))
        (void)std::filesystem::status(ToNativePath(absolute), ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        throw EFileError("Cannot resolve " + QuotedStr(FromNativePath(ToNativePath(absolute))) +
                         ": " + ec.message());
    if (FileExists(absolute)) {
        // A single file keeps LocalDir exactly as written, and its remote path is RemoteDir plus
        // the file name.
        LocalFiles.push_back(LocalDir);
        RemoteFiles.push_back(RemoteDir + ExtractFileName(LocalDir));
    } else if (DirectoryExists(absolute)) {
        TStringList files;
        DoGetFileList(absolute, files);
        std::string refused;
        for (const std::string& file : files) {
            // Each listed absolute path is made relative to the project folder again; a path on
            // another drive or share stays absolute.
            std::string local = ConvertAbsolutePathToRelativePath(AProjectDir, file);
            // A folder written without its trailing backslash must not double the separator.
            std::string below = file.substr(absolute.size());
            // For absolute "C:\p\sdk" and file "C:\p\sdk\res\a.xml", the cut yields "\res\a.xml"
            // and this erase leaves "res\a.xml".
            if (!below.empty() && IsPathDelimiter(below.front()))
                below.erase(0, 1);
            std::string remote = RemoteDir + below;
            // The project file is UTF-8: a name in another encoding could only be written as some
            // other name, which no later run would find again, so each run would add it anew.
            if (!IsValidUtf8(local) || !IsValidUtf8(remote)) {
                refused += "\n" + ShownWithBadBytesEscaped(file);
                continue;
            }
            LocalFiles.push_back(std::move(local));
            RemoteFiles.push_back(std::move(remote));
        }
        // All refused names go into one message after the loop, one per line, instead of one box
        // per file.
        if (!refused.empty())
            ShowMessageBox(GetLangString({"文件名不是UTF-8编码, 无法布署, 已跳过:",
                                          "File names that are not UTF-8 cannot be deployed, "
                                          "skipped:"}) +
                           refused);
    } else {
        ShowMessageBox(GetLangString({"布署文件不存在:", "File is not exist:"}) + absolute);
    }
}

bool TDeployConfigList::GeneratePreviewDeployFileList(const std::string& AProjectPath) {
    // The preview is rebuilt from nothing on each call, and each rule's file lists are reloaded
    // from disk.
    FPreviewDeployFileList->Clear(true, true);
    const std::string projectDir = ExtractFilePath(AProjectPath);
    for (TDeployConfig* rule : *this) {
        if (!rule)
            continue;
        rule->LoadFileList(projectDir);
        // Only a RemoteDir spelled exactly "res\" triggers renaming, with case and separator
        // significant. It runs after LoadFileList so that it acts on the freshly listed files.
        if (rule->RemoteDir == "res\\")
            AddSdkSuffixToResourceFiles(*rule, projectDir);
        for (size_t i = 0; i < rule->LocalFiles.size(); ++i) {
            auto file = std::make_unique<TDeployFile>();
            file->LocalName = rule->LocalFiles[i];
            file->Class_ = "File";
            const std::string& remote = rule->RemoteFiles[i];
            // The remote path splits after its last '\', so "res\values\a.xml" gives RemoteDir
            // "res\values\" and RemoteName "a.xml". Without a '\', the whole path is the name; a
            // '/' is not a split point.
            const size_t cut = remote.rfind('\\') == std::string::npos ? 0 : remote.rfind('\\') + 1;
            auto addPlatform = [&](const std::string& APlatform, const char* AEnabled) {
                auto platform = std::make_unique<TDeployFilePlatform>();
                platform->Platform_ = APlatform;
                platform->RemoteDir = remote.substr(0, cut);
                platform->RemoteName = remote.substr(cut);
                platform->Overwrite = "False";
                platform->Enabled = AEnabled;
                file->Platforms.Add(std::move(platform));
            };
            // The rule's own platform gets an empty Enabled, so a save leaves any existing Enabled
            // element untouched. An "Android" rule also gets an Android64 entry with Enabled
            // "true" at the same remote location.
            addPlatform(rule->Platform_, "");
            if (rule->Platform_ == "Android")
                addPlatform("Android64", "true");
            FPreviewDeployFileList->Add(std::move(file));
        }
    }
    return true;
}

TDeploySectionProblem FindDeploySection(const TXMLDocument& ADoc, TXMLNode& ADeployment) {
    // The levels are checked in order and the first missing one is reported. ADeployment is
    // already set when the Version check fails.
    TXMLNode extensions = ADoc.DocumentElement().child("ProjectExtensions");
    if (!extensions)
        return TDeploySectionProblem::NoProjectExtensions;
    TXMLNode borland = extensions.child("BorlandProject");
    if (!borland)
        return TDeploySectionProblem::NoBorlandProject;
    ADeployment = borland.child("Deployment");
    if (!ADeployment)
        return TDeploySectionProblem::NoDeployment;
    if (XMLGetAttribute(ADeployment, "Version") != "3")
        return TDeploySectionProblem::Version;
    return TDeploySectionProblem::None;
}

namespace {

// Writes entries into an open Deployment element. Existing entries are found through an index
// built once, so a section with thousands of entries is not scanned per entry.
class TDeploymentWriter {
public:
    explicit TDeploymentWriter(TXMLNode ADeployment) : FDeployment(ADeployment) {
        for (TXMLNode child = ADeployment.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element || std::string_view(child.name()) != "DeployFile")
                continue;
            // try_emplace keeps the first element for each LocalName, so a later duplicate in the
            // section is never updated. Lookups are case-sensitive.
            FByLocalName.try_emplace(XMLGetAttribute(child, "LocalName"), child);
            // This ends as the last DeployFile element in document order; elements with other
            // names are skipped.
            FLastExisting = child;
        }
    }

    bool Modified = false;

    // An existing entry has each platform merged in, and the platform helpers raise Modified only
    // on a real change. A new entry always counts as a change.
    void SaveDeployFileToXMLNode(const TDeployFile& ADeployFile) {
        if (TXMLNode node = FindDeployFileXMLNode(ADeployFile.LocalName)) {
            for (const TDeployFilePlatform* platform : ADeployFile.Platforms)
                if (platform)
                    AddDeployFilePlatformToXMLNode(*platform, node);
        } else {
            AddDeployFileToXMLNode(ADeployFile);
            Modified = true;
        }
    }

private:
    TXMLNode FindDeployFileXMLNode(const std::string& ALocalName) const {
        auto it = FByLocalName.find(ALocalName);
        return it == FByLocalName.end() ? TXMLNode() : it->second;
    }

    // A linear search of one entry's Platform children by exact Name.
    static TXMLNode FindDeployFilePlatformXMLNode(TXMLNode ADeployFile, const std::string& AName) {
        for (TXMLNode p = ADeployFile.child("Platform"); p; p = p.next_sibling("Platform"))
            if (XMLGetAttribute(p, "Name") == AName)
                return p;
        return {};
    }

    // New entries go just before the last entry that was there before, so that they stand in
    // list order; a section without entries gets them at its end.
    void AddDeployFileToXMLNode(const TDeployFile& ADeployFile) {
        // FLastExisting never moves, so each new entry lands just before it in the order added:
        // existing A, B plus new X, Y gives A, X, Y, B.
        TXMLNode node = FLastExisting ? XMLInsertChildBefore("DeployFile", FLastExisting)
                                      : XMLAddChild(FDeployment, "DeployFile");
        XMLSetAttribute(node, "LocalName", ADeployFile.LocalName);
        XMLSetAttribute(node, "Class", ADeployFile.Class_);
        // The new node is indexed, so a later item with the same LocalName in the same list merges
        // into it instead of adding a second element.
        FByLocalName.try_emplace(ADeployFile.LocalName, node);
        for (const TDeployFilePlatform* platform : ADeployFile.Platforms)
            if (platform)
                AddDeployFilePlatformToXMLNode(*platform, node);
    }

    void AddDeployFilePlatformToXMLNode(const TDeployFilePlatform& APlatform, TXMLNode ADeployFile) {
        TXMLNode platform = FindDeployFilePlatformXMLNode(ADeployFile, APlatform.Platform_);
        if (!platform) {
            platform = XMLAddChild(ADeployFile, "Platform");
            Modified = true;
        }
        // For an element that was found by Name this check passes; it matters for a freshly added
        // element, which has no Name yet.
        if (!XMLHasAttribute(platform, "Name") ||
            XMLGetAttribute(platform, "Name") != APlatform.Platform_) {
            XMLSetAttribute(platform, "Name", APlatform.Platform_);
            Modified = true;
        }
        SetChildText(platform, "RemoteDir", APlatform.RemoteDir);
        SetChildText(platform, "RemoteName", APlatform.RemoteName);
        SetChildText(platform, "Overwrite", APlatform.Overwrite);
        if (!APlatform.Enabled.empty())
            SetChildText(platform, "Enabled", APlatform.Enabled);
    }

    void SetChildText(TXMLNode AParent, const char* AName, const std::string& AValue) {
        TXMLNode child = AParent.child(AName);
        if (!child) {
            child = XMLAddChild(AParent, AName);
            Modified = true;
        }
        // The value is compared before writing, so an unchanged save leaves Modified false and the
        // caller writes nothing.
        if (XMLGetText(child) != AValue) {
            XMLSetText(child, AValue);
            Modified = true;
        }
    }

    TXMLNode FDeployment;
    TXMLNode FLastExisting;
    std::unordered_map<std::string, TXMLNode> FByLocalName;
};

} // namespace

namespace {

// The message for a section that cannot be used: writing shows it in a message box, reading
// sends it to the channel, with slightly different words.
std::string SectionProblemText(TDeploySectionProblem AProblem, bool AWriting) {
    // For None the text is empty.
    switch (AProblem) {
    case TDeploySectionProblem::NoProjectExtensions:
        return GetLangString({"不存在ProjectExtensions节点", "ProjectExtensions node is not exist"});
    case TDeploySectionProblem::NoBorlandProject:
        return AWriting ? GetLangString({"此工程文件不存在BorlandProject节点", "BorlandProject node is not exist"})
                        : GetLangString({"不存在BorlandProject节点", "BorlandProject node is not exist"});
    case TDeploySectionProblem::NoDeployment:
        return AWriting ? GetLangString({"此工程文件不存在Deployment节点", "Deployment node is not exist"})
                        : GetLangString({"不存在Deployment节点", "Deployment node is not exist"});
    case TDeploySectionProblem::Version:
        return AWriting ? GetLangString({"不支持此工程文件的Deployment版本",
                                         "Can not support this deployment version"})
                        : GetLangString({"不支持此Deployment版本", "Not support this deployment version"});
    case TDeploySectionProblem::None:
        break;
    }
    return {};
}

} // namespace

namespace {
TDeploySpliceObserver SpliceObserver;
} // namespace

TDeploySpliceObserver SetDeploySpliceObserverForTesting(TDeploySpliceObserver AObserver) {
    // The previous observer is returned so that a test can put it back.
    return std::exchange(SpliceObserver, std::move(AObserver));
}

TDeploySectionEdit EditDeploySectionInDocument(TXMLDocument& ADoc,
                                               const TDeployFileList& ADeployFileList) {
    TDeploySectionEdit edit;
    TXMLNode deployment;
    edit.Problem = FindDeploySection(ADoc, deployment);
    // On a problem the document is not touched, and only Problem is filled in.
    if (edit.Problem != TDeploySectionProblem::None)
        return edit;
    TDeploymentWriter writer(deployment);
    for (const TDeployFile* file : ADeployFileList)
        if (file)
            writer.SaveDeployFileToXMLNode(*file);
    edit.Modified = writer.Modified;
    // Bytes are serialized only when something changed, so a caller must check Modified before
    // using them.
    if (edit.Modified)
        edit.Bytes = ADoc.SaveToBytes();
    return edit;
}

bool TProjectConfig::SaveDeployFileListToProject(const TDeployFileList& ADeployFileList,
                                                 const std::string& AProjectFilePath) {
    // The common file is spliced; the rest goes through the whole document, read again.
    TXMLDocument scanned;
    // Scan mode is enough for the splice attempt. An empty result sends the save through the fully
    // loaded document instead.
    scanned.LoadFromFile(AProjectFilePath, TXMLDocument::TLoadMode::Scan);
    // The spliced file is written from its pieces, unless the test seam wants it whole.
    std::optional<TDeploySectionEdit> edit =
        EditDeploySectionBySplice(scanned, ADeployFileList, static_cast<bool>(SpliceObserver));
    // With an observer installed, both routes run on the same file and the observer sees both
    // results. A splice result still wins when there is one, so observing never changes what is
    // written.
    if (!edit || SpliceObserver) {
        TXMLDocument doc;
        doc.LoadFromFile(AProjectFilePath);
        TDeploySectionEdit byDocument = EditDeploySectionInDocument(doc, ADeployFileList);
        if (SpliceObserver)
            SpliceObserver(AProjectFilePath, edit, byDocument);
        if (!edit)
            edit = std::move(byDocument);
    }
    // A problem in the chosen result stops the save with a message box, and nothing is written.
    if (edit->Problem != TDeploySectionProblem::None) {
        ShowMessageBox(SectionProblemText(edit->Problem, true));
        return false;
    }
    if (edit->Modified) {
        // A splice result is written from its pieces, a document result from its serialized bytes.
        if (!edit->Pieces.empty())
            WriteFilePiecesIfChanged(AProjectFilePath, edit->Pieces);
        else
            WriteFileIfChanged(AProjectFilePath, edit->Bytes);
    }
    return true;
}

bool TProjectConfig::LoadDeployFileListFromProject(const std::string& AProjectFilePath) {
    // The current list is emptied first, so a failed load leaves it empty rather than stale.
    FCurrentDeployFileList->Clear(true, true);
    TXMLDocument doc;
    doc.LoadFromFile(AProjectFilePath);
    TXMLNode deployment;
    if (TDeploySectionProblem problem = FindDeploySection(doc, deployment);
        problem != TDeploySectionProblem::None) {
        DoDeployConfigLog(nullptr, SectionProblemText(problem, false));
        return false;
    }
    // Entries are read in document order, duplicate LocalNames included.
    for (TXMLNode node = deployment.child("DeployFile"); node; node = node.next_sibling("DeployFile")) {
        auto file = std::make_unique<TDeployFile>();
        file->LocalName = XMLGetAttribute(node, "LocalName");
        file->Configuration = XMLGetAttribute(node, "Configuration");
        file->Class_ = XMLGetAttribute(node, "Class");
        for (TXMLNode p = node.child("Platform"); p; p = p.next_sibling("Platform")) {
            auto platform = std::make_unique<TDeployFilePlatform>();
            platform->Platform_ = XMLGetAttribute(p, "Name");
            // Only element children count and unknown names are ignored. A repeated element
            // overwrites the earlier value, so the last one wins.
            for (TXMLNode field = p.first_child(); field; field = field.next_sibling()) {
                const std::string_view name = field.name();
                if (field.type() != pugi::node_element)
                    continue;
                if (name == "RemoteDir")
                    platform->RemoteDir = XMLGetText(field);
                else if (name == "RemoteName")
                    platform->RemoteName = XMLGetText(field);
                else if (name == "Overwrite")
                    platform->Overwrite = XMLGetText(field);
                else if (name == "Enabled")
                    platform->Enabled = XMLGetText(field);
            }
            file->Platforms.Add(std::move(platform));
        }
        FCurrentDeployFileList->Add(std::move(file));
    }
    return true;
}

} // namespace velto
