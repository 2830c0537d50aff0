/*
 * Loads XML from a file or from bytes and works out its encoding from a BOM, the declared
 * encoding, UTF-8 validity or the fallback ANSI code page. It decodes the text to UTF-8 source
 * text, which it keeps, and parses a copy of that text in place with pugixml, leaving values raw.
 * It then rejects documents pugixml would accept but that are not well formed at the top level,
 * and in Edit mode records unusual end-tag spellings. Saving runs TXMLWriter over the tree: it
 * copies source bytes for every unchanged tag, attribute and run of whitespace, rebuilds only what
 * changed, and encodes the result back to the file's encoding. It refuses to save when the text
 * did not decode faithfully. The free helpers read and write text and attributes with escaping,
 * and insert or remove children while keeping the whitespace nodes that hold the indentation.
 */
#include "common/xml_document.h"

#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "common/platform/encoding.h"
#include "common/platform/file_system.h"
#include "common/strings.h"

namespace velto {

namespace {

// Raw values: no entity resolution, no line-end or attribute whitespace conversion, so a
// value holds exactly the bytes of the file and unchanged parts can be written back as read.
constexpr unsigned ParseOptions =
    (pugi::parse_full | pugi::parse_ws_pcdata) &
    ~(pugi::parse_eol | pugi::parse_escapes | pugi::parse_wconv_attribute);

bool IsXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// An empty string counts as all space, so an empty pcdata node is treated as formatting too.
bool IsAllSpace(const char* s) {
    for (; *s; ++s)
        if (!IsXMLSpace(*s))
            return false;
    return true;
}

// Whitespace-only text between elements: indentation, not content.
bool IsFormatting(TXMLNode ANode) {
    return ANode.type() == pugi::node_pcdata && IsAllSpace(ANode.value());
}

// Looks only at the first 256 bytes, and only when they begin exactly with "<?xml", so leading
// blanks hide a declaration. The word encoding must come before "?>" when that appears; the value
// runs from the next quote to the same quote again. Example: <?xml version="1.0"
// encoding='windows-1252'?> gives windows-1252. Returns empty when there is no usable declaration.
std::string DeclaredEncoding(std::string_view ABytes) {
    std::string_view head = ABytes.substr(0, std::min<size_t>(ABytes.size(), 256));
    if (head.substr(0, 5) != "<?xml")
        return {};
    size_t end = head.find("?>");
    size_t at = head.find("encoding");
    if (at == std::string_view::npos || (end != std::string_view::npos && at > end))
        return {};
    size_t q = head.find_first_of("\"'", at);
    if (q == std::string_view::npos)
        return {};
    size_t q2 = head.find(head[q], q + 1);
    if (q2 == std::string_view::npos)
        return {};
    return std::string(head.substr(q + 1, q2 - q - 1));
}

// Exact match, ignoring ASCII case: "UTF-8" and "utf8" count, "utf-8-sig" does not.
bool IsUtf8Label(const std::string& s) {
    const std::string l = AsciiLowerCase(s);
    return l == "utf-8" || l == "utf8";
}

// A prefix test, so UTF-16LE, utf-16be, utf16 and UCS-2 all count as UTF-16 labels.
bool IsUtf16Label(const std::string& s) {
    const std::string l = AsciiLowerCase(s);
    return l.rfind("utf-16", 0) == 0 || l.rfind("utf16", 0) == 0 || l.rfind("ucs-2", 0) == 0;
}

// Swaps each adjacent byte pair, turning UTF-16BE into UTF-16LE and back; an odd final byte stays
// where it is.
std::string SwapBytePairs(std::string_view ABytes) {
    std::string out(ABytes);
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        std::swap(out[i], out[i + 1]);
    return out;
}

// One attribute as written in the file: [Begin, End) covers its leading whitespace, name,
// '=', quotes and raw value.
struct TSourceAttr {
    size_t Begin, End;
    size_t ValueBegin; // after the opening quote
    std::string_view Name, Value;
};

// A start tag (or the declaration) as written in the file.
struct TSourceTag {
    size_t Begin = 0, End = 0; // the whole tag, from '<' to after '>'
    size_t TailBegin = 0;      // whitespace and "/>", ">" or "?>" at the end
    bool SelfClosing = false;
    std::vector<TSourceAttr> Attrs;
};

// ALt is the position of '<' and APrefix is the length of the opener (1 for "<", 2 for "<?"). The
// tag name is skipped, then attributes are read until the tail. Any surprise returns false: end of
// text, a missing '=', an unquoted value or attributes with no space between them. Example: for <a
// x="1" y='2' />, x has Begin 2 and End 9, y has Begin 9 and End 15, TailBegin is 15, SelfClosing
// is true and End is 18.
bool ParseSourceTag(std::string_view s, size_t ALt, size_t APrefix, TSourceTag& ATag) {
    size_t i = ALt + APrefix;
    while (i < s.size() && !IsXMLSpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '?')
        ++i;
    ATag.Begin = ALt;
    ATag.Attrs.clear();
    for (;;) {
        const size_t wsBegin = i;
        while (i < s.size() && IsXMLSpace(s[i]))
            ++i;
        if (i >= s.size())
            return false;
        // The tail is '>' or "/>" or "?>". TailBegin is the start of the blanks before it, so
        // those blanks are copied along with the tail.
        if (s[i] == '>' || ((s[i] == '/' || s[i] == '?') && i + 1 < s.size() && s[i + 1] == '>')) {
            ATag.TailBegin = wsBegin;
            ATag.SelfClosing = s[i] == '/';
            ATag.End = i + (s[i] == '>' ? 1 : 2);
            return true;
        }
        if (i == wsBegin)
            return false; // attributes must be separated by whitespace
        const size_t nameBegin = i;
        while (i < s.size() && !IsXMLSpace(s[i]) && s[i] != '=')
            ++i;
        const size_t nameEnd = i;
        while (i < s.size() && IsXMLSpace(s[i]))
            ++i;
        if (i >= s.size() || s[i] != '=')
            return false;
        ++i;
        while (i < s.size() && IsXMLSpace(s[i]))
            ++i;
        if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
            return false;
        const char quote = s[i++];
        const size_t valueBegin = i;
        while (i < s.size() && s[i] != quote)
            ++i;
        if (i >= s.size())
            return false;
        // Begin includes the blanks before the name, so copying from the first attribute's Begin
        // to the last one's End reproduces the spacing between all of them.
        ATag.Attrs.push_back({wsBegin, i + 1, valueBegin, s.substr(nameBegin, nameEnd - nameBegin),
                              s.substr(valueBegin, i - valueBegin)});
        ++i;
    }
}

// Uses single quotes only when the value holds a double quote and no single quote; otherwise it
// uses double quotes. The value goes out as stored, and values in this tree are kept in escaped
// form.
std::string QuoteAttribute(const char* AName, const char* ARawValue) {
    const char quote = std::strchr(ARawValue, '"') && !std::strchr(ARawValue, '\'') ? '\'' : '"';
    std::string out = " ";
    out += AName;
    out += '=';
    out += quote;
    out += ARawValue;
    out += quote;
    return out;
}

// The last line of the whitespace that precedes a node: its indentation.
bool IndentBefore(TXMLNode ANode, std::string_view& AIndent, std::string_view& ALineBreak) {
    // Needs the previous sibling to be a formatting node that holds a line break. AIndent is what
    // follows its last '\n', and the line break is CR LF when a '\r' comes before that '\n'.
    // Example: "\r\n    " gives the indent "    " and the line break "\r\n".
    TXMLNode prev = ANode.previous_sibling();
    if (!prev || !IsFormatting(prev))
        return false;
    std::string_view ws = prev.value();
    size_t nl = ws.find_last_of('\n');
    if (nl == std::string_view::npos)
        return false;
    AIndent = ws.substr(nl + 1);
    ALineBreak = nl > 0 && ws[nl - 1] == '\r' ? "\r\n" : "\n";
    return true;
}

} // namespace

// Writes a document back, reusing the source bytes of every unchanged tag.
class TXMLWriter {
public:
    // Holds references only: the document and the output string must outlive the writer. FSrc is
    // the decoded UTF-8 text that all node offsets refer to.
    TXMLWriter(const TXMLDocument& ADoc, std::string& AOut)
        : FDoc(ADoc), FSrc(ADoc.FSource), FOut(AOut) {}

