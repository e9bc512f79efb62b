#pragma once
// Element and attribute names, the one place they are told apart: writers may prefix the
// elements of a part (x:row, w:body) or not, and spell the prefix as they like. Readers that
// take any prefix use the free functions; WordprocessingML readers and writers, which know the
// prefix their tree binds, use WordElements (to tell names) and WordNames (to write them).

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace vandrel::office {

// A name without its prefix ("body" for "w:body").
std::string_view local_name(std::string_view name);
// The prefix of node's own name, with its colon ("w:" for w:body), or "".
std::string_view name_prefix(pugi::xml_node node);

// An element's name without its namespace prefix.
std::string_view local_name(pugi::xml_node node);
// Whether node is an element with that local name.
bool is_element(pugi::xml_node node, std::string_view local);
// The first child element with that local name, or an empty node.
pugi::xml_node child_element(pugi::xml_node node, std::string_view local);
// The attribute whose name is prefix:local for any prefix (r:id), or an empty attribute.
pugi::xml_attribute prefixed_attribute(pugi::xml_node node, std::string_view local);

// The prefix (with its colon, or "" for the default namespace) that root binds to the
// WordprocessingML namespace, transitional or strict; false when root does not declare it.
bool word_prefix_of(pugi::xml_node root, std::string& prefix);

// The WordprocessingML elements of one tree, by the prefix that tree binds.
struct WordElements {
    // With its colon ("w:"), or "" for the default namespace.
    std::string_view prefix;

    // The local name of a WordprocessingML element, empty for anything else.
    std::string_view local(pugi::xml_node node) const
    {
        if (node.type() != pugi::node_element)
            return {};
        const std::string_view name = node.name();
        return name.starts_with(prefix) ? name.substr(prefix.size()) : std::string_view();
    }
    // Whether node is the WordprocessingML element local_name.
    bool is(pugi::xml_node node, std::string_view local_name) const
    {
        return !local_name.empty() && local(node) == local_name;
    }
};

// The WordprocessingML names a tree's readers and writers use, spelled with the prefix that tree
// binds (nearly always "w:"), made once per tree.
struct WordNames {
    explicit WordNames(const std::string& bound);

    std::string prefix;
    std::string body, p, pPr, pPrChange, r, t, tab, br, cr, rPr, tbl, tblPr, tblW, tblStyle, tblGrid, gridCol, tr,
        trPr, gridBefore, tc, tcPr, tcW, gridSpan, vMerge, sectPr, pgNumType, style, name, styleId;
    // Attribute names.
    std::string val, w, type, id, start, anchor, instr;
};

} // namespace vandrel::office
