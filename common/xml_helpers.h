#pragma once

#include <string>

#include "common/xml_document.h"

namespace velto {

// Lookups among an element's children, by child index as XMLChildNodes counts them. Names and
// texts compare exactly, letter case included.

// Index of the last child named ANodeName, or -1.
int FindLastChildXMLNodeIndex(const std::string& ANodeName, TXMLNode AXMLNode);
// Index of the first child named ANodeName whose text is ANodeText, or -1. Reading the text of
// a matching child that holds elements raises EXMLDocError.
int FindChildXMLNodeIndex(const std::string& ANodeName, const std::string& ANodeText,
                          TXMLNode AXMLNode);
// In a plist "dict": the child after the first "key" child whose text is AKey; null when there
// is no such key or it is the last child.
TXMLNode FindKeyValueNode(TXMLNode ADictNode, const std::string& AKey);
// Appends a structural copy of the source's content to the destination: text elements copy
// their text, other elements are copied element by element. Attributes are not copied.
void CopyXMLNode(TXMLNode ASrcNode, TXMLNode ADestNode);

} // namespace velto