    // Between top-level nodes the writer copies the whitespace the source had before each node,
    // found by stepping back from its '<' over blanks. A node made after loading has no source
    // position, so it gets the document's line break instead, except when it comes first. The
    // reserve leaves an eighth extra for added text.
    void WriteDocument() {
        FOut.reserve(FSrc.size() + FSrc.size() / 8);
        bool first = true;
        for (TXMLNode n = FDoc.FDoc.first_child(); n; n = n.next_sibling()) {
            const ptrdiff_t start = SourceStart(n);
            if (start >= 0) {
                size_t b = static_cast<size_t>(start);
                while (b > 0 && IsXMLSpace(FSrc[b - 1]))
                    --b;
                FOut.append(FSrc, b, static_cast<size_t>(start) - b);
            } else if (!first) {
                FOut += FDoc.FLineBreak;
            }
            WriteNode(n);
            first = false;
        }
        size_t e = FSrc.size();
        while (e > 0 && IsXMLSpace(FSrc[e - 1]))
            --e;
        // Trailing whitespace of the source, such as a final CR LF, is copied after the last node.
        if (!FSrc.empty() && e < FSrc.size())
            FOut.append(FSrc, e, std::string::npos);
    }

    // Where the node's markup starts in the source, or -1 for a node made after loading.
    ptrdiff_t SourceStart(TXMLNode ANode) const {
        // pugixml's offset_debug gives the offset of a node's name or value, which lies after the
        // markup opener. The opener's length is therefore subtracted and its text checked: <root>
        // at offset 10 reports 11, and at(10, "<") returns 10. An offset that does not land just
        // after the expected opener yields -1. A document type is found by searching backward for
        // "<!DOCTYPE".
        const ptrdiff_t off = ANode.offset_debug();
        if (off < 0 || static_cast<size_t>(off) > FSrc.size())
            return -1;
        auto at = [&](ptrdiff_t APos, std::string_view APrefix) -> ptrdiff_t {
            if (APos < 0 || FSrc.compare(static_cast<size_t>(APos), APrefix.size(), APrefix) != 0)
                return -1;
            return APos;
        };
        switch (ANode.type()) {
        case pugi::node_element:
            return at(off - 1, "<");
        case pugi::node_declaration:
        case pugi::node_pi:
            return at(off - 2, "<?");
        case pugi::node_comment:
            return at(off - 4, "<!--");
        case pugi::node_cdata:
            return at(off - 9, "<![CDATA[");
        case pugi::node_doctype: {
            size_t p = FSrc.rfind("<!DOCTYPE", static_cast<size_t>(off));
            return p == std::string::npos ? -1 : static_cast<ptrdiff_t>(p);
        }
        default:
            return -1;
        }
    }

private:
    // The name comparison makes an element whose name was changed after loading fail, so it is
    // written fresh rather than from the old tag. The strlen guard only keeps the view from
    // reaching past the source's size.
    bool SourceTagOf(TXMLNode ANode, size_t APrefix, TSourceTag& ATag) const {
        const ptrdiff_t start = SourceStart(ANode);
        if (start < 0 || !ParseSourceTag(FSrc, static_cast<size_t>(start), APrefix, ATag))
            return false;
        // The tag must still name this node.
        std::string_view name(FSrc.data() + start + APrefix,
                              std::strlen(ANode.name()) <= FSrc.size() ? std::strlen(ANode.name())
                                                                       : 0);
        return name == ANode.name();
    }

