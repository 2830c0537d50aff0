// The Deployment section written by splicing the project file's bytes.
//
// A project with tens of thousands of deploy entries is megabytes of XML. Rebuilding it through
// the document writer costs several times a plain parse; here the tree (without formatting
// nodes) only serves to find things, and the file is copied once: untouched byte ranges, the
// changed values, and the new elements, formatted exactly as the document writer would format
// them (the same indentation, taken from the same neighbours). Anything the rules below do not
// cover gives up, and the document way edits the file instead.

#include "deployment/deploy_section_splice.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/platform/encoding.h"

namespace velto {

namespace {

bool IsXMLSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Raised inside the splicer for a file it leaves to the document way.
struct TGiveUp {};

[[noreturn]] void GiveUp() {
    throw TGiveUp{};
}

// The indentation before an element, as the document writer reads it: the last line of the
// whitespace-only text in front of it. Unknown when there is none or it holds no line break.
struct TIndent {
    bool Known = false;
    std::string Indent;
    std::string LineBreak;
};

TIndent IndentOfFormatting(std::string_view AFormatting) {
    const size_t nl = AFormatting.find_last_of('\n');
    if (nl == std::string_view::npos)
        return {};
    return {true, std::string(AFormatting.substr(nl + 1)),
            nl > 0 && AFormatting[nl - 1] == '\r' ? "\r\n" : "\n"};
}

// One level of indentation: what the element's indentation adds to its parent's, or a tab or
// four blanks.
std::string IndentUnit(const std::string& AIndent, const TIndent& AParent) {
    if (AParent.Known && AIndent.size() > AParent.Indent.size() &&
        AIndent.compare(0, AParent.Indent.size(), AParent.Indent) == 0)
        return AIndent.substr(AParent.Indent.size());
    return AIndent.find('\t') != std::string::npos ? "\t" : "    ";
}

// Where a start tag stands in the source: [Begin, End), the blanks and "/>" or ">" from
// TailBegin.
struct TTag {
    size_t Begin = 0, TailBegin = 0, End = 0;
    bool SelfClosing = false;
};

struct TNewElement;

// The elements this save adds to one element, all preceded by the same formatting.
struct TAddedChildren {
    bool Started = false;
    std::string Lead;
    std::vector<std::unique_ptr<TNewElement>> Items;
};

// An element this save creates.
struct TNewElement {
    std::string Name;
    std::string Attributes;   // as written, with their leading blanks
    std::string PlatformName; // a Platform's Name
    std::string Text;         // a value element's escaped text
    TIndent Own, Parent;      // indentation before it and before its parent
    std::string Closing;      // formatting before its end tag, once it has children
    TAddedChildren Children;
};

// An element of the source that gets children: the source range their markup replaces.
struct TSourceContainer {
    size_t Begin = 0, End = 0;
    std::string Before, After;
    TIndent Own;
    TAddedChildren Children;
};

// A value element of the source (RemoteDir, Overwrite...) and its text as this save leaves it.
struct TSourceValue {
    std::string_view Name;
    TTag Tag;
    size_t ContentEnd = 0;
    std::string Raw;
    bool Changed = false;
};

struct TPatch {
    size_t Begin, End;
    std::string Text;
};

class TDeploySplicer {
public:
    explicit TDeploySplicer(const TXMLDocument& ADoc) : FDoc(ADoc), FSrc(ADoc.Source()) {}

    TDeploySectionEdit Run(TXMLNode ADeployment, const TDeployFileList& AList) {
        FDeployment = ADeployment;
        IndexEntries();
        for (const TDeployFile* file : AList)
            if (file)
                SaveDeployFile(*file);
        TDeploySectionEdit edit;
        edit.Modified = FModified;
        if (FModified)
            edit.Bytes = Emit();
        return edit;
    }

private:
    // An entry of the section by its LocalName: the source element or one this save added.
    struct TEntry {
        TXMLNode Source;
        TNewElement* Added = nullptr;
    };

    void IndexEntries() {
        for (TXMLNode child = FDeployment.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element ||
                std::string_view(child.name()) != "DeployFile")
                continue;
            FEntries.try_emplace(AttributeKey(child, "LocalName"), TEntry{child, nullptr});
            FLastExisting = child;
        }
    }

