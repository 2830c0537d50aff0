#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "common/platform/file_system.h"

namespace velto {

using TXMLNode = pugi::xml_node;

// An XML document edited in place: project files, templates and plists.
//
// Loading keeps everything pugixml can hold (declaration, doctype, comments, processing
// instructions, whitespace) with text and attribute values in their raw, still-escaped form,
// and saving reuses the file's own bytes for every tag that was not changed. So an edit changes
// only what it touches; the BOM, the encoding and CR LF line ends stay as they were.
//
// Because values are kept raw, read and write texts and attributes through XMLGetText,
// XMLSetText, XMLGetAttribute and XMLSetAttribute below, never through pugixml's own text
// accessors. Add and remove elements with XMLAddChild / XMLRemoveChild so they get the
// indentation of their siblings.
class TXMLDocument {
public:
    // What loading keeps. Edit keeps all the writer needs. Scan leaves out the whitespace-only
    // text between elements and the index of end-tag spellings: for callers that only find
    // nodes in the tree and then work on Source() themselves, as large edits do. A document
    // loaded for scanning cannot be saved.
    enum class TLoadMode { Edit, Scan };

    TXMLDocument();

    // Parses a file. A missing file raises EFileNotExist; a document that is not well-formed
    // raises EXMLParseError naming the file, the line and the column.
    void LoadFromFile(const std::string& APath, TLoadMode AMode = TLoadMode::Edit);
    // Parses bytes (with or without BOM, UTF-8, UTF-16 or the code page its declaration
    // names). ASourceName stands for the document in error messages.
    void LoadFromBytes(std::string_view ABytes, const std::string& ASourceName,
                       TLoadMode AMode = TLoadMode::Edit);

    pugi::xml_document& Document() { return FDoc; }
    TXMLNode DocumentElement() const { return FDoc.document_element(); }

    // The document as UTF-8 text, without BOM. Bytes that were not valid UTF-8 after a UTF-8 BOM
    // are kept as they are. Raises EEncodingError when the file held bytes that its encoding
    // could not read back as they were (see SaveToBytes).
    std::string SaveToString() const;
    // The document in the encoding it was loaded in, with the BOM it had. A document in a code
    // page or UTF-16 whose bytes did not all decode to what encodes back to them can only be
    // given back unchanged: once edited, it raises EEncodingError naming the file and the
    // offset of the first such byte, rather than writing a guess.
    std::string SaveToBytes() const;
    // Writes the document atomically, unless the file already holds exactly these bytes.
    // True when the file was written.
    bool SaveToFile(const std::string& APath) const;

    // Line break of the document ("\r\n" when the file used CR LF or had no line break).
    const std::string& LineBreak() const { return FLineBreak; }
    bool HasBOM() const { return FHasBOM; }
    void SetHasBOM(bool AValue) { FHasBOM = AValue; }
    const std::string& SourceName() const { return FSourceName; }

    // The document's text as loaded, UTF-8 without BOM (for a UTF-8 file: its bytes after the
    // BOM), valid while the document lives. offset_debug() of a node counts in it.
    std::string_view Source() const { return FSource; }
    // "UTF-8", "UTF-16LE", "UTF-16BE" or the code page the file was read in.
    const std::string& CodePage() const { return FCodePage; }
    // False when some bytes of the file did not read as text that writes back to them.
    bool ReadsFaithfully() const { return FUnfaithfulAt == std::string::npos; }
    // Offset in Source() of a name or value the tree gives (attribute values and text are
    // kept raw, so they stand there as they are); npos for one that is not from the file.
    size_t SourceOffset(const char* AParsed) const;

private:
    friend class TXMLWriter;
    // Offset of text outside the root element, or -1 when there is none.
    ptrdiff_t StrayTopLevelTextOffset() const;