    // Attributes, reusing the source text of each one that is unchanged.
    void WriteAttributes(TXMLNode ANode, const TSourceTag* ATag) {
        if (ATag && ATag->Attrs.size() == static_cast<size_t>(std::distance(
                                               ANode.attributes_begin(), ANode.attributes_end()))) {
            bool same = true;
            size_t k = 0;
            for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute(), ++k)
                if (ATag->Attrs[k].Name != a.name() || ATag->Attrs[k].Value != a.value()) {
                    same = false;
                    break;
                }
            if (same) {
                if (!ATag->Attrs.empty())
                    FOut.append(FSrc, ATag->Attrs.front().Begin,
                                ATag->Attrs.back().End - ATag->Attrs.front().Begin);
                return;
            }
        }
        for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute()) {
            const TSourceAttr* src = nullptr;
            const TSourceAttr* named = nullptr;
            // Only the first source attribute with that name is considered.
            if (ATag)
                for (const auto& sa : ATag->Attrs)
                    if (sa.Name == a.name()) {
                        named = &sa;
                        if (sa.Value == a.value())
                            src = &sa;
                        break;
                    }
            if (src) {
                FOut.append(FSrc, src->Begin, src->End - src->Begin);
            } else if (named) {
                // A new value in the old spelling: the same blanks, '=' and quote, unless the
                // value holds that quote.
                char quote = FSrc[named->ValueBegin - 1];
                if (std::strchr(a.value(), quote))
                    quote = quote == '"' ? '\'' : '"';
                FOut.append(FSrc, named->Begin, named->ValueBegin - 1 - named->Begin);
                FOut += quote;
                FOut += a.value();
                FOut += quote;
            } else {
                FOut += QuoteAttribute(a.name(), a.value());
            }
        }
    }

    // Writes the start tag; true when the element's end tag must follow its children.
    // The common case, an element nobody touched, without parsing its tag again: every
    // attribute still stands where it was read, holds what it held, and nothing but whitespace
    // lies between them. Sets the tag's extent in the source.
    bool UnchangedSourceTag(TXMLNode ANode, TSourceTag& ATag) const {
        // offset_debug here is the element name's offset in the parse buffer, so the byte before
        // it must be '<' for the node to have come from the source.
        const ptrdiff_t off = ANode.offset_debug();
        if (off < 1 || FSrc[static_cast<size_t>(off) - 1] != '<')
            return false;
        // Subtracting the name's offset from its pointer gives the start of the parser's buffer.
        // Attribute name and value pointers are turned into source offsets against that start; a
        // pointer outside the buffer's extent means that string no longer lies in the parsed text.
        const char* base = ANode.name() - off; // start of the parser's copy of the source
        const size_t nameLength = std::strlen(ANode.name());
        if (FSrc.compare(static_cast<size_t>(off), nameLength, ANode.name()) != 0)
            return false;
        size_t pos = static_cast<size_t>(off) + nameLength;
        auto inSource = [&](const char* APtr, size_t& AAt) {
            if (APtr < base || APtr >= base + FSrc.size())
                return false;
            AAt = static_cast<size_t>(APtr - base);
            return true;
        };
        for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute()) {
            size_t nameAt, valueAt;
            // Each attribute must come after the previous one in the source. Tree order and source
            // order then agree, which is what lets the whole tag be copied.
            if (!inSource(a.name(), nameAt) || !inSource(a.value(), valueAt) || nameAt <= pos)
                return false;
            for (size_t i = pos; i < nameAt; ++i)
                if (!IsXMLSpace(FSrc[i]))
                    return false;
            const size_t attrNameLength = std::strlen(a.name());
            const size_t valueLength = std::strlen(a.value());
            // The name and value bytes must still match the source at those offsets, and the value
            // must sit between two identical quotes. Because values are parsed raw, an unchanged
            // value compares equal byte for byte.
            if (FSrc.compare(nameAt, attrNameLength, a.name()) != 0 ||
                FSrc.compare(valueAt, valueLength, a.value()) != 0 ||
                valueAt + valueLength >= FSrc.size() || valueAt == 0 ||
                FSrc[valueAt + valueLength] != FSrc[valueAt - 1] ||
                (FSrc[valueAt - 1] != '"' && FSrc[valueAt - 1] != '\''))
                return false;
            // Moves past the closing quote; the next attribute must begin after it.
            pos = valueAt + valueLength + 1;
        }
        // The tail starts right after the last attribute. Only blanks may follow before '>' or
        // "/>"; anything else means the source tag had more attributes than the tree now holds.
        ATag.TailBegin = pos;
        while (pos < FSrc.size() && IsXMLSpace(FSrc[pos]))
            ++pos;
        if (FSrc.compare(pos, 1, ">") == 0) {
            ATag.SelfClosing = false;
            ATag.End = pos + 1;
        } else if (FSrc.compare(pos, 2, "/>") == 0) {
            ATag.SelfClosing = true;
            ATag.End = pos + 2;
        } else {
            return false; // an attribute was removed
        }
        ATag.Begin = static_cast<size_t>(off) - 1;
        return true;
    }

    // An unchanged tag is copied whole. If it was self-closing but the element now has children,
    // only the part before its tail is copied, followed by '>'. An element that has no children is
    // closed here, either by "/>" or by an immediate end tag, so that <a/> and <a></a> each keep
    // their source form. WriteNode writes the end tag only for elements that have children. A
    // changed tag is rebuilt, reusing the attribute spellings and tail of its source tag when one
    // can still be parsed.
    void WriteStartTag(TXMLNode ANode, bool AHasChildren) {
        TSourceTag tag;
        if (UnchangedSourceTag(ANode, tag)) {
            if (AHasChildren && tag.SelfClosing) {
                FOut.append(FSrc, tag.Begin, tag.TailBegin - tag.Begin);
                FOut += '>';
                return;
            }
            FOut.append(FSrc, tag.Begin, tag.End - tag.Begin);
            if (!AHasChildren && !tag.SelfClosing)
                WriteEndTag(ANode);
            return;
        }
        const bool hasSource = SourceTagOf(ANode, 1, tag);
        FOut += '<';
        FOut += ANode.name();
        WriteAttributes(ANode, hasSource ? &tag : nullptr);
        if (!hasSource) {
            FOut += AHasChildren ? ">" : "/>";
            return;
        }
        if (AHasChildren && tag.SelfClosing) {
            FOut += '>';
            return;
        }
        FOut.append(FSrc, tag.TailBegin, tag.End - tag.TailBegin);
        if (!AHasChildren && !tag.SelfClosing)
            WriteEndTag(ANode);
    }

    // FEndTagSpellings is keyed by the start tag's name offset, which is what offset_debug reports
    // for an element. The stored end tag is used only while the name at its position still matches
    // and is followed by a blank or '>', so an element renamed after loading gets a plain </name>.
    void WriteEndTag(TXMLNode ANode) {
        // An element read from the file keeps the spelling of its end tag ("</a >").
        if (!FDoc.FEndTagSpellings.empty() && ANode.offset_debug() > 0) {
            const auto it = FDoc.FEndTagSpellings.find(static_cast<size_t>(ANode.offset_debug()));
            if (it != FDoc.FEndTagSpellings.end()) {
                const auto [begin, end] = it->second;
                const size_t nameLength = std::strlen(ANode.name());
                if (FSrc.compare(begin + 2, nameLength, ANode.name()) == 0 &&
                    (IsXMLSpace(FSrc[begin + 2 + nameLength]) ||
                     FSrc[begin + 2 + nameLength] == '>')) {
                    FOut.append(FSrc, begin, end - begin);
                    return;
                }
            }
        }
        FOut.append("</", 2);
        FOut.append(ANode.name());
        FOut.push_back('>');
    }

    // Works like a changed start tag, with the two-byte opener "<?": attributes reuse their source
    // spelling, and the source tail, such as " ?>", is kept.
    void WriteDeclaration(TXMLNode ANode) {
        TSourceTag tag;
        const bool hasSource = SourceTagOf(ANode, 2, tag);
        FOut += "<?";
        FOut += ANode.name();
        WriteAttributes(ANode, hasSource ? &tag : nullptr);
        if (hasSource)
            FOut.append(FSrc, tag.TailBegin, tag.End - tag.TailBegin);
        else
            FOut += "?>";
    }

    // Text and comment values are raw, with their references still escaped, so they are written as
    // stored. Processing instructions and the document type are copied from the source while their
    // text there still matches the node; otherwise they are rebuilt from name and value.
    void WriteLeaf(TXMLNode ANode) {
        switch (ANode.type()) {
        case pugi::node_pcdata:
            FOut += ANode.value();
            break;
        case pugi::node_cdata:
            FOut += "<![CDATA[";
            FOut += ANode.value();
            FOut += "]]>";
            break;
        case pugi::node_comment:
            FOut += "<!--";
            FOut += ANode.value();
            FOut += "-->";
            break;
        case pugi::node_pi: {
            const ptrdiff_t start = SourceStart(ANode);
            // The instruction ends at the first "?>" after its start.
            size_t end = start >= 0 ? FSrc.find("?>", static_cast<size_t>(start)) : std::string::npos;
            if (end != std::string::npos && SameSourcePI(ANode, static_cast<size_t>(start), end)) {
                FOut.append(FSrc, static_cast<size_t>(start), end + 2 - static_cast<size_t>(start));
            } else {
                FOut += "<?";
                FOut += ANode.name();
                if (*ANode.value()) {
                    FOut += ' ';
                    FOut += ANode.value();
                }
                FOut += "?>";
            }
            break;
        }
        case pugi::node_doctype: {
            const ptrdiff_t start = SourceStart(ANode);
            // For a document type, offset_debug is the offset of its value. The source copy is
            // used only when that value still ends right before the closing '>'.
            const ptrdiff_t valueAt = ANode.offset_debug();
            const size_t len = std::strlen(ANode.value());
            if (start >= 0 && static_cast<size_t>(valueAt) + len < FSrc.size() &&
                FSrc.compare(static_cast<size_t>(valueAt), len, ANode.value()) == 0 &&
                FSrc[static_cast<size_t>(valueAt) + len] == '>') {
                FOut.append(FSrc, static_cast<size_t>(start),
                            static_cast<size_t>(valueAt) + len + 1 - static_cast<size_t>(start));
            } else {
                FOut += "<!DOCTYPE ";
                FOut += ANode.value();
                FOut += '>';
            }
            break;
        }
        case pugi::node_declaration:
            WriteDeclaration(ANode);
            break;
        default:
            break;
        }
    }

    // The text between "<?" and "?>" must be the name, then any blanks, then exactly the value.
    // Example: for <?app  run?> with name app and value run, the body "app  run" leaves "run"
    // after the blanks, so the source is copied.
    bool SameSourcePI(TXMLNode ANode, size_t AStart, size_t AEnd) const {
        std::string_view body(FSrc.data() + AStart + 2, AEnd - AStart - 2);
        std::string_view name = ANode.name();
        if (body.substr(0, name.size()) != name)
            return false;
        body.remove_prefix(name.size());
        while (!body.empty() && IsXMLSpace(body.front()))
            body.remove_prefix(1);
        return body == ANode.value();
    }

    // Depth-first along the sibling and parent links: no recursion (a hostile document may
    // nest very deeply) and no stack to allocate.
    void WriteNode(TXMLNode ARoot) {
        TXMLNode node = ARoot;
        for (;;) {
            if (node.type() == pugi::node_element) {
                TXMLNode child = node.first_child();
                WriteStartTag(node, static_cast<bool>(child));
                if (child) {
                    node = child;
                    continue;
                }
            } else {
                WriteLeaf(node);
            }
            // Close every element whose last child this was, then go on with the next sibling.
            while (node != ARoot && !node.next_sibling()) {
                node = node.parent();
                WriteEndTag(node);
            }
            if (node == ARoot)
                return;
            node = node.next_sibling();
        }
    }

    const TXMLDocument& FDoc;
    const std::string_view FSrc;
    std::string& FOut;
};