    // An attribute's value as a key: its raw text when nothing in it needs resolving.
    std::string_view AttributeKey(TXMLNode ANode, const char* AName) {
        const char* raw = ANode.attribute(AName).value();
        const std::string_view view(raw);
        if (view.find_first_of("&\r\n\t") == std::string_view::npos)
            return view;
        return FKeys.emplace_back(XMLUnescape(view, true));
    }

    void SaveDeployFile(const TDeployFile& AFile) {
        const auto it = FEntries.find(AFile.LocalName);
        if (it == FEntries.end()) {
            AddDeployFile(AFile);
            FModified = true;
            return;
        }
        for (const TDeployFilePlatform* platform : AFile.Platforms)
            if (platform) {
                if (it->second.Source)
                    SavePlatform(it->second.Source, *platform);
                else
                    SavePlatform(*it->second.Added, *platform);
            }
    }

    // New entries go just before the entry that was last when the file was read, each followed
    // by that entry's leading formatting; without such an entry, after the section's children.
    void AddDeployFile(const TDeployFile& AFile) {
        TNewElement* node;
        if (FLastExisting) {
            if (!FBeforeLastReady) {
                FBeforeLastLead = FormattingBefore(FLastExisting);
                FBeforeLastReady = true;
            }
            auto owned = std::make_unique<TNewElement>();
            owned->Own = IndentOfFormatting(FBeforeLastLead);
            owned->Parent = IndentBefore(FDeployment);
            node = FBeforeLast.emplace_back(std::move(owned)).get();
            node->Name = "DeployFile";
        } else {
            node = &AddChild(FDeployment, "DeployFile");
        }
        node->Attributes = " LocalName=\"" + XMLEscapeAttribute(AFile.LocalName) + "\" Class=\"" +
                           XMLEscapeAttribute(AFile.Class_) + "\"";
        FEntries.try_emplace(AFile.LocalName, TEntry{TXMLNode(), node});
        for (const TDeployFilePlatform* platform : AFile.Platforms)
            if (platform)
                SavePlatform(*node, *platform);
    }

    void SavePlatform(TXMLNode ADeployFile, const TDeployFilePlatform& APlatform) {
        for (TXMLNode p = ADeployFile.child("Platform"); p; p = p.next_sibling("Platform"))
            if (AttributeIs(p, "Name", APlatform.Platform_)) {
                // A Platform without Name matches an empty platform name, and the document way
                // would then write the attribute.
                if (!p.attribute("Name"))
                    GiveUp();
                SaveValues(p, APlatform);
                return;
            }
        TNewElement* platform = nullptr;
        if (TSourceContainer* added = FindContainer(ADeployFile))
            platform = FindAdded(added->Children, APlatform.Platform_);
        if (!platform)
            platform = &NewPlatform(AddChild(ADeployFile, "Platform"), APlatform.Platform_);
        SaveValues(*platform, APlatform);
    }

    void SavePlatform(TNewElement& ADeployFile, const TDeployFilePlatform& APlatform) {
        TNewElement* platform = FindAdded(ADeployFile.Children, APlatform.Platform_);
        if (!platform)
            platform = &NewPlatform(AddChild(ADeployFile, "Platform"), APlatform.Platform_);
        SaveValues(*platform, APlatform);
    }

    TNewElement& NewPlatform(TNewElement& APlatform, const std::string& AName) {
        APlatform.Attributes = " Name=\"" + XMLEscapeAttribute(AName) + "\"";
        APlatform.PlatformName = AName;
        FModified = true;
        return APlatform;
    }

    static TNewElement* FindAdded(TAddedChildren& AChildren, const std::string& APlatform) {
        for (auto& child : AChildren.Items)
            if (child->Name == "Platform" && child->PlatformName == APlatform)
                return child.get();
        return nullptr;
    }

    template <typename TPlatform>
    void SaveValues(TPlatform& APlatform, const TDeployFilePlatform& AValues) {
        SetValue(APlatform, "RemoteDir", AValues.RemoteDir);
        SetValue(APlatform, "RemoteName", AValues.RemoteName);
        SetValue(APlatform, "Overwrite", AValues.Overwrite);
        if (!AValues.Enabled.empty())
            SetValue(APlatform, "Enabled", AValues.Enabled);
    }

