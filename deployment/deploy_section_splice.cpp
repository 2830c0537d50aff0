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
#include <cstdint>
#include <cstring>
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

// The formatting of new elements that stand side by side: all have the same indentation
// before them and the same parent, so the formatting of their own children is the same too,
// worked out once.
struct TFormat {
    TIndent Own, Parent;
    bool ChildrenReady = false;
    std::string ChildLead, Closing;    // before each child and before the end tag
    std::unique_ptr<TFormat> Children; // the children's own format
};

// An element this save creates. Its children are linked; its texts point into the deploy list
// or into strings the splicer keeps.
struct TNewElement {
    const char* Name = nullptr;
    const TDeployFile* File = nullptr; // a DeployFile: its LocalName and Class
    std::string_view PlatformName;     // a Platform: its Name
    std::string_view Text;             // a value element: its escaped text
    TFormat* Format = nullptr;         // shared with its siblings
    TNewElement* FirstChild = nullptr;
    TNewElement* LastChild = nullptr;
    TNewElement* Next = nullptr;
    // A DeployFile whose children are not made yet: it renders straight from File, and gets
    // them only when the list names it again.
    bool Unbuilt = false;
};

// Where a start tag stands in the source: [Begin, End), the blanks and "/>" or ">" from
// TailBegin.
struct TTag {
    size_t Begin = 0, TailBegin = 0, End = 0;
    bool SelfClosing = false;
};

// An element of the source that gets children: [Begin, End) of the source gives way to Before,
// the children each after Lead, and After.
struct TSourceContainer {
    size_t Begin = 0, End = 0;
    std::string Before, Lead, After;
    TIndent Own;
    TFormat ChildFormat;
    TNewElement* FirstChild = nullptr;
    TNewElement* LastChild = nullptr;
};

// A value element of the source (RemoteDir, Overwrite...) and its text as this save leaves it.
struct TSourceValue {
    size_t Offset = 0; // of its name, which tells it from the entry's other values
    TSourceValue* Next = nullptr;
    const char* Name = nullptr;
    TTag Tag;
    size_t ContentEnd = 0;
    std::string_view Raw; // escaped
    bool Changed = false;
};

// Objects that stay in place as more are added, allocated a few thousand at a time: a large
// save makes tens of thousands of them, and a deque's small blocks cost as much to allocate and
// free again as the rest of the work.
template <typename T> class TPool {
public:
    T& emplace_back() {
        if (FSize % ChunkSize == 0)
            FChunks.push_back(std::make_unique<T[]>(ChunkSize));
        return FChunks.back()[FSize++ % ChunkSize];
    }
    T& operator[](size_t AIndex) { return FChunks[AIndex / ChunkSize][AIndex % ChunkSize]; }
    const T& operator[](size_t AIndex) const {
        return FChunks[AIndex / ChunkSize][AIndex % ChunkSize];
    }
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }

private:
    static constexpr size_t ChunkSize = 1024;
    std::vector<std::unique_ptr<T[]>> FChunks;
    size_t FSize = 0;
};

// How soon a line asked for is used: next, or only after some more work (then it need not
// take room in the closest cache, and asking for it ties up less).
enum TWhen { Soon, Later };

// Asks for a line of memory ahead of its use; only a hint, so any address will do.
inline void Prefetch(uintptr_t AAt, TWhen AWhen = Soon) {
#if defined(__GNUC__) || defined(__clang__)
    if (AWhen == Soon)
        __builtin_prefetch(reinterpret_cast<const void*>(AAt));
    else
        __builtin_prefetch(reinterpret_cast<const void*>(AAt), 0, 1);
#else
    (void)AAt;
    (void)AWhen;
#endif
}

inline void Prefetch(const void* AAt, size_t ALines = 1) {
    for (size_t line = 0; line < ALines; ++line)
        Prefetch(reinterpret_cast<uintptr_t>(AAt) + line * 64);
}

// Reads ahead of a walk that goes forward through memory but learns each next place only from
// the one before it, as a walk along siblings does: whatever lies a fixed distance past the
// place reached is asked for, so that the places the walk comes to are at hand by then. The
// parser lays out nodes, and the text they point into, in document order.
class TReadAhead {
public:
    void Reached(const void* AAt) {
        const auto at = reinterpret_cast<uintptr_t>(AAt);
        // Out of step (the walk went back, or jumped past what was asked for): start again.
        if (at > FNext || FNext - at > Distance)
            FNext = at & ~uintptr_t(LineSize - 1);
        for (; FNext < at + Distance; FNext += LineSize)
            Prefetch(FNext, Later);
    }

private:
    static constexpr uintptr_t LineSize = 64, Distance = 8192;
    uintptr_t FNext = 0;
};

// One place where the output leaves the source, and what goes there.
struct TPatch {
    enum TKind : unsigned char { Value, Container, NewEntries } Kind;
    size_t Begin, End;
    const void* What;
};

