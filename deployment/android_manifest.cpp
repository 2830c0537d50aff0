// AndroidManifest.template.xml: created from the IDE's skeleton when missing, and extended with
// an SDK's permissions and application components. The template is edited as lines, never
// parsed, so that the IDE's placeholders, comments and layout survive.

#include "deployment/android_manifest.h"

#include <unordered_set>

#include "common/lang.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/platform/path.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "common/xml_document.h"
#include "deployment/project_config.h"

namespace velto {

namespace {

// Name that TemplatePathOf joins to the project's folder, so the template is looked for beside the
// project file.
const char* const ManifestTemplateName = "AndroidManifest.template.xml";

std::string Spaces(size_t ACount) { return std::string(ACount, ' '); }

// Lines written when a project has no template. Placeholders such as %package% and lines such as
// <%activity%> are left for the IDE to fill. InsertManifestEntries finds its anchors
// "<uses-feature" and "</application>" in these lines, so without them every insertion stops with
// the NoAnchor message.
TStringList SkeletonManifest() {
    return {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<!-- BEGIN_INCLUDE(manifest) -->",
        "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\"",
        Spaces(8) + "package=\"%package%\"",
        Spaces(8) + "android:versionCode=\"%versionCode%\"",
        Spaces(8) + "android:versionName=\"%versionName%\"",
        Spaces(8) + "android:installLocation=\"%installLocation%\">",
        Spaces(53),
        Spaces(4) + "<uses-sdk android:minSdkVersion=\"%minSdkVersion%\" "
                    "android:targetSdkVersion=\"%targetSdkVersion%\" />",
        Spaces(4) + "<%uses-permission%>",
        Spaces(4) + "<uses-feature android:glEsVersion=\"0x00020000\" android:required=\"True\"/>",
        Spaces(4) + "<application android:persistent=\"%persistent%\"",
        Spaces(8) + "android:restoreAnyVersion=\"%restoreAnyVersion%\"",
        Spaces(8) + "android:label=\"%label%\"",
        Spaces(8) + "android:debuggable=\"%debuggable%\"",
        Spaces(8) + "android:largeHeap=\"%largeHeap%\"",
        Spaces(8) + "android:icon=\"%icon%\"",
        Spaces(8) + "android:theme=\"%theme%\"",
        Spaces(8) + "android:hardwareAccelerated=\"%hardwareAccelerated%\"",
        Spaces(8) + "android:resizeableActivity=\"false\">",
        Spaces(44),
        Spaces(8) + "<%provider%>",
        Spaces(8) + "<%application-meta-data%>",
        Spaces(8) + "<%services%>",
        Spaces(8) + "<!-- Our activity is a subclass of the built-in NativeActivity framework class.",
        Spaces(13) + "This will take care of integrating with our NDK code. -->",
        Spaces(8) + "<activity android:name=\"com.embarcadero.firemonkey.FMXNativeActivity\"",
        Spaces(16) + "android:label=\"%activityLabel%\"",
        Spaces(16) + "android:configChanges=\"orientation|keyboard|keyboardHidden|screenSize\"",
        Spaces(16) + "android:launchMode=\"singleTask\">",
        Spaces(12) + "<!-- Tell NativeActivity the name of our .so -->",
        Spaces(12) + "<meta-data android:name=\"android.app.lib_name\"",
        Spaces(16) + "android:value=\"%libNameValue%\" />",
        Spaces(12) + "<intent-filter>",
        Spaces(16) + "<action android:name=\"android.intent.action.MAIN\" />",
        Spaces(16) + "<category android:name=\"android.intent.category.LAUNCHER\" />",
        Spaces(12) + "</intent-filter>",
        Spaces(8) + "</activity>",
        Spaces(8) + "<%activity%>",
        Spaces(8) + "<%receivers%>",
        Spaces(4) + "</application>",
        "</manifest>",
        "<!-- END_INCLUDE(manifest) -->",
    };
}

// Joins the folder that ExtractFilePath takes from the project file with the template's name,
// adding no separator of its own.
std::string TemplatePathOf(const std::string& AProjectFilePath) {
    return ExtractFilePath(AProjectFilePath) + ManifestTemplateName;
}

// What one kind of insertion differs by. Anchor is searched for as a case-sensitive substring of
// each line. AllPresent is logged when nothing needs adding, and NoAnchor is shown when no line
// holds the anchor. Each pair goes to GetLangString, Chinese text first, English second.
struct TInsertTexts {
    const char* Anchor;
    std::initializer_list<std::string_view> AllPresent;
    std::initializer_list<std::string_view> NoAnchor;
};

// Inserts the entries as one block above the line that precedes the anchor line:
// five empty lines, the entries, three empty lines.
bool InsertManifestEntries(TProjectConfig& AConfig, const TStringList& AEntries,
                           const TConfigVariableList& AConfigVariables,
                           const std::string& AProjectFilePath, const TInsertTexts& ATexts) {
    // An empty list is a success that writes nothing and does not create the template.
    if (AEntries.empty())
        return true;
    // Writes the skeleton when the template is missing, so the check below fails only if the file
    // is still not there afterwards.
    AConfig.CheckAndroidManifestTemplateXmlFile(AProjectFilePath);
    const std::string templatePath = TemplatePathOf(AProjectFilePath);
    if (!FileExists(templatePath)) {
        ShowMessageBox(GetLangString({"AndroidManifest.template.xml文件不存在,请先在Android平台下编译生成该文件",
                                      "AndroidManifest.template.xml is not exist,Please build at "
                                      "Android platform first"}));
        return false;
    }

    // A copy, so the caller's list keeps its variable names; the substituted text is what gets
    // compared and inserted.
    TStringList entries = AEntries;
    ProcessConfigVariables(entries, AConfigVariables);

    // Presence is judged line by line, trimmed and ASCII-lowercased on both sides. An entry
    // matches a line that differs only in indentation or letter case. An entry spread over several
    // lines, or sharing a line with other text, never counts as present.
    TStringList lines = ReadTextFileLines(templatePath);
    std::unordered_set<std::string> present;
    for (const std::string& line : lines)
        present.insert(AsciiLowerCase(Trim(line)));
    // One missing entry is enough for the whole list to be inserted, including the entries the
    // template already holds.
    bool allPresent = true;
    for (const std::string& entry : entries)
        if (!present.count(AsciiLowerCase(Trim(entry)))) {
            allPresent = false;
            break;
        }
    if (allPresent) {
        DoDeployConfigLog(nullptr, GetLangString(ATexts.AllPresent));
        return true;
    }

    // Takes the first line that holds the anchor.
    size_t anchor = 0;
    while (anchor < lines.size() && lines[anchor].find(ATexts.Anchor) == std::string::npos)
        ++anchor;
    if (anchor == lines.size()) {
        ShowMessageBox(GetLangString(ATexts.NoAnchor));
        return false;
    }
    // With the anchor on the first line there is no line above it: the block goes to the top.
    const size_t at = anchor > 0 ? anchor - 1 : 0;
    // Five empty strings, then the entries, then three more empty strings, so n entries add n + 8
    // lines; two permissions add 10.
    TStringList block(5);
    block.insert(block.end(), entries.begin(), entries.end());
    block.resize(block.size() + 3);
    // at is at most lines.size() - 1 here, so the iterator stays inside the list.
    lines.insert(lines.begin() + static_cast<long>(at), block.begin(), block.end());
    // Rewrites the whole file with a UTF-8 BOM, the same form the skeleton is written in.
    WriteTextFileLinesUtf8Bom(templatePath, lines);
    return true;
}

} // namespace

// Only a missing template is written; an existing one is left as it is, whatever it holds.
void TProjectConfig::CheckAndroidManifestTemplateXmlFile(const std::string& AProjectFilePath) {
    const std::string templatePath = TemplatePathOf(AProjectFilePath);
    if (!FileExists(templatePath))
        WriteTextFileLinesUtf8Bom(templatePath, SkeletonManifest());
}

// In the skeleton "<uses-feature" is at index 10, so at = 9: the permissions land after the
// uses-sdk line and above <%uses-permission%>.
bool TProjectConfig::SaveAndroidUsersPermissionsToProject(
    const TStringList& AAndroidUsersPermissions, const TConfigVariableList& AConfigVariables,
    const std::string& AProjectFilePath) {
    return InsertManifestEntries(
        *this, AAndroidUsersPermissions, AConfigVariables, AProjectFilePath,
        {"<uses-feature",
         {"AndroidManifest.template.xml中已经存在该SDK所需要的权限",
          "AndroidManifest.template.xml has existed all need"},
         {"AndroidManifest.template.xml格式不正确,无法定位<uses-feature",
          "Can not find <uses-feature in AndroidManifest.template.xml"}});
}

// In the skeleton "</application>" is at index 40, so at = 39: the components land after
// <%activity%> and above <%receivers%>, inside the application element.
bool TProjectConfig::SaveAndroidApplicationChildNodesToProject(
    const TStringList& AAndroidApplicationChildNodes, const TConfigVariableList& AConfigVariables,
    const std::string& AProjectFilePath) {
    return InsertManifestEntries(
        *this, AAndroidApplicationChildNodes, AConfigVariables, AProjectFilePath,
        {"</application>",
         {"AndroidManifest.template.xml中已经存在该SDK所需要的应用节点",
          "AndroidManifest.template.xml has been exist all need"},
         {"AndroidManifest.template.xml格式不正确,无法定位</application>",
          "Can not find </application> in AndroidManifest.template.xml"}});
}

// Unlike the template editing, this parses the file as XML and reads only the root element.
std::string GetAndroidPackageName(const std::string& AAndroidManifestXmlFilePath) {
    TXMLDocument doc;
    doc.LoadFromFile(AAndroidManifestXmlFilePath);
    return XMLGetAttribute(doc.DocumentElement(), "package");
}

} // namespace velto