    void SetValue(TXMLNode APlatform, const char* AName, const std::string& AValue) {
        if (TXMLNode child = APlatform.child(AName)) {
            if (child.type() != pugi::node_element)
                GiveUp();
            TSourceValue& value = SourceValue(child);
            if (XMLUnescape(value.Raw, false) != AValue) {
                value.Raw = XMLEscapeText(AValue);
                value.Changed = true;
                FModified = true;
            }
            return;
        }
        TNewElement* child = nullptr;
        if (TSourceContainer* added = FindContainer(APlatform))
            child = FindAddedValue(added->Children, AName);
        if (!child) {
            child = &AddChild(APlatform, AName);
            FModified = true;
        }
        SetText(*child, AValue);
    }

    void SetValue(TNewElement& APlatform, const char* AName, const std::string& AValue) {
        TNewElement* child = FindAddedValue(APlatform.Children, AName);
        if (!child) {
            child = &AddChild(APlatform, AName);
            FModified = true;
        }
        SetText(*child, AValue);
    }

    static TNewElement* FindAddedValue(TAddedChildren& AChildren, std::string_view AName) {
        for (auto& child : AChildren.Items)
            if (child->Name == AName)
                return child.get();
        return nullptr;
    }

    void SetText(TNewElement& AElement, const std::string& AValue) {
        if (XMLUnescape(AElement.Text, false) != AValue) {
            AElement.Text = XMLEscapeText(AValue);
            FModified = true;
        }
    }

    // A value element's text as it stands: nothing or one piece of text (which may be only
    // blanks); comments or markup inside are left to the document way.
    TSourceValue& SourceValue(TXMLNode AElement) {
        const size_t key = static_cast<size_t>(AElement.offset_debug());
        auto [it, added] = FValues.try_emplace(key);
        TSourceValue& value = it->second;
        if (!added)
            return value;
        TXMLNode first = AElement.first_child();
        if (first && (first.type() != pugi::node_pcdata || first.next_sibling()))
            GiveUp();
        value.Name = AElement.name();
        value.Tag = StartTag(AElement);
        value.ContentEnd = value.Tag.End;
        if (!value.Tag.SelfClosing) {
            value.ContentEnd = FSrc.find('<', value.Tag.End);
            if (value.ContentEnd == std::string::npos)
                GiveUp();
            value.Raw = FSrc.substr(value.Tag.End, value.ContentEnd - value.Tag.End);
        }
        return value;
    }

    // A new child of an element of the source, after its last child, preceded by the formatting
    // that precedes that one; the first child of an element without children is indented one
    // level deeper than the element.
    TNewElement& AddChild(TXMLNode AParent, const char* AName) {
        const size_t key = static_cast<size_t>(AParent.offset_debug());
        auto [it, added] = FContainers.try_emplace(key);
        TSourceContainer& container = it->second;
        if (added) {
            container.Own = IndentBefore(AParent);
            if (TXMLNode last = AParent.last_child()) {
                if (last.type() != pugi::node_element && last.type() != pugi::node_comment)
                    GiveUp();
                container.Begin = container.End = NodeEnd(last);
                container.Children.Lead = FormattingBefore(last);
            } else {
                if (!container.Own.Known)
                    GiveUp();
                const std::string& indent = container.Own.Indent;
                const std::string& lb = container.Own.LineBreak;
                container.Children.Lead =
                    lb + indent + IndentUnit(indent, IndentBefore(AParent.parent()));
                const TTag tag = StartTag(AParent);
                if (tag.SelfClosing) {
                    container.Begin = tag.TailBegin;
                    container.End = tag.End;
                    container.Before = ">";
                    container.After = lb + indent + "</" + AParent.name() + ">";
                } else {
                    container.Begin = container.End = tag.End;
                    // Blanks already inside stay before the end tag.
                    if (FSrc.compare(tag.End, 1, "<") == 0)
                        container.After = lb + indent;
                }
            }
            container.Children.Started = true;
        }
        return Append(container.Children, container.Own, AName);
    }

    TNewElement& AddChild(TNewElement& AParent, const char* AName) {
        if (!AParent.Children.Started) {
            if (!AParent.Own.Known)
                GiveUp();
            const std::string& indent = AParent.Own.Indent;
            AParent.Children.Lead =
                AParent.Own.LineBreak + indent + IndentUnit(indent, AParent.Parent);
            AParent.Closing = AParent.Own.LineBreak + indent;
            AParent.Children.Started = true;
        }
        return Append(AParent.Children, AParent.Own, AName);
    }