// A set of characters looked up by table: every name and value of the section passes through
// one of these, so one load per character rather than one comparison per member.
class TCharSet {
public:
    explicit constexpr TCharSet(std::string_view AChars) {
        for (const char c : AChars)
            FIn[static_cast<unsigned char>(c)] = true;
    }
    bool Any(std::string_view AText) const {
        for (const char c : AText)
            if (FIn[static_cast<unsigned char>(c)])
                return true;
        return false;
    }

private:
    bool FIn[256] = {};
};

constexpr TCharSet EscapedInAttribute("&<>\"\t\n\r");
constexpr TCharSet EscapedInText("&<>");
constexpr TCharSet ResolvedInAttribute("&\r\n\t"); // references and normalised whitespace
constexpr TCharSet ResolvedInText("&\r");

void AppendEscapedAttribute(std::string& AOut, std::string_view AValue) {
    if (!EscapedInAttribute.Any(AValue))
        AOut += AValue;
    else
        AOut += XMLEscapeAttribute(AValue);
}

// Whether an element's raw text reads as AValue.
bool TextIs(std::string_view ARaw, std::string_view AValue) {
    if (!ResolvedInText.Any(ARaw))
        return ARaw == AValue;
    return XMLUnescape(ARaw, false) == AValue;
}

class TDeploySplicer {
public:
    explicit TDeploySplicer(const TXMLDocument& ADoc) : FDoc(ADoc), FSrc(ADoc.Source()) {}

    TDeploySectionEdit Run(TXMLNode ADeployment, const TDeployFileList& AList, bool AJoin) {
        FDeployment = ADeployment;
        // A list is usually about as long as the section it goes into, and about half of it
        // names entries the section has: a table for the list's count at half load, rounded up,
        // mostly takes both without growing, and a table kept small stays in the cache.
        FEntries.Reserve(static_cast<size_t>(AList.Count()) + 16);
        IndexEntries();
        const int count = AList.Count();
        FListLeft = static_cast<size_t>(count);
        // Lookups land all over the table and entries all over the tree, and waiting for each
        // in turn cost more than the work on them. So each list entry is fetched in stages,
        // a few entries before it is saved: the entry itself, its LocalName, the slot that
        // name hashes to, and then the source element and text that slot leads to. Lists are
        // mostly made in order, so reading ahead of the entries saved finds their platforms.
        constexpr int ObjectAhead = 8, NameAhead = 6, SlotAhead = 4, SourceAhead = 2;
        constexpr int Ring = 16; // more than ObjectAhead, a power of two
        const TDeployFile* files[Ring] = {};
        TReadAhead listAhead;
        uint32_t hashes[Ring] = {};
        for (int i = -ObjectAhead; i < count; ++i) {
            if (const int j = i + ObjectAhead; j < count) {
                const TDeployFile* file = AList.Items(j);
                files[j % Ring] = file;
                if (file)
                    Prefetch(&file->LocalName);
            }
            if (const int j = i + NameAhead; j >= 0 && j < count)
                if (const TDeployFile* file = files[j % Ring])
                    Prefetch(file->LocalName.data());
            if (const int j = i + SlotAhead; j >= 0 && j < count)
                hashes[j % Ring] = HashAhead(files[j % Ring]);
            if (const int j = i + SourceAhead; j >= 0 && j < count && files[j % Ring])
                PrefetchSource(hashes[j % Ring]);
            if (i < 0)
                continue;
            --FListLeft;
            if (const TDeployFile* file = files[i % Ring]) {
                listAhead.Reached(file);
                SaveDeployFile(*file, hashes[i % Ring]);
            }
        }
        TDeploySectionEdit edit;
        edit.Modified = FModified;
        if (FModified) {
            Emit(edit);
            if (AJoin) {
                size_t size = 0;
                for (const std::string_view piece : edit.Pieces)
                    size += piece.size();
                edit.Bytes.reserve(size);
                for (const std::string_view piece : edit.Pieces)
                    edit.Bytes += piece;
            }
        }
        return edit;
    }

private:
    // An entry of the section by its LocalName: the source element or one this save added,
    // with the source's values this save has looked at.
    struct TEntry {
        TXMLNode Source;
        TNewElement* Added = nullptr;
        TSourceValue* Values = nullptr;
        // How many lines of memory the source entry's nodes take, and its text from LocalName
        // on; 0 when not known.
        uint16_t NodeLines = 0, TextLines = 0;
    };

    // Entries by LocalName, first one kept: open addressing over small slots that point into one
    // array, as tens of thousands of entries are looked up once each.
    class TEntryIndex {
    public:
        struct TKeyed {
            std::string_view Key;
            TEntry Value;
        };

