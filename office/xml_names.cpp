/*
 * Compares element and attribute names by their local part, whatever prefix the writer chose.
 * Prefixes are matched only as text and never resolved through namespaces. The one exception is
 * word_prefix_of, which reads the root's own xmlns declarations to find the prefix bound to
 * WordprocessingML. WordNames then spells each name once with that prefix.
 */
#include "office/xml_names.h"

#include <cstring>

namespace vandrel::office {

namespace {

// The transitional and strict namespace names; word_prefix_of accepts either.
constexpr const char* transitional_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* strict_ns = "http://purl.oclc.org/ooxml/wordprocessingml/main";

} // namespace

std::string_view local_name(std::string_view name)
{
    // Only the first colon splits the name: "a:b:c" gives "b:c", and a name without a colon is
    // returned whole.
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view name_prefix(pugi::xml_node node)
{
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    // The prefix keeps its colon so that it can be put straight in front of a local name.
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
}

std::string_view local_name(pugi::xml_node node)
{
    return local_name(std::string_view(node.name()));
}

bool is_element(pugi::xml_node node, std::string_view local)
{
    if (node.type() != pugi::node_element)
        return false;
    // Called for every cell of a sheet: compare without measuring the name first.
    const char* name = node.name();
    // strncmp stops at the shorter string, so it never reads past name. The test for '\0' then
    // rejects longer names: "rows" does not match "row".
    if (std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0')
        return true;
    // Otherwise the part after the first colon is compared the same way, so "x:row" matches "row".
    const char* colon = std::strchr(name, ':');
    return colon && std::strncmp(colon + 1, local.data(), local.size()) == 0 && colon[1 + local.size()] == '\0';
}

pugi::xml_node child_element(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (is_element(child, local))
            return child;
    return {};
}

pugi::xml_attribute prefixed_attribute(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const std::string_view name = attribute.name();
        const auto colon = name.find(':');
        // A name such as xmlns:id is a namespace declaration, not an attribute, so it is skipped.
        // An unprefixed "id" never matches.
        if (colon != std::string_view::npos && name.substr(colon + 1) == local && name.substr(0, colon) != "xmlns")
            return attribute;
    }
    return {};
}

bool word_prefix_of(pugi::xml_node root, std::string& prefix)
{
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        // The value must equal one of the two namespace names exactly. The first matching
        // declaration in attribute order decides.
        if (std::strcmp(a.value(), transitional_ns) != 0 && std::strcmp(a.value(), strict_ns) != 0)
            continue;
        // A default-namespace declaration means the elements are unprefixed.
        if (name == "xmlns") {
            prefix.clear();
            return true;
        }
        if (name.starts_with("xmlns:")) {
            // Drops the six characters of "xmlns:" and adds a colon: "xmlns:w" gives "w:".
            prefix = std::string(name.substr(6)) + ":";
            return true;
        }
    }
    // An attribute that has a matching value but is not a declaration is passed over, so the
    // result is false only if no declaration matches.
    return false;
}

// Each name is bound followed by the local name; with an empty bound every name is unprefixed.
WordNames::WordNames(const std::string& bound)
    : prefix(bound), body(bound + "body"), p(bound + "p"), pPr(bound + "pPr"), pPrChange(bound + "pPrChange"),
      r(bound + "r"), t(bound + "t"), tab(bound + "tab"), br(bound + "br"), cr(bound + "cr"), rPr(bound + "rPr"),
      tbl(bound + "tbl"), tblPr(bound + "tblPr"), tblW(bound + "tblW"), tblStyle(bound + "tblStyle"),
      tblGrid(bound + "tblGrid"), gridCol(bound + "gridCol"), tr(bound + "tr"), trPr(bound + "trPr"),
      gridBefore(bound + "gridBefore"), tc(bound + "tc"), tcPr(bound + "tcPr"), tcW(bound + "tcW"),
      gridSpan(bound + "gridSpan"), vMerge(bound + "vMerge"), sectPr(bound + "sectPr"),
      pgNumType(bound + "pgNumType"), style(bound + "style"), name(bound + "name"), styleId(bound + "styleId"),
      val(bound + "val"), w(bound + "w"), type(bound + "type"), id(bound + "id"), start(bound + "start"),
      anchor(bound + "anchor"), instr(bound + "instr")
{
}

} // namespace vandrel::office