    static TNewElement& Append(TAddedChildren& AChildren, const TIndent& AParentIndent,
                               const char* AName) {
        auto child = std::make_unique<TNewElement>();
        child->Name = AName;
        child->Own = IndentOfFormatting(AChildren.Lead);
        child->Parent = AParentIndent;
        return *AChildren.Items.emplace_back(std::move(child));
    }

    TSourceContainer* FindContainer(TXMLNode AElement) {
        const auto it = FContainers.find(static_cast<size_t>(AElement.offset_debug()));
        return it == FContainers.end() ? nullptr : &it->second;
    }

    bool AttributeIs(TXMLNode ANode, const char* AName, const std::string& AValue) {
        pugi::xml_attribute a = ANode.attribute(AName);
        if (!a)
            return AValue.empty();
        const std::string_view raw = a.value();
        if (raw.find_first_of("&\r\n\t") == std::string_view::npos)
            return raw == AValue;
        return XMLUnescape(raw, true) == AValue;
    }

    // ---- reading the source

    // Where a node's markup starts.
    size_t StartOf(TXMLNode ANode) const {
        const ptrdiff_t off = ANode.offset_debug();
        const size_t prefix = ANode.type() == pugi::node_element   ? 1
                              : ANode.type() == pugi::node_comment ? 4
                                                                   : 0;
        if (prefix == 0 || off < static_cast<ptrdiff_t>(prefix))
            GiveUp();
        return static_cast<size_t>(off) - prefix;
    }