    // Parses the bytes, taking them over.
    void LoadOwnedBytes(TFileBuffer&& ABytes, const std::string& ASourceName, TLoadMode AMode);
    // Decodes a file that is not UTF-8 into FSource, noting where it cannot be read faithfully,
    // and keeps a copy of the bytes (only once decoding did not raise).
    void DecodeFromCodePage(std::string_view ABytes, const std::string& ACodePage);
    // Finds the end tags that are not written plainly as "</name>".
    void IndexEndTagSpellings();
    // The writer's text, refused when it would carry a guess for bytes that could not be read.
    std::string WriterText() const;
    // FSource in the file's encoding, with its BOM.
    std::string EncodeSource(const std::string& AText) const;
    // The bytes the document had when loaded.
    bool IsOriginal(const std::string& ABytes) const;

    // UTF-8 text as loaded: the bytes reused for unchanged tags. It views FFileBytes, or
    // FDecoded for a file in another encoding.
    std::string_view FSource;
    TFileBuffer FFileBytes;     // the bytes loaded, when their text is UTF-8
    std::string FDecoded;       // the text of a file in another encoding
    TFileBuffer FParseBuffer;   // the copy of FSource pugixml parses in place (and cuts up)
    std::string FOriginalBytes; // the bytes loaded, kept only when they are not FSource
    pugi::xml_document FDoc;
    std::string FSourceName;
    std::string FCodePage;     // "UTF-8", "UTF-16LE", "UTF-16BE" or an iconv code page
    // Offset in the file of the first byte that FSource does not give back, or npos.
    size_t FUnfaithfulAt = std::string::npos;
    // End tags spelled otherwise than "</name>" (a blank before '>', a line break): source
    // range of the end tag by the source offset of its element's name.
    std::unordered_map<size_t, std::pair<size_t, size_t>> FEndTagSpellings;
    std::string FLineBreak = "\r\n";
    bool FHasBOM = false;
    TLoadMode FMode = TLoadMode::Edit;
};

// Escaping of the raw values the document keeps.
std::string XMLEscapeText(std::string_view AText);
std::string XMLEscapeAttribute(std::string_view AText);
// Resolves entity and character references; AIsAttribute also applies the whitespace
// normalisation of attribute values. Line ends become LF.
std::string XMLUnescape(std::string_view ARaw, bool AIsAttribute);

// Text of an element: its text and CDATA content. An element that holds elements has no text:
// reading it raises EXMLDocError.
std::string XMLGetText(TXMLNode ANode);
// Replaces the element's content by the text.
void XMLSetText(TXMLNode ANode, std::string_view AText);
// True when the element's content is one piece of text (text or CDATA).
bool XMLIsTextElement(TXMLNode ANode);

std::string XMLGetAttribute(TXMLNode ANode, const char* AName);
bool XMLHasAttribute(TXMLNode ANode, const char* AName);
void XMLSetAttribute(TXMLNode ANode, const char* AName, std::string_view AValue);

// The child list as an XML DOM without whitespace formatting sees it: whitespace-only text
// between elements is formatting and not a child. Indexes below count in this list.
std::vector<TXMLNode> XMLChildNodes(TXMLNode AParent);
int XMLChildCount(TXMLNode AParent);
TXMLNode XMLChildAt(TXMLNode AParent, int AIndex);
// Element name as a DOM reports it: the element's name, "#text", "#cdata-section",
// "#comment" or the target of a processing instruction.
std::string XMLNodeName(TXMLNode ANode);

// Adds a new element named AName at child index AIndex (-1 or the child count: at the end),
// indented like its siblings (or one level deeper than its parent when it has none).
TXMLNode XMLAddChild(TXMLNode AParent, const std::string& AName, int AIndex = -1);
// Adds a new element directly before or after ASibling, indented like it.
TXMLNode XMLInsertChildBefore(const std::string& AName, TXMLNode ASibling);
TXMLNode XMLInsertChildAfter(const std::string& AName, TXMLNode ASibling);
// Removes a child together with the whitespace that indented it.
void XMLRemoveChild(TXMLNode AChild);

} // namespace velto