        void Reserve(size_t ACount) {
            size_t size = 16;
            while (size < ACount * 2)
                size *= 2;
            FSlots.assign(size, {});
        }
        static uint32_t Hash(std::string_view AKey) {
            return static_cast<uint32_t>(std::hash<std::string_view>()(AKey));
        }
        // Asks for the slot where a lookup of AHash starts, to have it at hand when it comes.
        void Prefetch(uint32_t AHash) const {
#if defined(__GNUC__) || defined(__clang__)
            __builtin_prefetch(&FSlots[AHash & (FSlots.size() - 1)]);
#else
            (void)AHash;
#endif
        }
        // The entry a lookup of AHash most likely finds, without reading any key: only a hint.
        const TKeyed* Likely(uint32_t AHash) const {
            const size_t mask = FSlots.size() - 1;
            for (size_t i = AHash & mask;; i = (i + 1) & mask) {
                const TSlot& slot = FSlots[i];
                if (!slot.Index)
                    return nullptr;
                if (slot.Hash == AHash)
                    return &FEntries[slot.Index - 1];
            }
        }
        TEntry* Find(std::string_view AKey, uint32_t AHash) {
            const TSlot& slot = FSlots[SlotOf(AKey, AHash)];
            return slot.Index ? &FEntries[slot.Index - 1].Value : nullptr;
        }
        void TryEmplace(std::string_view AKey, uint32_t AHash, const TEntry& AEntry) {
            if ((FEntries.size() + 1) * 2 > FSlots.size())
                Grow();
            TSlot& slot = FSlots[SlotOf(AKey, AHash)];
            if (slot.Index)
                return;
            FEntries.emplace_back() = {AKey, AEntry};
            slot = {AHash, static_cast<uint32_t>(FEntries.size())};
        }

    private:
        struct TSlot {
            uint32_t Hash = 0;
            uint32_t Index = 0; // into FEntries, plus one; 0 for a free slot
        };
        size_t SlotOf(std::string_view AKey, uint32_t AHash) const {
            const size_t mask = FSlots.size() - 1;
            for (size_t i = AHash & mask;; i = (i + 1) & mask) {
                const TSlot& slot = FSlots[i];
                if (!slot.Index || (slot.Hash == AHash && FEntries[slot.Index - 1].Key == AKey))
                    return i;
            }
        }
        void Grow() {
            FSlots.assign(std::max<size_t>(16, FSlots.size() * 2), {});
            for (size_t i = 0; i < FEntries.size(); ++i) {
                const uint32_t hash = Hash(FEntries[i].Key);
                FSlots[SlotOf(FEntries[i].Key, hash)] = {hash, static_cast<uint32_t>(i + 1)};
            }
        }
        std::vector<TSlot> FSlots;
        TPool<TKeyed> FEntries; // stays in place, so entries found stay valid
    };

    // Each entry goes in one step behind, so that its slot is fetched while the next is found; the
    // walk along the siblings reads ahead of itself, and notes how far each entry reaches.
    void IndexEntries() {
        std::string_view key;
        const char* raw = nullptr;
        uint32_t hash = 0;
        TReadAhead nodesAhead, textAhead;
        for (TXMLNode child = FDeployment.first_child(); child; child = child.next_sibling()) {
            nodesAhead.Reached(child.internal_object());
            textAhead.Reached(child.name());
            if (child.type() != pugi::node_element || std::strcmp(child.name(), "DeployFile") != 0)
                continue;
            const char* nextRaw = child.attribute("LocalName").value();
            const std::string_view nextKey = KeyOf(nextRaw);
            const uint32_t nextHash = TEntryIndex::Hash(nextKey);
            FEntries.Prefetch(nextHash);
            if (FLastExisting)
                FEntries.TryEmplace(
                    key, hash,
                    TEntry{FLastExisting, nullptr, nullptr,
                           LinesBetween(FLastExisting.internal_object(), child.internal_object()),
                           LinesBetween(raw, nextRaw)});
            key = nextKey;
            raw = nextRaw;
            hash = nextHash;
            FLastExisting = child;
        }
        if (FLastExisting)
            FEntries.TryEmplace(key, hash, TEntry{FLastExisting, nullptr, nullptr});
    }

    // The lines of memory from one place up to another a little after it; 0 for any other.
    static uint16_t LinesBetween(const void* AFrom, const void* ATo) {
        const auto from = reinterpret_cast<uintptr_t>(AFrom), to = reinterpret_cast<uintptr_t>(ATo);
        if (to <= from || to - from > MaxPrefetchLines * 64)
            return 0;
        return static_cast<uint16_t>((to - from + 63) / 64);
    }
    static constexpr size_t MaxPrefetchLines = 24;

    // Only a hint: saving the entries before it may still change what a name finds.
    void PrefetchSource(uint32_t AHash) {
        // The parser lays out an element's attributes and children just after it.
        const TEntryIndex::TKeyed* keyed = FEntries.Likely(AHash);
        if (!keyed || !keyed->Value.Source)
            return;
        const TEntry& entry = keyed->Value;
        Prefetch(entry.Source.internal_object(), entry.NodeLines ? entry.NodeLines : 8);
        Prefetch(keyed->Key.data(), entry.TextLines ? entry.TextLines : 4);
    }

    uint32_t HashAhead(const TDeployFile* AFile) const {
        if (!AFile)
            return 0;
        const uint32_t hash = TEntryIndex::Hash(AFile->LocalName);
        FEntries.Prefetch(hash);
        return hash;
    }

