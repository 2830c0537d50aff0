/*
 * Child lookups and copying built on the XMLChildNodes view, so formatting whitespace never shifts
 * an index. FindKeyValueNode relies on FindChildXMLNodeIndex, and CopyXMLNode walks the source
 * with an explicit stack, building the destination through XMLAddChild and XMLSetText.
 */
#include "common/xml_helpers.h"

#include <vector>

namespace velto {

int FindLastChildXMLNodeIndex(const std::string& ANodeName, TXMLNode AXMLNode) {
    int found = -1;
    int index = 0;
    for (TXMLNode c : XMLChildNodes(AXMLNode)) {
        // Later matches overwrite earlier ones, so children a, b, a give 2.
        if (XMLNodeName(c) == ANodeName)
            found = index;
        ++index;
    }
    return found;
}

int FindChildXMLNodeIndex(const std::string& ANodeName, const std::string& ANodeText,
                          TXMLNode AXMLNode) {
    int index = 0;
    for (TXMLNode c : XMLChildNodes(AXMLNode)) {
        // The name is compared first, so XMLGetText, which raises on elements holding elements,
        // only runs on children with a matching name.
        if (XMLNodeName(c) == ANodeName && XMLGetText(c) == ANodeText)
            return index;
        ++index;
    }
    return -1;
}

TXMLNode FindKeyValueNode(TXMLNode ADictNode, const std::string& AKey) {
    const int index = FindChildXMLNodeIndex("key", AKey, ADictNode);
    if (index < 0)
        return {};
    // In a plist dict the value element follows its key element in this whitespace-free list.
    return XMLChildAt(ADictNode, index + 1);
}

void CopyXMLNode(TXMLNode ASrcNode, TXMLNode ADestNode) {
    // Iterative: the source may come from a user's file and nest deeply.
    std::vector<std::pair<TXMLNode, TXMLNode>> work{{ASrcNode, ADestNode}};
    while (!work.empty()) {
        auto [src, dest] = work.back();
        work.pop_back();
        // A text source replaces the whole content of its destination, not just appending to it.
        if (XMLIsTextElement(src)) {
            XMLSetText(dest, XMLGetText(src));
            continue;
        }
        std::vector<std::pair<TXMLNode, TXMLNode>> children;
        for (TXMLNode child : XMLChildNodes(src)) {
            if (child.type() != pugi::node_element)
                continue; // comments and processing instructions are not content
            TXMLNode copy = XMLAddChild(dest, child.name());
            if (XMLIsTextElement(child))
                XMLSetText(copy, XMLGetText(child));
            else
                children.emplace_back(child, copy);
        }
        // Pushing in reverse makes the stack pop siblings in document order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            work.push_back(*it);
    }
}

} // namespace velto
