// iOS: the Info.plist and entitlement templates beside the project file, and the linker options
// of the iOS device configurations.

#include <unordered_set>

#include "common/error.h"
#include "common/lang.h"
#include "common/platform/file_system.h"
#include "common/platform/message_box.h"
#include "common/platform/path.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "common/xml_helpers.h"
#include "deployment/project_config.h"

namespace velto {

namespace {

// The document type is taken out of the template before parsing. On save it is put back in front
// of the plist root tag, so the XML document never has to handle it.
const std::string PlistDocType = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
// The IDE's placeholders are not XML. SaveIOSInfoPlistToProject erases both before parsing and
// inserts them again right after the first <dict> tag of the saved text.
const std::string VersionInfoKeys = "<%VersionInfoPListKeys%>";
const std::string ExtraInfoKeys = "<%ExtraInfoPListKeys%>";
// This is the anchor where the document type goes back in. If the saved text does not contain the
// root tag in exactly this form, no document type is inserted.
const std::string PlistRootTag = "<plist version=\"1.0\">";

// These are the Condition values of the PropertyGroup elements that SaveIOSLinkerOptionsToProject
// changes: the base and two numbered configurations, each for 32-bit and 64-bit devices. A group
// matches only when its attribute equals one of these strings exactly.
const char* const IOSDeviceConditions[] = {
    "'$(Base_iOSDevice32)'!=''", "'$(Cfg_1_iOSDevice32)'!=''", "'$(Cfg_2_iOSDevice32)'!=''",
    "'$(Base_iOSDevice64)'!=''", "'$(Cfg_1_iOSDevice64)'!=''", "'$(Cfg_2_iOSDevice64)'!=''",
};

// An existing file is left untouched, even one the user has edited, so a generated template never
// overwrites it.
void WriteTemplateIfMissing(const std::string& APath, const TStringList& ALines) {
    if (!FileExists(APath))
        WriteTextFileLinesUtf8Bom(APath, ALines);
}

// Both Save methods show this message when the project path names no existing file.
std::string ProjectFileMissingText() {
    return GetLangString({"工程文件不存在", "Project file is not exist"});
}

// Removes every occurrence; one that stands alone on its line takes the line with it, so that
// taking the placeholders out and putting them back leaves no empty lines behind.
void EraseAll(std::string& AText, const std::string& AWhat) {
    // Starting each search from the beginning is enough, because every occurrence found is erased
    // before the next find.
    for (size_t at; (at = AText.find(AWhat)) != std::string::npos;) {
        // begin and after widen the match over blanks and tabs on either side, to tell whether the
        // placeholder fills its line alone.
        size_t begin = at, end = at + AWhat.size();
        while (begin > 0 && (AText[begin - 1] == ' ' || AText[begin - 1] == '\t'))
            --begin;
        size_t after = end;
        while (after < AText.size() && (AText[after] == ' ' || AText[after] == '\t'))
            ++after;
        // Example: in "<dict>\n\t<%ExtraInfoPListKeys%>\r\n</dict>", begin walks back over the tab
        // to just after '\n' and after lands on '\r', so the tab, the placeholder and the CRLF all
        // go. In "<dict><%ExtraInfoPListKeys%>" only the placeholder itself is erased.
        const bool lineStart = begin == 0 || AText[begin - 1] == '\n';
        if (lineStart && after < AText.size() && (AText[after] == '\r' || AText[after] == '\n')) {
            // The line break removed is "\r\n" when both characters are there, otherwise the
            // single '\r' or '\n'.
            end = after + (AText.compare(after, 2, "\r\n") == 0 ? 2 : 1);
            AText.erase(begin, end - begin);
        } else {
            AText.erase(at, AWhat.size());
        }
    }
}

// Lower-cased texts of the children of a plist array.
void AddChildTexts(TXMLNode AArray, std::unordered_set<std::string>& ATexts) {
    // Lower-casing makes the later lookups in both merge functions ignore letter case, so "MyApp"
    // and "myapp" count as one scheme.
    for (TXMLNode child : XMLChildNodes(AArray))
        ATexts.insert(AsciiLowerCase(XMLGetText(child)));
}

// A plist dict holds each key and its value as sibling elements. The key element is added first,
// the empty array right after it, and the array is returned for filling.
TXMLNode AppendKeyWithEmptyArray(TXMLNode ADict, const std::string& AKey) {
    XMLSetText(XMLAddChild(ADict, "key"), AKey);
    return XMLAddChild(ADict, "array");
}

// URL types are merged scheme by scheme: a type of the SDK whose scheme the app already has is
// left out, so the app never registers one scheme twice.
void MergeURLTypes(TXMLNode ATargetDict, TXMLNode AValueNode) {
    std::unordered_set<std::string> existing;
    TXMLNode targetArray = FindKeyValueNode(ATargetDict, "CFBundleURLTypes");
    if (targetArray) {
        // Every scheme of every URL type already in the template is collected. A type without a
        // CFBundleURLSchemes array adds nothing.
        for (TXMLNode type : XMLChildNodes(targetArray))
            if (TXMLNode schemes = FindKeyValueNode(type, "CFBundleURLSchemes"))
                AddChildTexts(schemes, existing);
    } else {
        targetArray = AppendKeyWithEmptyArray(ATargetDict, "CFBundleURLTypes");
    }
    // A source type without schemes is skipped entirely. A type with several schemes is left out
    // as soon as any one of them is already known, even when the others are new.
    for (TXMLNode type : XMLChildNodes(AValueNode)) {
        TXMLNode schemes = FindKeyValueNode(type, "CFBundleURLSchemes");
        if (!schemes)
            continue;
        bool known = false;
        for (TXMLNode scheme : XMLChildNodes(schemes))
            if (existing.count(AsciiLowerCase(XMLGetText(scheme))))
                known = true;
        // The whole type dict is copied, with all its children, into a new dict element at the end
        // of the template's array.
        if (!known)
            CopyXMLNode(type, XMLAddChild(targetArray, "dict"));
    }
}

// This applies the rule of MergeURLTypes to single scheme strings: each string of the source array
// is appended unless its lower-cased text is already in the template's array.
void MergeQuerySchemes(TXMLNode ATargetDict, TXMLNode AValueNode) {
    std::unordered_set<std::string> existing;
    TXMLNode targetArray = FindKeyValueNode(ATargetDict, "LSApplicationQueriesSchemes");
    if (targetArray)
        AddChildTexts(targetArray, existing);
    else
        targetArray = AppendKeyWithEmptyArray(ATargetDict, "LSApplicationQueriesSchemes");
    // Example: the template has "abc" and the source has "ABC" and "xyz"; only "xyz" is appended.
    for (TXMLNode scheme : XMLChildNodes(AValueNode))
        if (!existing.count(AsciiLowerCase(XMLGetText(scheme))))
            CopyXMLNode(scheme, XMLAddChild(targetArray, "string"));
}

// This makes the saved text begin with an XML declaration of version 1.0 and UTF-8. An existing
// first-node declaration is reused and both attributes are overwritten; otherwise a new one is put
// before every other node.
void SetDeclaration(TXMLDocument& ADoc) {
    TXMLNode decl = ADoc.Document().first_child();
    if (decl.type() != pugi::node_declaration) {
        decl = ADoc.Document().prepend_child(pugi::node_declaration);
        decl.set_name("xml");
    }
    XMLSetAttribute(decl, "version", "1.0");
    XMLSetAttribute(decl, "encoding", "UTF-8");
}

// Linker options as the IDE splits them: every blank separates (two blanks make an empty
// option), a double-quoted option is taken whole without its quotes.
TStringList SplitLinkerOptions(const std::string& AText) {
    TStringList tokens;
    // An empty text gives no tokens rather than one empty token, so an empty DCC_LinkerOptions
    // adds nothing to the known options.
    if (AText.empty())
        return tokens;
    size_t i = 0;
    for (;;) {
        std::string token;
        // Inside quotes, a doubled quote stands for one quote character and a single quote ends
        // the quoted part. Blanks in between do not split.
        if (i < AText.size() && AText[i] == '"') {
            ++i;
            while (i < AText.size()) {
                if (AText[i] == '"') {
                    if (i + 1 < AText.size() && AText[i + 1] == '"') {
                        token += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token += AText[i++];
            }
        }
        // Text after a closing quote, or a token that is not quoted, runs up to the next blank.
        while (i < AText.size() && AText[i] != ' ')
            token += AText[i++];
        tokens.push_back(token);
        // Example: "-framework \"My Kit\" -lz" gives -framework, My Kit and -lz. "a  b" gives a,
        // an empty token and b. A trailing blank gives a trailing empty token.
        if (i >= AText.size())
            break;
        ++i; // the blank
    }
    return tokens;
}

// The inverse of SplitLinkerOptions for one token: one with a blank goes back in double quotes
// (a quote inside it doubled), or the linker would get it as several arguments. Others are
// written as they are.
std::string JoinLinkerOption(const std::string& AToken) {
    // Example: My Kit becomes "My Kit", and a"b c becomes "a""b c".
    if (AToken.find(' ') == std::string::npos)
        return AToken;
    std::string quoted = "\"";
    for (char c : AToken) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// Only the document's top-level nodes are checked, which is where a document type declaration
// stands.
bool HasDocumentType(TXMLDocument& ADoc) {
    for (TXMLNode node : ADoc.Document().children())
        if (node.type() == pugi::node_doctype)
            return true;
    return false;
}

// These options take the next token as their value. SaveIOSLinkerOptionsToProject never appends
// one of them alone, only in front of its value.
bool TakesArgument(const std::string& AToken) {
    return AToken == "-framework" || AToken == "-force_load";
}

} // namespace

// The template is written with the declaration, the document type, and a dict holding both
// placeholders, each on its own line, as UTF-8 with a byte order mark.
void TProjectConfig::CheckInfoPlistTemplateiOSXmlFile(const std::string& AProjectFilePath) {
    WriteTemplateIfMissing(ExtractFilePath(AProjectFilePath) + "info.plist.TemplateiOS.xml",
                           {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", PlistDocType, PlistRootTag,
                            "<dict>", VersionInfoKeys, ExtraInfoKeys, "</dict>", "</plist>"});
}

// The entitlement template holds four IDE placeholders, each indented by a tab. It is only created
// here and never merged into.
void TProjectConfig::CheckEntitlementTemplateiOSXmlFile(const std::string& AProjectFilePath) {
    WriteTemplateIfMissing(ExtractFilePath(AProjectFilePath) + "Entitlement.TemplateiOS.xml",
                           {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", PlistDocType, PlistRootTag,
                            "<dict>", "\t<%getTaskAllowKey%>", "\t<%applicationIdentifier%>",
                            "\t<%pushNotificationKey%>", "\t<%keychainAccessGroups%>", "</dict>",
                            "</plist>"});
}

bool TProjectConfig::SaveIOSInfoPlistToProject(const std::string& AProjectFilePath,
                                               const TStringList& AInfoPlistRootNodes,
                                               const TConfigVariableList& AConfigVariables) {
    // With nothing to merge, the call counts as a success and leaves the template untouched, even
    // a missing one.
    if (AInfoPlistRootNodes.empty())
        return true;
    if (!FileExists(AProjectFilePath)) {
        ShowMessageBox(ProjectFileMissingText());
        return false;
    }
    // The template is created first, so the existence check after it fails only when that write
    // produced no file.
    CheckInfoPlistTemplateiOSXmlFile(AProjectFilePath);
    const std::string templatePath = ExtractFilePath(AProjectFilePath) + "info.plist.TemplateiOS.xml";
    if (!FileExists(templatePath)) {
        ShowMessageBox(GetLangString({"info.plist.TemplateiOS.xml文件不存在,请先在IOS平台下运行一下,它会自动生成",
                                      "info.plist.TemplateiOS.xml is not exist,Please build at IOS "
                                      "platform first"}));
        return false;
    }

    // The IDE's placeholders and the document type are not XML the editor should see: they
    // come out before parsing and go back in afterwards.
    const std::string bytes = ReadFileBytes(templatePath);
    // The result keeps the file's byte order mark as it was.
    const bool hadBom = HasUtf8Bom(bytes);
    std::string text = bytes; // decoded by the document, which keeps what it cannot read
    // Each removal takes out every occurrence, and the save inserts each placeholder once. A
    // template that held one twice therefore ends up with one of each.
    EraseAll(text, PlistDocType);
    EraseAll(text, VersionInfoKeys);
    EraseAll(text, ExtraInfoKeys);

    // ProcessConfigVariables works on a copy, so the caller's list stays as it was. The lines are
    // wrapped in one <array> root so the key and value nodes parse as siblings.
    TStringList entries = AInfoPlistRootNodes;
    ProcessConfigVariables(entries, AConfigVariables);
    std::string entriesText = "<array>";
    for (const std::string& line : entries)
        entriesText += line;
    entriesText += "</array>";

    TXMLDocument target;
    target.LoadFromBytes(text, templatePath);
    SetDeclaration(target);
    // The first child of the plist root is taken as the dict. If it is not an element,
    // EXMLDocError is thrown before the template is written.
    TXMLNode targetDict = XMLChildAt(target.DocumentElement(), 0);
    if (!targetDict || targetDict.type() != pugi::node_element)
        throw EXMLDocError("'" + templatePath + "' holds no dict under its plist element");

    TXMLDocument source;
    source.LoadFromBytes(entriesText, "the iOS plist entries of the configuration");
    const std::vector<TXMLNode> members = XMLChildNodes(source.DocumentElement());
    // Members are read in pairs, key then value, and an unpaired last member is ignored. Example:
    // five members give the pairs 0-1 and 2-3, and member 4 is skipped.
    for (size_t i = 0; i + 1 < members.size(); i += 2) {
        TXMLNode keyNode = members[i], valueNode = members[i + 1];
        const std::string key = XMLGetText(keyNode);
        // The two array keys are merged entry by entry. Any other key is added only when
        // FindChildXMLNodeIndex finds no template child of that name and text, so a key already in
        // the template keeps its value.
        if (key == "CFBundleURLTypes") {
            MergeURLTypes(targetDict, valueNode);
        } else if (key == "LSApplicationQueriesSchemes") {
            MergeQuerySchemes(targetDict, valueNode);
        } else if (FindChildXMLNodeIndex(XMLNodeName(keyNode), key, targetDict) < 0) {
            // Key and value are appended at the end of the dict in that order, which keeps the
            // plist pairing intact.
            CopyXMLNode(keyNode, XMLAddChild(targetDict, keyNode.name()));
            CopyXMLNode(valueNode, XMLAddChild(targetDict, valueNode.name()));
        }
    }

    // A template that spells its document type another way keeps it: a second one would make
    // the file unreadable.
    const bool keepsOwnDocType = HasDocumentType(target);
    // Example: the saved "<plist version=\"1.0\"><dict>…" gets the document type in front of the
    // plist tag, and both placeholders right after the first "<dict>". The 6 is that tag's length.
    std::string result = target.SaveToString();
    if (size_t at = result.find(PlistRootTag); at != std::string::npos && !keepsOwnDocType)
        result.insert(at, PlistDocType);
    if (size_t at = result.find("<dict>"); at != std::string::npos)
        result.insert(at + 6, VersionInfoKeys + ExtraInfoKeys);
    // One write of the finished text: the template is never left without its placeholders.
    WriteFileIfChanged(templatePath, (hadBom ? std::string(Utf8Bom) : std::string()) + result);
    return true;
}

bool TProjectConfig::SaveIOSLinkerOptionsToProject(const std::string& AProjectFilePath,
                                                   const std::string& ALinkerOptions) {
    // An empty path and a missing file each show a message and report failure. Empty options count
    // as success with no change.
    if (AProjectFilePath.empty()) {
        ShowMessageBox(GetLangString({"请选择工程文件", "Please select project file"}));
        return false;
    }
    if (!FileExists(AProjectFilePath)) {
        ShowMessageBox(ProjectFileMissingText());
        return false;
    }
    if (ALinkerOptions.empty())
        return true;

    TXMLDocument doc;
    // Only direct PropertyGroup children of the project's root element are searched.
    doc.LoadFromFile(AProjectFilePath);
    const TStringList newTokens = SplitLinkerOptions(ALinkerOptions);
    bool appended = false;
    for (TXMLNode group = doc.DocumentElement().child("PropertyGroup"); group;
         group = group.next_sibling("PropertyGroup")) {
        // Every matching group is updated on its own, so each iOS device configuration receives
        // the new options.
        const std::string condition = XMLGetAttribute(group, "Condition");
        if (std::find(std::begin(IOSDeviceConditions), std::end(IOSDeviceConditions), condition) ==
            std::end(IOSDeviceConditions))
            continue;
        TXMLNode node = group.child("DCC_LinkerOptions");
        // A matching group without DCC_LinkerOptions gets an empty one, which then receives the
        // new tokens.
        if (!node)
            node = XMLAddChild(group, "DCC_LinkerOptions");
        std::string old = XMLGetText(node);
        // Known tokens are compared lower-cased, so -ObjC and -objc count as the same option.
        std::unordered_set<std::string> oldTokens;
        for (const std::string& token : SplitLinkerOptions(old))
            oldTokens.insert(AsciiLowerCase(token));
        for (size_t j = 0; j < newTokens.size(); ++j) {
            const std::string& token = newTokens[j];
            // Example: with old "-lz" and new "-framework Foo -lz", only " -framework Foo" is
            // appended and -lz is skipped. A value already among the old tokens is skipped
            // together with its option name.
            if (oldTokens.count(AsciiLowerCase(token)) || TakesArgument(token))
                continue;
            if (j > 0 && TakesArgument(newTokens[j - 1]))
                old += " " + newTokens[j - 1] + " " + JoinLinkerOption(token);
            else
                old += " " + JoinLinkerOption(token);
            // One appended token in any group is enough to save the whole file.
            appended = true;
        }
        // The text is set on every matching group, but the file on disk changes only when
        // something was appended.
        XMLSetText(node, old);
    }
    if (appended)
        doc.SaveToFile(AProjectFilePath);
    return true;
}

} // namespace velto