    // An attribute's value as a key: its raw text when nothing in it needs resolving.
    std::string_view KeyOf(std::string_view ARaw) {
        if (!ResolvedInAttribute.Any(ARaw))
            return ARaw;
        return FStrings.emplace_back(XMLUnescape(ARaw, true));
    }

    // A value as the file holds it: the value itself unless something in it needs escaping.
    std::string_view EscapedText(const std::string& AValue) {
        if (!EscapedInText.Any(AValue))
            return AValue;
        return FStrings.emplace_back(XMLEscapeText(AValue));
    }

    void SaveDeployFile(const TDeployFile& AFile, uint32_t AHash) {
        TEntry* entry = FEntries.Find(AFile.LocalName, AHash);
        if (!entry) {
            AddDeployFile(AFile, AHash);
            FModified = true;
            return;
        }
        FEntry = entry;
        // An entry this save added and has rendered may change now: render the block anew.
        if (!entry->Source && entry->Added->Format == FBeforeLastFormat.get())
            FBlockStale = true;
        if (!entry->Source && entry->Added->Unbuilt)
            BuildChildren(*entry->Added);
        for (const TDeployFilePlatform* platform : AFile.Platforms)
            if (platform) {
                if (entry->Source)
                    SavePlatform(entry->Source, *platform);
                else
                    SavePlatform(*entry->Added, *platform);
            }
    }

    // New entries go just before the entry that was last when the file was read, each followed
    // by that entry's leading formatting; without such an entry, after the section's children.
    void AddDeployFile(const TDeployFile& AFile, uint32_t AHash) {
        TNewElement* node;
        if (FLastExisting) {
            if (!FBeforeLastFormat) {
                FBeforeLastLead = FormattingBefore(FLastExisting);
                FBeforeLastFormat = std::make_unique<TFormat>();
                FBeforeLastFormat->Own = IndentOfFormatting(FBeforeLastLead);
                FBeforeLastFormat->Parent = IndentBefore(FDeployment);
            }
            node = &FElements.emplace_back();
            node->Format = FBeforeLastFormat.get();
            FBeforeLast.push_back(node);
        } else {
            node = &AddChild(FDeployment);
        }
        node->Name = "DeployFile";
        node->File = &AFile;
        FEntries.TryEmplace(AFile.LocalName, AHash, TEntry{TXMLNode(), node, nullptr});
        if (FLastExisting && PlatformsDistinct(AFile)) {
            // What its children would render to depends on the list entry alone.
            node->Unbuilt = true;
            if (HasPlatform(AFile)) {
                ChildFormat(ChildFormat(*node->Format));
                FModified = true;
            }
        } else {
            BuildChildren(*node);
        }
        if (FLastExisting)
            RenderIntoBlock(*node);
    }

    void BuildChildren(TNewElement& ADeployFile) {
        ADeployFile.Unbuilt = false;
        for (const TDeployFilePlatform* platform : ADeployFile.File->Platforms)
            if (platform)
                SavePlatform(ADeployFile, *platform);
    }

    static bool HasPlatform(const TDeployFile& AFile) {
        for (const TDeployFilePlatform* platform : AFile.Platforms)
            if (platform)
                return true;
        return false;
    }

    // Whether no platform is named twice (the second would change the first).
    static bool PlatformsDistinct(const TDeployFile& AFile) {
        const auto& platforms = AFile.Platforms;
        for (int i = 0; i < platforms.Count(); ++i)
            for (int j = 0; j < i; ++j)
                if (platforms.Items(i) && platforms.Items(j) &&
                    platforms.Items(i)->Platform_ == platforms.Items(j)->Platform_)
                    return false;
        return true;
    }

    // New entries are rendered as they are added, while the list's strings they are made of
    // are still in the cache, into one block at the start of the rendered text. An entry the
    // list names again later makes the block stale, and Emit renders it anew.
    void RenderIntoBlock(const TNewElement& AEntry) {
        if (FBlockStale)
            return;
        std::string& out = *FRendered;
        const size_t before = out.size();
        Render(AEntry, out);
        out += FBeforeLastLead;
        if (before == 0) {
            // The rest of the list may add as many entries again, about as long as this one:
            // growing the block by doubling would copy it, megabytes, a few times over. Pages of
            // the reserve that stay unused are never touched.
            const size_t entry = out.size();
            out.reserve(entry + (entry + entry / 4) * FListLeft + 4096);
        }
        FBlockEnd = out.size();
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
            platform = FindPlatform(added->FirstChild, APlatform.Platform_);
        if (!platform)
            platform = &NewPlatform(AddChild(ADeployFile), APlatform.Platform_);
        SaveValues(*platform, APlatform);
    }

    void SavePlatform(TNewElement& ADeployFile, const TDeployFilePlatform& APlatform) {
        TNewElement* platform = FindPlatform(ADeployFile.FirstChild, APlatform.Platform_);
        if (!platform)
            platform = &NewPlatform(AddChild(ADeployFile), APlatform.Platform_);
        SaveValues(*platform, APlatform);
    }