TXMLDocument::TXMLDocument() = default;

// Raises EFileNotExist for a missing path. Otherwise the buffer read from disk is handed over to
// the document, which keeps it.
void TXMLDocument::LoadFromFile(const std::string& APath, TLoadMode AMode) {
    if (!FileExists(APath))
        throw EFileNotExist(APath);
    LoadOwnedBytes(ReadFileBuffer(APath), APath, AMode);
}

// The bytes are copied because the document keeps views into its own buffer after loading.
void TXMLDocument::LoadFromBytes(std::string_view ABytes, const std::string& ASourceName,
                                 TLoadMode AMode) {
    LoadOwnedBytes(CopyToFileBuffer(ABytes), ASourceName, AMode);
}

// Maps a pointer into the parse buffer to the matching source offset. Returns npos when nothing is
// loaded or when the pointer lies outside that buffer.
size_t TXMLDocument::SourceOffset(const char* AParsed) const {
    const char* base = FParseBuffer.Data.get();
    if (!base || AParsed < base || AParsed >= base + FParseBuffer.Size)
        return std::string::npos;
    return static_cast<size_t>(AParsed - base);
}

// Project files run to tens of megabytes: the bytes read are the source text of a UTF-8 file as
// they are, and only what parsing in place needs is copied, once.
void TXMLDocument::LoadOwnedBytes(TFileBuffer&& AOwned, const std::string& ASourceName,
                                  TLoadMode AMode) {
    FDoc.reset(); // it points into the buffers replaced below
    FSourceName = ASourceName;
    FMode = AMode;
    // Each load starts from empty state, so nothing from a previous document survives into this
    // one.
    FOriginalBytes.clear();
    FHasBOM = false;
    FUnfaithfulAt = std::string::npos;
    FEndTagSpellings.clear();
    FSource = {};
    FParseBuffer = {};
    FDecoded.clear();
    // FFileBytes owns the bytes read. For UTF-8, FSource views into them; for other encodings it
    // views FDecoded.
    FFileBytes = std::move(AOwned);
    const std::string_view ABytes = FFileBytes.View();
    if (HasUtf8Bom(ABytes)) {
        // Bytes after the BOM that are not UTF-8 (a comment pasted from a GBK or cp1252 editor)
        // are kept as they are: pugixml passes them through and the writer copies them back.
        FHasBOM = true;
        FCodePage = "UTF-8";
        // Skips the three-byte UTF-8 BOM; EncodeSource puts it back when FHasBOM is set.
        FSource = ABytes.substr(3);
    } else if (HasUtf16LEBom(ABytes)) {
        FHasBOM = true;
        DecodeFromCodePage(ABytes, "UTF-16LE");
    } else if (ABytes.substr(0, 2) == "\xFE\xFF") {
        FHasBOM = true;
        DecodeFromCodePage(ABytes, "UTF-16BE");
    } else {
        // Decision example: an ASCII file declared windows-1252 is decoded as windows-1252. A file
        // labelled UTF-8 whose bytes are not UTF-8 is decoded with the fallback ANSI code page. A
        // UTF-16 label on bytes that are valid UTF-8 is ignored, and those bytes are read as
        // UTF-8.
        const std::string declared = DeclaredEncoding(ABytes);
        const bool utf8 = IsValidUtf8(ABytes);
        std::string codePage;
        // A declared code page holds even for ASCII-only content, so that text added later is
        // written in it; undeclared bytes that are not UTF-8 are taken to be the system's.
        if (!declared.empty() && !IsUtf8Label(declared) && !(utf8 && IsUtf16Label(declared)))
            codePage = declared;
        else if (!utf8)
            codePage = FallbackAnsiCodePageName();
        if (!codePage.empty()) {
            try {
                DecodeFromCodePage(ABytes, codePage);
            } catch (const EEncodingError& e) {
                // A label the system cannot decode is fatal only when the bytes are not UTF-8; for
                // valid UTF-8 the bytes are read as UTF-8.
                if (!utf8)
                    throw EXMLParseError("'" + ASourceName + "' cannot be read: " + e.what());
                codePage.clear(); // a label this system does not know: UTF-8 is all we can do
            }
        }
        if (codePage.empty()) {
            FCodePage = "UTF-8";
            FSource = ABytes;
        }
    }
    if (FCodePage != "UTF-8")
        FFileBytes = {}; // FOriginalBytes has them
    // The writer puts this line break between top-level nodes added after loading. It follows the
    // first LF in the source and is CR LF when the text has no line break at all.
    FLineBreak = "\r\n";
    if (size_t nl = FSource.find('\n'); nl != std::string::npos)
        FLineBreak = nl > 0 && FSource[nl - 1] == '\r' ? "\r\n" : "\n";

    // Parsing in place writes terminators into its buffer, so it gets a copy and FSource stays
    // intact for the writer. Because the copy is identical, every offset in the tree is also an
    // offset into FSource.
    FParseBuffer = CopyToFileBuffer(FSource);
    // Scan mode drops whitespace-only text nodes, which gives a smaller tree that WriterText
    // refuses to write back.
    const unsigned options =
        AMode == TLoadMode::Scan ? ParseOptions & ~pugi::parse_ws_pcdata : ParseOptions;
    pugi::xml_parse_result r = FDoc.load_buffer_inplace(FParseBuffer.Data.get(), FParseBuffer.Size,
                                                        options, pugi::encoding_utf8);
    std::string problem = r ? std::string() : std::string(r.description());
    ptrdiff_t problemAt = r.offset;
    if (r) {
        // pugixml is lenient at the top level; a well-formed document has one root element
        // and nothing but markup around it.
        int roots = 0;
        // problemAt is set on every pass to the '<' before the node's reported offset, so when a
        // problem stops the loop it points at the node that caused it.
        for (TXMLNode n = FDoc.first_child(); n && problem.empty(); n = n.next_sibling()) {
            if (n.type() == pugi::node_element && ++roots > 1)
                problem = "More than one root element";
            else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
                problem = "Text outside the root element";
            problemAt = n.offset_debug() > 0 ? n.offset_debug() - 1 : 0;
        }
        // pugixml drops text between top-level nodes silently: look at the source.
        const ptrdiff_t stray = StrayTopLevelTextOffset();
        if (problem.empty() && stray >= 0) {
            problem = "Text outside the root element";
            problemAt = stray;
        }
    }
    if (!problem.empty()) {
        const size_t off = std::min<size_t>(static_cast<size_t>(std::max<ptrdiff_t>(problemAt, 0)),
                                            FSource.size());
        size_t line = 1, col = 1;
        for (size_t i = 0; i < off; ++i) {
            if (FSource[i] == '\n') {
                ++line;
                col = 1;
            } else if ((static_cast<unsigned char>(FSource[i]) & 0xC0) != 0x80) {
                ++col;
            }
        }
        // Nothing of a rejected document stays loaded.
        FDoc.reset();
        throw EXMLParseError("'" + ASourceName + "' is not a well-formed XML document: " +
                             problem + " at line " + std::to_string(line) +
                             ", column " + std::to_string(col));
    }
    // Only Edit mode keeps end-tag spellings, since only an edited document is written back.
    if (AMode == TLoadMode::Edit)
        IndexEndTagSpellings();
}