    TTag StartTag(TXMLNode AElement) const {
        TTag tag;
        tag.Begin = StartOf(AElement);
        if (FSrc[tag.Begin] != '<')
            GiveUp();
        char quote = 0;
        size_t i = tag.Begin + 1;
        for (; i < FSrc.size(); ++i) {
            const char c = FSrc[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= FSrc.size())
            GiveUp();
        tag.End = i + 1;
        tag.SelfClosing = FSrc[i - 1] == '/';
        size_t tail = tag.SelfClosing ? i - 1 : i;
        while (tail > tag.Begin && IsXMLSpace(FSrc[tail - 1]))
            --tail;
        tag.TailBegin = tail;
        return tag;
    }

    // Past the end of a node's markup, end tag included.
    size_t NodeEnd(TXMLNode ANode) const {
        size_t openEndTags = 0;
        size_t pos = std::string::npos;
        for (TXMLNode node = ANode;;) {
            const ptrdiff_t off = node.offset_debug();
            if (off < 0)
                GiveUp();
            const auto at = static_cast<size_t>(off);
            switch (node.type()) {
            case pugi::node_element: {
                const TTag tag = StartTag(node);
                if (tag.SelfClosing) {
                    pos = tag.End;
                    break;
                }
                ++openEndTags;
                if (TXMLNode last = node.last_child()) {
                    node = last;
                    continue;
                }
                pos = tag.End;
                break;
            }
            case pugi::node_pcdata:
                pos = FSrc.find('<', at);
                break;
            case pugi::node_comment:
                pos = After(FSrc.find("-->", at), 3);
                break;
            case pugi::node_cdata:
                pos = After(FSrc.find("]]>", at), 3);
                break;
            case pugi::node_pi:
                pos = After(FSrc.find("?>", at), 2);
                break;
            default:
                GiveUp();
            }
            break;
        }
        for (; openEndTags > 0; --openEndTags)
            pos = After(FSrc.find('>', pos), 1);
        if (pos == std::string::npos || pos > FSrc.size())
            GiveUp();
        return pos;
    }

    static size_t After(size_t AFound, size_t ALength) {
        if (AFound == std::string::npos)
            GiveUp();
        return AFound + ALength;
    }

    // The whitespace-only text just before a node; empty when text or nothing stands there.
    std::string FormattingBefore(TXMLNode ANode) const {
        TXMLNode prev = ANode.previous_sibling();
        if (prev && prev.type() == pugi::node_pcdata)
            return {};
        const size_t start = StartOf(ANode);
        size_t b = start;
        while (b > 0 && IsXMLSpace(FSrc[b - 1]))
            --b;
        return FSrc.substr(b, start - b);
    }

    TIndent IndentBefore(TXMLNode AElement) const {
        if (!AElement || AElement.type() != pugi::node_element)
            return {};
        return IndentOfFormatting(FormattingBefore(AElement));
    }

    // ---- writing

    static void Render(const TNewElement& AElement, std::string& AOut) {
        AOut += '<';
        AOut += AElement.Name;
        AOut += AElement.Attributes;
        if (!AElement.Children.Items.empty()) {
            AOut += '>';
            for (const auto& child : AElement.Children.Items) {
                AOut += AElement.Children.Lead;
                Render(*child, AOut);
            }
            AOut += AElement.Closing;
        } else if (!AElement.Text.empty()) {
            AOut += '>';
            AOut += AElement.Text;
        } else {
            AOut += "/>";
            return;
        }
        AOut += "</";
        AOut += AElement.Name;
        AOut += '>';
    }

    std::string Emit() const {
        std::vector<TPatch> patches;
        patches.reserve(FValues.size() + FContainers.size() + 1);
        for (const auto& [key, value] : FValues) {
            if (!value.Changed)
                continue;
            if (!value.Tag.SelfClosing)
                patches.push_back({value.Tag.End, value.ContentEnd, value.Raw});
            else if (!value.Raw.empty())
                patches.push_back({value.Tag.TailBegin, value.Tag.End,
                                   ">" + value.Raw + "</" + std::string(value.Name) + ">"});
        }
        for (const auto& [key, container] : FContainers) {
            TPatch patch{container.Begin, container.End, container.Before};
            for (const auto& child : container.Children.Items) {
                patch.Text += container.Children.Lead;
                Render(*child, patch.Text);
            }
            patch.Text += container.After;
            patches.push_back(std::move(patch));
        }
        if (!FBeforeLast.empty()) {
            const size_t at = StartOf(FLastExisting);
            TPatch patch{at, at, {}};
            for (const auto& entry : FBeforeLast) {
                Render(*entry, patch.Text);
                patch.Text += FBeforeLastLead;
            }
            patches.push_back(std::move(patch));
        }
        std::sort(patches.begin(), patches.end(),
                  [](const TPatch& A, const TPatch& B) { return A.Begin < B.Begin; });

        size_t size = FSrc.size() + Utf8Bom.size();
        for (const TPatch& patch : patches)
            size += patch.Text.size();
        std::string out;
        out.reserve(size);
        if (FDoc.HasBOM())
            out.append(Utf8Bom);
        size_t pos = 0;
        for (const TPatch& patch : patches) {
            if (patch.Begin < pos || patch.End < patch.Begin || patch.End > FSrc.size())
                GiveUp(); // two edits on one range: not a shape this knows
            out.append(FSrc, pos, patch.Begin - pos);
            out += patch.Text;
            pos = patch.End;
        }
        out.append(FSrc, pos, std::string::npos);
        return out;
    }

    const TXMLDocument& FDoc;
    const std::string& FSrc;
    TXMLNode FDeployment;
    TXMLNode FLastExisting;
    bool FModified = false;
    std::unordered_map<std::string_view, TEntry> FEntries;
    std::deque<std::string> FKeys; // LocalNames that had to be resolved, for FEntries
    std::unordered_map<size_t, TSourceValue> FValues;         // by element name offset
    std::unordered_map<size_t, TSourceContainer> FContainers; // by element name offset
    std::vector<std::unique_ptr<TNewElement>> FBeforeLast;
    std::string FBeforeLastLead;
    bool FBeforeLastReady = false;
};

} // namespace

std::optional<TDeploySectionEdit>
EditDeploySectionBySplice(const TXMLDocument& AScanned, const TDeployFileList& ADeployFileList) {
    if (AScanned.CodePage() != "UTF-8" || !AScanned.ReadsFaithfully())
        return std::nullopt;
    TXMLNode deployment;
    if (const TDeploySectionProblem problem = FindDeploySection(AScanned, deployment);
        problem != TDeploySectionProblem::None)
        return TDeploySectionEdit{problem, false, {}};
    try {
        return TDeploySplicer(AScanned).Run(deployment, ADeployFileList);
    } catch (const TGiveUp&) {
        return std::nullopt;
    }
}

} // namespace velto