    TNewElement& NewPlatform(TNewElement& APlatform, const std::string& AName) {
        APlatform.Name = "Platform";
        APlatform.PlatformName = AName;
        FModified = true;
        return APlatform;
    }

    static TNewElement* FindPlatform(TNewElement* AFirst, std::string_view APlatform) {
        for (TNewElement* child = AFirst; child; child = child->Next)
            if (child->PlatformName == APlatform && std::string_view(child->Name) == "Platform")
                return child;
        return nullptr;
    }

    static TNewElement* FindValue(TNewElement* AFirst, std::string_view AName) {
        for (TNewElement* child = AFirst; child; child = child->Next)
            if (AName == child->Name)
                return child;
        return nullptr;
    }

    static constexpr const char* ValueNames[] = {"RemoteDir", "RemoteName", "Overwrite", "Enabled"};

    static const std::string& ValueOf(const TDeployFilePlatform& AValues, size_t AIndex) {
        switch (AIndex) {
        case 0:
            return AValues.RemoteDir;
        case 1:
            return AValues.RemoteName;
        case 2:
            return AValues.Overwrite;
        default:
            return AValues.Enabled;
        }
    }

    // The values of a Platform of the source, whose children are looked at once for all of
    // them: the first child of each name, as child() finds it.
    void SaveValues(TXMLNode APlatform, const TDeployFilePlatform& AValues) {
        const size_t count = AValues.Enabled.empty() ? 3 : 4;
        TXMLNode found[4];
        size_t missing = count;
        for (TXMLNode child = APlatform.first_child(); child && missing > 0;
             child = child.next_sibling()) {
            const char* name = child.name();
            if (!*name)
                continue;
            for (size_t i = 0; i < count; ++i)
                if (!found[i] && std::strcmp(name, ValueNames[i]) == 0) {
                    found[i] = child;
                    --missing;
                    break;
                }
        }
        for (size_t i = 0; i < count; ++i)
            SetValue(APlatform, found[i], ValueNames[i], ValueOf(AValues, i));
    }

    void SaveValues(TNewElement& APlatform, const TDeployFilePlatform& AValues) {
        const size_t count = AValues.Enabled.empty() ? 3 : 4;
        for (size_t i = 0; i < count; ++i)
            SetValue(APlatform, ValueNames[i], ValueOf(AValues, i));
    }

    void SetValue(TXMLNode APlatform, TXMLNode AChild, const char* AName,
                  const std::string& AValue) {
        if (AChild) {
            if (AChild.type() != pugi::node_element)
                GiveUp();
            SetSourceValue(AChild, AValue);
            return;
        }
        TNewElement* child = nullptr;
        if (TSourceContainer* added = FindContainer(APlatform))
            child = FindValue(added->FirstChild, AName);
        if (!child) {
            child = &AddChild(APlatform);
            child->Name = AName;
            FModified = true;
        }
        SetText(*child, AValue);
    }

    void SetValue(TNewElement& APlatform, const char* AName, const std::string& AValue) {
        TNewElement* child = FindValue(APlatform.FirstChild, AName);
        if (!child) {
            child = &AddChild(APlatform);
            child->Name = AName;
            FModified = true;
        }
        SetText(*child, AValue);
    }

    void SetText(TNewElement& AElement, const std::string& AValue) {
        if (!TextIs(AElement.Text, AValue)) {
            AElement.Text = EscapedText(AValue);
            FModified = true;
        }
    }

    void SetSourceValue(TXMLNode AElement, const std::string& AValue) {
        const size_t offset = static_cast<size_t>(AElement.offset_debug());
        // A value this save has changed already (the list names the entry twice) is compared
        // with what it holds now.
        TSourceValue* value = nullptr;
        for (TSourceValue* seen = FEntry->Values; seen && !value; seen = seen->Next)
            if (seen->Offset == offset)
                value = seen;
        if (!value) {
            TXMLNode first = AElement.first_child();
            if (first && first.type() == pugi::node_pcdata && !first.next_sibling()) {
                // The usual shape, one piece of text: read where the parser left it, raw and
                // ended where '<' stood, and noted only when it changes.
                const std::string_view raw = first.value();
                if (TextIs(raw, AValue))
                    return;
                value = &TextValue(AElement, offset, raw);
            } else {
                value = &SourceValue(AElement, offset);
            }
        }
        if (!TextIs(value->Raw, AValue)) {
            value->Raw = EscapedText(AValue);
            value->Changed = true;
            FModified = true;
        }
    }

    TSourceValue& NewValue(TXMLNode AElement, size_t AOffset) {
        TSourceValue& value = FValues.emplace_back();
        value.Offset = AOffset;
        value.Next = FEntry->Values;
        FEntry->Values = &value;
        value.Name = AElement.name();
        return value;
    }