// UTF-16 input skips its two-byte BOM, and big-endian input is swapped to little-endian first.
// Other code pages decode leniently and report the offset of the first byte they cannot hold. The
// original bytes are kept so that an unchanged document can be compared and returned as it was
// read.
void TXMLDocument::DecodeFromCodePage(std::string_view ABytes, const std::string& ACodePage) {
    size_t invalid = std::string::npos;
    if (ACodePage == "UTF-16LE")
        FDecoded = Utf16LEBytesToUtf8(ABytes.substr(2));
    else if (ACodePage == "UTF-16BE")
        FDecoded = Utf16LEBytesToUtf8(SwapBytePairs(ABytes.substr(2)));
    else
        FDecoded = ConvertFromCodePageLenient(ABytes, ACodePage, &invalid);
    FSource = FDecoded;
    // Must be set before EncodeSource below, which chooses its encoding from FCodePage and
    // FHasBOM.
    FCodePage = ACodePage;
    if (invalid == std::string::npos) {
        // What decodes must also encode back to the same bytes (a lone surrogate, a character
        // with two byte forms), or an edit would change bytes nobody touched.
        try {
            const std::string back = EncodeSource(FDecoded);
            if (back != ABytes)
                invalid = static_cast<size_t>(
                    std::mismatch(back.begin(), back.end(), ABytes.begin(), ABytes.end()).second -
                    ABytes.begin());
        } catch (const EEncodingError&) {
            // A decoded text that cannot be encoded back at all is marked unfaithful from offset
            // 0.
            invalid = 0;
        }
    }
    FUnfaithfulAt = invalid;
    FOriginalBytes = ABytes;
}

// The reverse of loading: UTF-8 with or without its BOM, UTF-16 with its BOM, or the named code
// page. That last conversion can raise EEncodingError for a character the page lacks.
std::string TXMLDocument::EncodeSource(const std::string& AText) const {
    if (FCodePage == "UTF-8")
        return FHasBOM ? std::string(Utf8Bom) + AText : AText;
    if (FCodePage == "UTF-16LE")
        return std::string(Utf16LEBom) + EncodeText(AText, TTextEncoding::UTF16LE);
    if (FCodePage == "UTF-16BE")
        return "\xFE\xFF" + SwapBytePairs(EncodeText(AText, TTextEncoding::UTF16LE));
    return ConvertToCodePage(AText, FCodePage);
}