    // A value element whose content is the one piece of text ARaw.
    TSourceValue& TextValue(TXMLNode AElement, size_t AOffset, std::string_view ARaw) {
        const size_t at = FDoc.SourceOffset(ARaw.data());
        if (at == std::string::npos || at == 0 || FSrc[at - 1] != '>' ||
            at + ARaw.size() >= FSrc.size() || FSrc[at + ARaw.size()] != '<')
            GiveUp();
        TSourceValue& value = NewValue(AElement, AOffset);
        value.Tag.End = at;
        value.ContentEnd = at + ARaw.size();
        value.Raw = std::string_view(FSrc).substr(at, ARaw.size());
        return value;
    }

    // A value element's text as it stands, read from the source: nothing or one piece of text
    // (which may be only blanks); comments or markup inside are left to the document way.
    TSourceValue& SourceValue(TXMLNode AElement, size_t AOffset) {
        TXMLNode first = AElement.first_child();
        if (first && (first.type() != pugi::node_pcdata || first.next_sibling()))
            GiveUp();
        TSourceValue& value = NewValue(AElement, AOffset);
        value.Tag = StartTag(AElement);
        value.ContentEnd = value.Tag.End;
        if (!value.Tag.SelfClosing) {
            value.ContentEnd = FSrc.find('<', value.Tag.End);
            if (value.ContentEnd == std::string::npos)
                GiveUp();
            value.Raw =
                std::string_view(FSrc).substr(value.Tag.End, value.ContentEnd - value.Tag.End);
        }
        return value;
    }

    // A new child of an element of the source, after its last child, preceded by the formatting
    // that precedes that one; the first child of an element without children is indented one
    // level deeper than the element.
    TNewElement& AddChild(TXMLNode AParent) {
        const size_t key = static_cast<size_t>(AParent.offset_debug());
        auto [it, added] = FContainers.try_emplace(key);
        TSourceContainer& container = it->second;
        if (added) {
            container.Own = IndentBefore(AParent);
            if (TXMLNode last = AParent.last_child()) {
                if (last.type() != pugi::node_element && last.type() != pugi::node_comment)
                    GiveUp();
                container.Begin = container.End = NodeEnd(last);
                container.Lead = FormattingBefore(last);
            } else {
                if (!container.Own.Known)
                    GiveUp();
                const std::string& indent = container.Own.Indent;
                const std::string& lb = container.Own.LineBreak;
                container.Lead = lb + indent + IndentUnit(indent, IndentBefore(AParent.parent()));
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
            container.ChildFormat.Own = IndentOfFormatting(container.Lead);
            container.ChildFormat.Parent = container.Own;
        }
        return Link(container.FirstChild, container.LastChild, &container.ChildFormat);
    }

    TNewElement& AddChild(TNewElement& AParent) {
        return Link(AParent.FirstChild, AParent.LastChild, &ChildFormat(*AParent.Format));
    }

    // The format of the children of elements of AFormat.
    static TFormat& ChildFormat(TFormat& AFormat) {
        TFormat& format = AFormat;
        if (!format.ChildrenReady) {
            if (!format.Own.Known)
                GiveUp();
            const std::string& indent = format.Own.Indent;
            format.ChildLead = format.Own.LineBreak + indent + IndentUnit(indent, format.Parent);
            format.Closing = format.Own.LineBreak + indent;
            format.Children = std::make_unique<TFormat>();
            format.Children->Own = IndentOfFormatting(format.ChildLead);
            format.Children->Parent = format.Own;
            format.ChildrenReady = true;
        }
        return *format.Children;
    }

    TNewElement& Link(TNewElement*& AFirst, TNewElement*& ALast, TFormat* AFormat) {
        TNewElement& child = FElements.emplace_back();
        child.Format = AFormat;
        (ALast ? ALast->Next : AFirst) = &child;
        ALast = &child;
        return child;
    }

    TSourceContainer* FindContainer(TXMLNode AElement) {
        if (FContainers.empty())
            return nullptr;
        const auto it = FContainers.find(static_cast<size_t>(AElement.offset_debug()));
        return it == FContainers.end() ? nullptr : &it->second;
    }

    static bool AttributeIs(TXMLNode ANode, const char* AName, const std::string& AValue) {
        pugi::xml_attribute a = ANode.attribute(AName);
        if (!a)
            return AValue.empty();
        const std::string_view raw = a.value();
        if (!ResolvedInAttribute.Any(raw))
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
        return std::string(FSrc.substr(b, start - b));
    }

    TIndent IndentBefore(TXMLNode AElement) const {
        if (!AElement || AElement.type() != pugi::node_element)
            return {};
        return IndentOfFormatting(FormattingBefore(AElement));
    }

    // ---- writing

    static void Render(const TNewElement& AElement, std::string& AOut) {
        if (AElement.Unbuilt) {
            RenderUnbuilt(AElement, AOut);
            return;
        }
        AOut += '<';
        AOut += AElement.Name;
        if (AElement.File) {
            AOut += " LocalName=\"";
            AppendEscapedAttribute(AOut, AElement.File->LocalName);
            AOut += "\" Class=\"";
            AppendEscapedAttribute(AOut, AElement.File->Class_);
            AOut += '"';
        } else if (std::string_view(AElement.Name) == "Platform") {
            AOut += " Name=\"";
            AppendEscapedAttribute(AOut, AElement.PlatformName);
            AOut += '"';
        }
        if (AElement.FirstChild) {
            AOut += '>';
            for (const TNewElement* child = AElement.FirstChild; child; child = child->Next) {
                AOut += AElement.Format->ChildLead;
                Render(*child, AOut);
            }
            AOut += AElement.Format->Closing;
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

    // A DeployFile as Render renders the children SavePlatform would give it: each platform
    // with its values, a value without text as an empty element. The pieces are visited twice,
    // to size the output once and then copy into it, as tens of thousands of entries come to
    // hundreds of thousands of pieces.
    static void RenderUnbuilt(const TNewElement& AElement, std::string& AOut) {
        size_t size = 0;
        const bool escaped = VisitUnbuilt<true>(
            AElement, [&](std::string_view APiece) { size += APiece.size(); });
        const size_t at = AOut.size();
        AOut.resize(at + size);
        char* out = AOut.data() + at;
        const auto copy = [&](std::string_view APiece) {
            std::memcpy(out, APiece.data(), APiece.size());
            out += APiece.size();
        };
        // Values are seldom escaped: then the second visit need not look for what to escape.
        if (escaped)
            VisitUnbuilt<true>(AElement, copy);
        else
            VisitUnbuilt<false>(AElement, copy);
    }

    // Whether any value was escaped; with AEscape false, values are put as they are.
    template <bool AEscape, typename TPut>
    static bool VisitUnbuilt(const TNewElement& AElement, TPut APut) {
        using namespace std::string_view_literals;
        const TDeployFile& file = *AElement.File;
        bool escaped = false;
        auto putEscaped = [&](std::string_view AValue, const TCharSet& ASet, bool AAttribute) {
            if constexpr (!AEscape) {
                APut(AValue);
            } else if (!ASet.Any(AValue)) {
                APut(AValue);
            } else { // rare; the second visit makes it again
                escaped = true;
                APut(AAttribute ? XMLEscapeAttribute(AValue) : XMLEscapeText(AValue));
            }
        };
        APut("<DeployFile LocalName=\""sv);
        putEscaped(file.LocalName, EscapedInAttribute, true);
        APut("\" Class=\""sv);
        putEscaped(file.Class_, EscapedInAttribute, true);
        if (!HasPlatform(file)) {
            APut("\"/>"sv);
            return escaped;
        }
        APut("\">"sv);
        const TFormat& format = *AElement.Format;
        const TFormat& platformFormat = *format.Children;
        for (const TDeployFilePlatform* platform : file.Platforms) {
            if (!platform)
                continue;
            APut(format.ChildLead);
            APut("<Platform Name=\""sv);
            putEscaped(platform->Platform_, EscapedInAttribute, true);
            APut("\">"sv);
            const size_t count = platform->Enabled.empty() ? 3 : 4;
            for (size_t i = 0; i < count; ++i) {
                const std::string& value = ValueOf(*platform, i);
                const std::string_view name = ValueNames[i];
                APut(platformFormat.ChildLead);
                APut("<"sv);
                APut(name);
                if (value.empty()) {
                    APut("/>"sv);
                    continue;
                }
                APut(">"sv);
                putEscaped(value, EscapedInText, false);
                APut("</"sv);
                APut(name);
                APut(">"sv);
            }
            APut(platformFormat.Closing);
            APut("</Platform>"sv);
        }
        APut(format.Closing);
        APut("</DeployFile>"sv);
        return escaped;
    }

    void WritePatch(const TPatch& APatch, std::string& AOut) const {
        switch (APatch.Kind) {
        case TPatch::Value: {
            const auto& value = *static_cast<const TSourceValue*>(APatch.What);
            if (value.Tag.SelfClosing) {
                AOut += '>';
                AOut += value.Raw;
                AOut += "</";
                AOut += value.Name;
                AOut += '>';
            } else {
                AOut += value.Raw;
            }
            break;
        }
        case TPatch::Container: {
            const auto& container = *static_cast<const TSourceContainer*>(APatch.What);
            AOut += container.Before;
            for (const TNewElement* child = container.FirstChild; child; child = child->Next) {
                AOut += container.Lead;
                Render(*child, AOut);
            }
            AOut += container.After;
            break;
        }
        case TPatch::NewEntries: // the block is stale
            for (const TNewElement* entry : FBeforeLast) {
                Render(*entry, AOut);
                AOut += FBeforeLastLead;
            }
            break;
        }
    }

    // The output as pieces: the source's untouched ranges as they lie, and what the patches
    // put in between rendered into one string, so a large file is never copied whole.
    void Emit(TDeploySectionEdit& AEdit) {
        std::vector<TPatch> patches;
        patches.reserve(FValues.size() + FContainers.size() + 1);
        for (size_t i = 0; i < FValues.size(); ++i) {
            const TSourceValue& value = FValues[i];
            if (!value.Changed)
                continue;
            if (!value.Tag.SelfClosing)
                patches.push_back({TPatch::Value, value.Tag.End, value.ContentEnd, &value});
            else if (!value.Raw.empty())
                patches.push_back({TPatch::Value, value.Tag.TailBegin, value.Tag.End, &value});
        }
        for (const auto& [key, container] : FContainers)
            patches.push_back({TPatch::Container, container.Begin, container.End, &container});
        if (!FBeforeLast.empty()) {
            const size_t at = StartOf(FLastExisting);
            patches.push_back({TPatch::NewEntries, at, at, nullptr});
        }
        const auto byPlace = [](const TPatch& A, const TPatch& B) { return A.Begin < B.Begin; };
        // Lists usually follow the file, and so do the patches.
        if (!std::is_sorted(patches.begin(), patches.end(), byPlace))
            std::sort(patches.begin(), patches.end(), byPlace);

        // Where each piece lies: a range of the source, or (FromRendered) of the rendered text,
        // which still grows, so views into it are made at the end.
        struct TRange {
            bool FromRendered;
            size_t Begin, Size;
        };
        std::vector<TRange> ranges;
        ranges.reserve(patches.size() * 2 + 2);
        std::shared_ptr<std::string> rendered = std::move(FRendered);
        // About what the new elements and changed values come to, so it seldom grows.
        const bool blockReady = !FBlockStale && FBlockEnd > 0;
        rendered->reserve(rendered->size() + (blockReady ? 0 : FElements.size() * 96) +
                          FValues.size() * 32 + 4096);
        size_t renderedFrom = rendered->size();
        if (FDoc.HasBOM())
            rendered->append(Utf8Bom);
        size_t pos = 0;
        auto closeRendered = [&] {
            if (rendered->size() > renderedFrom)
                ranges.push_back({true, renderedFrom, rendered->size() - renderedFrom});
            renderedFrom = rendered->size();
        };
        // A changed value's new text mostly lies in the list's entry, anywhere in memory: it is
        // asked for a few patches before it is copied.
        constexpr size_t TextAhead = 8;
        for (size_t i = 0; i < patches.size(); ++i) {
            const TPatch& patch = patches[i];
            if (i + TextAhead < patches.size() && patches[i + TextAhead].Kind == TPatch::Value)
                Prefetch(static_cast<const TSourceValue*>(patches[i + TextAhead].What)->Raw.data());
            if (patch.Begin < pos || patch.End < patch.Begin || patch.End > FSrc.size())
                GiveUp(); // two edits on one range: not a shape this knows
            if (patch.Begin > pos) {
                closeRendered();
                ranges.push_back({false, pos, patch.Begin - pos});
            }
            if (patch.Kind == TPatch::NewEntries && blockReady) {
                closeRendered();
                ranges.push_back({true, 0, FBlockEnd});
            } else {
                WritePatch(patch, *rendered);
            }
            pos = patch.End;
        }
        closeRendered();
        if (pos < FSrc.size())
            ranges.push_back({false, pos, FSrc.size() - pos});

        AEdit.Pieces.reserve(ranges.size());
        const std::string_view src = FSrc;
        const std::string_view out = *rendered;
        for (const TRange& range : ranges)
            AEdit.Pieces.push_back((range.FromRendered ? out : src).substr(range.Begin, range.Size));
        AEdit.Rendered = std::move(rendered);
    }

    const TXMLDocument& FDoc;
    const std::string_view FSrc;
    TXMLNode FDeployment;
    TXMLNode FLastExisting;
    bool FModified = false;
    TEntryIndex FEntries;
    TEntry* FEntry = nullptr;         // the source entry being saved
    std::deque<std::string> FStrings; // resolved keys and escaped values the views point at
    TPool<TNewElement> FElements;
    TPool<TSourceValue> FValues; // the source's values this save changes
    std::unordered_map<size_t, TSourceContainer> FContainers; // by element name offset
    std::vector<TNewElement*> FBeforeLast;
    std::shared_ptr<std::string> FRendered = std::make_shared<std::string>();
    size_t FBlockEnd = 0; // the rendered block of FBeforeLast is [0, FBlockEnd) of FRendered
    bool FBlockStale = false;
    size_t FListLeft = 0; // entries of the list after the one being saved
    std::string FBeforeLastLead;
    std::unique_ptr<TFormat> FBeforeLastFormat;
};

} // namespace

std::optional<TDeploySectionEdit> EditDeploySectionBySplice(const TXMLDocument& AScanned,
                                                            const TDeployFileList& ADeployFileList,
                                                            bool AJoin) {
    if (AScanned.CodePage() != "UTF-8" || !AScanned.ReadsFaithfully())
        return std::nullopt;
    TXMLNode deployment;
    if (const TDeploySectionProblem problem = FindDeploySection(AScanned, deployment);
        problem != TDeploySectionProblem::None)
        return TDeploySectionEdit{problem, false, {}, {}, {}};
    try {
        return TDeploySplicer(AScanned).Run(deployment, ADeployFileList, AJoin);
    } catch (const TGiveUp&) {
        return std::nullopt;
    }
}

} // namespace velto