// Example: for <a>x</a >, the start tag's name is at offset 1 and the end tag's name ends at
// offset 7, but its '>' is at 8. The entry maps 1 to the span 4..9, so the writer can copy "</a >"
// back. Plain end tags get no entry.
void TXMLDocument::IndexEndTagSpellings() {
    // The parser keeps no trace of end tags: walk the markup once, pairing each end tag with
    // the start tag it closes. Only the unusual spellings are kept.
    const std::string_view s = FSource;
    constexpr size_t npos = std::string::npos;
    std::vector<size_t> open; // name offsets of the elements not yet closed
    // A missing terminator returns the end of the text, which ends the scan.
    auto skipPast = [&](size_t AFrom, std::string_view AEnd) {
        const size_t at = s.find(AEnd, AFrom);
        return at == npos ? s.size() : at + AEnd.size();
    };
    // Past the '>' that ends markup starting at AFrom, outside quotes and (for the document
    // type) outside its internal subset.
    auto tagEnd = [&](size_t AFrom) {
        char quote = 0;
        int depth = 0;
        for (size_t j = AFrom; j < s.size(); ++j) {
            const char c = s[j];
            if (quote)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[')
                ++depth;
            else if (c == ']')
                --depth;
            else if (c == '>' && depth <= 0)
                return j;
        }
        return npos;
    };
    for (size_t i = 0; (i = s.find('<', i)) != npos;) {
        if (s.compare(i, 4, "<!--") == 0) {
            i = skipPast(i + 4, "-->");
        } else if (s.compare(i, 9, "<![CDATA[") == 0) {
            i = skipPast(i + 9, "]]>");
        } else if (s.compare(i, 2, "<?") == 0) {
            i = skipPast(i + 2, "?>");
        } else if (s.compare(i, 2, "<!") == 0) {
            const size_t end = tagEnd(i + 2);
            i = end == npos ? s.size() : end + 1;
        } else if (s.compare(i, 2, "</") == 0) {
            const size_t end = s.find('>', i);
            // An end tag with nothing open, or one that never closes, stops the scan; the
            // spellings found so far are kept.
            if (end == npos || open.empty())
                break;
            const size_t nameAt = open.back();
            open.pop_back();
            size_t nameEnd = nameAt;
            // The start tag's name runs up to the first blank, '>' or '/'.
            while (nameEnd < s.size() && !IsXMLSpace(s[nameEnd]) && s[nameEnd] != '>' &&
                   s[nameEnd] != '/')
                ++nameEnd;
            const size_t length = nameEnd - nameAt;
            const size_t after = i + 2 + length;
            // The end tag must repeat that name and end there. Otherwise the pairing has gone
            // wrong and every entry is dropped.
            if (s.compare(i + 2, length, s, nameAt, length) != 0 ||
                (s[after] != '>' && !IsXMLSpace(s[after]))) {
                FEndTagSpellings.clear(); // lost track: plain end tags are still correct
                return;
            }
            if (end != after)
                FEndTagSpellings.emplace(nameAt, std::make_pair(i, end + 1));
            i = end + 1;
        } else {
            const size_t end = tagEnd(i + 1);
            if (end == npos)
                break;
            // A start tag ending in "/>" opens nothing.
            if (s[end - 1] != '/')
                open.push_back(i + 1);
            i = end + 1;
        }
    }
}

// For each top-level node taken from the source, the last non-blank byte before its '<' must be
// the '>' that ended the previous node, or the start of the text for the first one. The end of the
// text is checked the same way. Returns that offending byte's offset, or -1. Example: in <?xml
// version="1.0"?>junk<a/>, the 'k' of junk is reported. Nodes with no source position are skipped.
ptrdiff_t TXMLDocument::StrayTopLevelTextOffset() const {
    // Before every top-level node only whitespace may follow the previous node's '>'.
    auto checkBefore = [&](size_t APos, bool AFirst) -> ptrdiff_t {
        size_t b = APos;
        while (b > 0 && IsXMLSpace(FSource[b - 1]))
            --b;
        if (AFirst ? b != 0 : (b == 0 || FSource[b - 1] != '>'))
            return static_cast<ptrdiff_t>(b > 0 ? b - 1 : 0);
        return -1;
    };
    std::string out;
    TXMLWriter writer(*this, out);
    bool first = true;
    for (TXMLNode n = FDoc.first_child(); n; n = n.next_sibling()) {
        ptrdiff_t start = writer.SourceStart(n);
        if (start < 0)
            continue;
        if (ptrdiff_t bad = checkBefore(static_cast<size_t>(start), first); bad >= 0)
            return bad;
        first = false;
    }
    return checkBefore(FSource.size(), false);
}

// Produces the decoded UTF-8 text, without a BOM, for Edit-mode documents.
std::string TXMLDocument::WriterText() const {
    // Without its formatting the tree would write a different file.
    if (FMode == TLoadMode::Scan)
        throw EXMLDocError("'" + FSourceName + "' was loaded for scanning and cannot be saved");
    std::string out;
    TXMLWriter(*this, out).WriteDocument();
    return out;
}

namespace {

[[noreturn]] void RefuseUnfaithful(const std::string& ASourceName, size_t AOffset,
                                   const std::string& ACodePage) {
    throw EEncodingError("'" + ASourceName + "' cannot be saved: the byte at offset " +
                         std::to_string(AOffset) + " is not valid " + ACodePage +
                         " text and would not be written back as it was");
}

} // namespace

// Unlike SaveToBytes, this refuses an unfaithfully read document even when it is unchanged,
// because the text it would return carries a guess for those bytes.
std::string TXMLDocument::SaveToString() const {
    // The text of a file that did not read faithfully would carry a guess for those bytes.
    if (FUnfaithfulAt != std::string::npos)
        RefuseUnfaithful(FSourceName, FUnfaithfulAt, FCodePage);
    return WriterText();
}

// For UTF-8 in Edit mode, the BOM and the document are written into one string with no further
// conversion. For other encodings: an unfaithfully read document is accepted only while its text
// is unchanged, and then its original bytes are returned; otherwise the text is encoded, and any
// encoding error is raised again with the file's name.
std::string TXMLDocument::SaveToBytes() const {
    if ((FCodePage.empty() || FCodePage == "UTF-8") && FMode == TLoadMode::Edit) {
        std::string out = FHasBOM ? std::string(Utf8Bom) : std::string();
        TXMLWriter(*this, out).WriteDocument();
        return out;
    }
    const std::string text = WriterText();
    if (FUnfaithfulAt != std::string::npos) {
        if (text == FSource)
            return FOriginalBytes; // unchanged: the file as it was
        RefuseUnfaithful(FSourceName, FUnfaithfulAt, FCodePage);
    }
    try {
        return EncodeSource(text);
    } catch (const EEncodingError& e) {
        throw EEncodingError("'" + FSourceName + "' cannot be saved: " + e.what());
    }
}

// Code-page documents compare with the bytes they were read from. UTF-8 documents compare with the
// optional BOM plus FSource piece by piece, without building that string.
bool TXMLDocument::IsOriginal(const std::string& ABytes) const {
    if (!FOriginalBytes.empty())
        return ABytes == FOriginalBytes;
    const size_t bom = FHasBOM ? Utf8Bom.size() : 0;
    return ABytes.size() == bom + FSource.size() && ABytes.compare(0, bom, Utf8Bom.data(), bom) == 0 &&
           ABytes.compare(bom, std::string::npos, FSource) == 0;
}

// Returns false without writing when the target is the loaded path, the bytes equal those loaded
// and the file is still there. Otherwise it returns WriteFileIfChanged's result, so saving to
// another path goes through that check.
bool TXMLDocument::SaveToFile(const std::string& APath) const {
    const std::string bytes = SaveToBytes();
    if (APath == FSourceName && IsOriginal(bytes) && FileExists(APath))
        return false; // nothing changed since loading
    return WriteFileIfChanged(APath, bytes);
}

namespace {

bool NeedsEscape(char c, bool AIsAttribute) {
    return c == '&' || c == '<' || c == '>' ||
           (AIsAttribute && (c == '"' || c == '\t' || c == '\n' || c == '\r'));
}

// Returns the text as it is when nothing needs escaping. '&', '<' and '>' are escaped everywhere;
// attributes also escape '"', tab, LF and CR. The apostrophe is left alone, so attribute values
// written by XMLSetAttribute hold no '"' and QuoteAttribute keeps double quotes.
std::string Escape(std::string_view AText, bool AIsAttribute) {
    if (std::none_of(AText.begin(), AText.end(), [&](char c) { return NeedsEscape(c, AIsAttribute); }))
        return std::string(AText);
    std::string out;
    out.reserve(AText.size());
    for (char c : AText) {
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        default: break;
        }
        // In attributes, quotes and literal line ends would not read back as written.
        if (AIsAttribute && c == '"')
            out += "&quot;";
        else if (AIsAttribute && (c == '\t' || c == '\n' || c == '\r'))
            out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string XMLEscapeText(std::string_view AText) { return Escape(AText, false); }

std::string XMLEscapeAttribute(std::string_view AText) { return Escape(AText, true); }

namespace {

// Builds UTF-16 first, using a surrogate pair above 0xFFFF, then converts it. Example: 0x1F600
// gives 0xD83D then 0xDE00.
void AppendCodePoint(std::string& AOut, unsigned long cp) {
    std::u16string u;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        u += static_cast<char16_t>(0xD800 + (cp >> 10));
        u += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        u += static_cast<char16_t>(cp);
    }
    AOut += Utf16ToUtf8(u);
}

// Resolves the reference starting at ARaw[i] == '&'; returns the length consumed or 0.
size_t ResolveReference(std::string_view ARaw, size_t i, std::string& AOut) {
    // The ';' must lie within 12 bytes of the '&'. Returning 0 makes the caller write the '&'
    // literally. Example: "&#x41;" has name "#x41", resolves to 'A' and consumes 6 bytes.
    size_t semi = ARaw.find(';', i);
    if (semi == std::string_view::npos || semi - i > 12)
        return 0;
    std::string_view name = ARaw.substr(i + 1, semi - i - 1);
    if (name == "lt")
        AOut += '<';
    else if (name == "gt")
        AOut += '>';
    else if (name == "amp")
        AOut += '&';
    else if (name == "quot")
        AOut += '"';
    else if (name == "apos")
        AOut += '\'';
    else if (name.size() > 1 && name[0] == '#') {
        unsigned long cp = 0;
        const bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        for (char c : digits) {
            int v;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
            else
                return 0;
            cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
            // Stops as soon as the value passes the Unicode maximum, so longer digit strings
            // cannot grow it further.
            if (cp > 0x10FFFF)
                return 0;
        }
        // Code point zero and surrogate values are not characters and are left unresolved.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        AppendCodePoint(AOut, cp);
    } else {
        return 0;
    }
    return semi - i + 1;
}

} // namespace

// Line ends are normalized first: CR LF and a lone CR become LF in text, and a space in
// attributes. In attributes, LF and tab also become spaces. References are resolved afterwards, so
// "&#10;" survives as a real line feed. Example: the attribute raw text "a&#9;b\r\nc" reads as
// "a", tab, "b c".
std::string XMLUnescape(std::string_view ARaw, bool AIsAttribute) {
    if (std::none_of(ARaw.begin(), ARaw.end(), [&](char c) {
            return c == '&' || c == '\r' || (AIsAttribute && (c == '\n' || c == '\t'));
        }))
        return std::string(ARaw);
    std::string out;
    out.reserve(ARaw.size());
    for (size_t i = 0; i < ARaw.size(); ++i) {
        const char c = ARaw[i];
        if (c == '\r') {
            if (i + 1 < ARaw.size() && ARaw[i + 1] == '\n')
                ++i;
            out += AIsAttribute ? ' ' : '\n';
        } else if (AIsAttribute && (c == '\n' || c == '\t')) {
            out += ' ';
        } else if (c == '&') {
            size_t n = ResolveReference(ARaw, i, out);
            if (n == 0)
                out += '&';
            else
                i += n - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// With no children the text is empty, and a single text node is simply unescaped. Otherwise text
// nodes are unescaped and CDATA is taken verbatim, then all are joined; comments and instructions
// are skipped, and any child element raises EXMLDocError.
std::string XMLGetText(TXMLNode ANode) {
    TXMLNode only = ANode.first_child();
    if (!only)
        return {};
    if (only.type() == pugi::node_pcdata && !only.next_sibling())
        return XMLUnescape(only.value(), false);
    std::string text;
    for (TXMLNode c = ANode.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
        case pugi::node_element:
            throw EXMLDocError("Element \"" + std::string(ANode.name()) +
                               "\" does not contain a single text node");
        case pugi::node_pcdata:
            text += XMLUnescape(c.value(), false);
            break;
        case pugi::node_cdata:
            text += c.value();
            break;
        default:
            break;
        }
    }
    return text;
}

// Removes every child, formatting and comments included, and adds one escaped text node. Empty
// text leaves the element empty, and the writer then closes it as its source tag was closed.
void XMLSetText(TXMLNode ANode, std::string_view AText) {
    while (TXMLNode c = ANode.first_child())
        ANode.remove_child(c);
    if (!AText.empty())
        ANode.append_child(pugi::node_pcdata).set_value(XMLEscapeText(AText).c_str());
}

// Formatting is ignored. Exactly one other child must remain, and it must be text or CDATA; text
// reflects the last child counted, which matters only when that count is 1.
bool XMLIsTextElement(TXMLNode ANode) {
    int count = 0;
    bool text = false;
    for (TXMLNode c = ANode.first_child(); c; c = c.next_sibling()) {
        if (IsFormatting(c))
            continue;
        ++count;
        text = c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata;
    }
    return count == 1 && text;
}

// A missing and an empty attribute both give ""; XMLHasAttribute tells them apart.
std::string XMLGetAttribute(TXMLNode ANode, const char* AName) {
    pugi::xml_attribute a = ANode.attribute(AName);
    return a ? XMLUnescape(a.value(), true) : std::string();
}

bool XMLHasAttribute(TXMLNode ANode, const char* AName) {
    return static_cast<bool>(ANode.attribute(AName));
}

// A new attribute is appended after the existing ones. The value is stored escaped, the raw form
// the writer and XMLGetAttribute expect.
void XMLSetAttribute(TXMLNode ANode, const char* AName, std::string_view AValue) {
    pugi::xml_attribute a = ANode.attribute(AName);
    if (!a)
        a = ANode.append_attribute(AName);
    a.set_value(XMLEscapeAttribute(AValue).c_str());
}

// Skips whitespace-only text, so indices match what a reader sees; comments and instructions still
// count.
std::vector<TXMLNode> XMLChildNodes(TXMLNode AParent) {
    std::vector<TXMLNode> nodes;
    for (TXMLNode c = AParent.first_child(); c; c = c.next_sibling())
        if (!IsFormatting(c))
            nodes.push_back(c);
    return nodes;
}

int XMLChildCount(TXMLNode AParent) {
    int n = 0;
    for (TXMLNode c = AParent.first_child(); c; c = c.next_sibling())
        if (!IsFormatting(c))
            ++n;
    return n;
}

// Counts the same children as XMLChildNodes. A negative index or one past the end returns a null
// node.
TXMLNode XMLChildAt(TXMLNode AParent, int AIndex) {
    if (AIndex < 0)
        return {};
    for (TXMLNode c = AParent.first_child(); c; c = c.next_sibling())
        if (!IsFormatting(c) && AIndex-- == 0)
            return c;
    return {};
}

// Text, CDATA, comment and document nodes get DOM-style names; all others return their own name.
std::string XMLNodeName(TXMLNode ANode) {
    switch (ANode.type()) {
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    case pugi::node_document: return "#document";
    default: return ANode.name();
    }
}

namespace {

// One level of indentation as the document uses it, judged from the parent and its parent.
std::string_view IndentUnit(TXMLNode AParent, std::string_view AParentIndent) {
    // Example: grandparent indented "  " and parent indented "    " give a unit of "  ". A
    // top-level element's whole indent is the unit. Otherwise the unit is a tab when the parent's
    // indent holds one, and four spaces when it does not.
    std::string_view grand, lb;
    if (AParent.parent() && IndentBefore(AParent.parent(), grand, lb) &&
        AParentIndent.size() > grand.size() && AParentIndent.substr(0, grand.size()) == grand)
        return AParentIndent.substr(grand.size());
    if (AParent.parent().type() == pugi::node_document && !AParentIndent.empty())
        return AParentIndent;
    return AParentIndent.find('\t') != std::string_view::npos ? "\t" : "    ";
}

// Walks up from the node and takes the first line break found, either in the indentation before a
// node or in a formatting child. CR LF is the default.
std::string_view DocumentLineBreak(TXMLNode ANode) {
    for (TXMLNode n = ANode; n; n = n.parent()) {
        std::string_view indent, lb;
        if (IndentBefore(n, indent, lb))
            return lb;
        for (TXMLNode c = n.first_child(); c; c = c.next_sibling())
            if (IsFormatting(c)) {
                std::string_view v = c.value();
                size_t nl = v.find('\n');
                if (nl != std::string_view::npos)
                    return nl > 0 && v[nl - 1] == '\r' ? "\r\n" : "\n";
            }
    }
    return "\r\n";
}

} // namespace

// The whitespace that preceded the sibling is copied in between the new element and the sibling.
// Example: "\n  <b/>" becomes "\n  <new/>\n  <b/>".
TXMLNode XMLInsertChildBefore(const std::string& AName, TXMLNode ASibling) {
    TXMLNode parent = ASibling.parent();
    TXMLNode ws = ASibling.previous_sibling();
    TXMLNode node = parent.insert_child_before(AName.c_str(), ASibling);
    if (ws && IsFormatting(ws))
        parent.insert_child_before(pugi::node_pcdata, ASibling).set_value(ws.value());
    return node;
}

// The whitespace that preceded the sibling is copied after it, and the new element follows that
// copy. Example: "\n  <b/>" becomes "\n  <b/>\n  <new/>".
TXMLNode XMLInsertChildAfter(const std::string& AName, TXMLNode ASibling) {
    TXMLNode parent = ASibling.parent();
    TXMLNode ws = ASibling.previous_sibling();
    TXMLNode anchor = ASibling;
    if (ws && IsFormatting(ws)) {
        anchor = parent.insert_child_after(pugi::node_pcdata, ASibling);
        anchor.set_value(ws.value());
    }
    return parent.insert_child_after(AName.c_str(), anchor);
}

// AIndex counts only non-formatting children. A valid index inserts before that child; a negative
// index or one past the end appends after the last non-formatting child. A parent with no such
// child is handled below.
TXMLNode XMLAddChild(TXMLNode AParent, const std::string& AName, int AIndex) {
    if (AIndex >= 0) {
        if (TXMLNode at = XMLChildAt(AParent, AIndex))
            return XMLInsertChildBefore(AName, at);
    }
    TXMLNode last;
    for (TXMLNode c = AParent.last_child(); c; c = c.previous_sibling())
        if (!IsFormatting(c)) {
            last = c;
            break;
        }
    if (last)
        return XMLInsertChildAfter(AName, last);

    // No children yet: one level deeper than the parent, and the parent's own indentation
    // before its end tag.
    std::string_view parentIndentView, lbView;
    // A parent with no indentation line of its own gets an empty indent and the document's line
    // break.
    if (!IndentBefore(AParent, parentIndentView, lbView))
        lbView = DocumentLineBreak(AParent);
    // Copies: the formatting nodes these point into may be removed below.
    const std::string parentIndent(parentIndentView), lb(lbView);
    const std::string unit(IndentUnit(AParent, parentIndent));
    // With no real children, any last child is the whitespace before the parent's end tag; it is
    // kept as the closing formatting.
    TXMLNode closing = AParent.last_child();
    while (TXMLNode c = AParent.first_child()) {
        if (c == closing)
            break;
        AParent.remove_child(c); // only formatting is left here
    }
    // Without it, one is made so that the end tag sits on its own line at the parent's
    // indentation.
    if (!closing) {
        closing = AParent.append_child(pugi::node_pcdata);
        closing.set_value((lb + parentIndent).c_str());
    }
    // Example: parent indent "  ", unit "  " and line break "\n" give <p>\n    <new/>\n  </p>.
    TXMLNode ws = AParent.insert_child_before(pugi::node_pcdata, closing);
    ws.set_value((lb + parentIndent + unit).c_str());
    return AParent.insert_child_before(AName.c_str(), closing);
}

// The whitespace before the child goes with it, so no empty indented line is left behind. A node
// without a parent is ignored.
void XMLRemoveChild(TXMLNode AChild) {
    TXMLNode parent = AChild.parent();
    if (!parent)
        return;
    TXMLNode ws = AChild.previous_sibling();
    if (ws && IsFormatting(ws))
        parent.remove_child(ws);
    parent.remove_child(AChild);
}

} // namespace velto
