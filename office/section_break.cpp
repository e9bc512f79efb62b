#include "office/section_break.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace vandrel::office {

namespace {

// The children of a sectPr in the schema's order: a new one goes before the first that follows it.
constexpr std::string_view sect_pr_order[] = {
    "headerReference", "footerReference", "footnotePr", "endnotePr",  "type",     "pgSz",
    "pgMar",           "paperSrc",        "pgBorders",  "lnNumType",  "pgNumType", "cols",
    "formProt",        "vAlign",          "noEndnote",  "titlePg",    "textDirection",
    "bidi",            "rtlGutter",       "docGrid",    "printerSettings", "sectPrChange",
};

std::size_t sect_pr_rank(std::string_view local)
{
    const auto found = std::find(std::begin(sect_pr_order), std::end(sect_pr_order), local);
    return static_cast<std::size_t>(found - std::begin(sect_pr_order));
}

pugi::xml_node previous_element(pugi::xml_node node)
{
    while (node && node.type() != pugi::node_element)
        node = node.previous_sibling();
    return node;
}

} // namespace

void break_sections(pugi::xml_node body, pugi::xml_node first_section, const WordNames& w, bool later, bool closes)
{
    // The body's own section properties close the copy's last section.
    pugi::xml_node closing = previous_element(body.last_child());
    if (!closing || std::strcmp(closing.name(), w.sectPr.c_str()) != 0)
        closing = pugi::xml_node();
    // Without them the copy's pages take the defaults, which an empty sectPr says as well.
    if (!closing)
        closing = body.append_child(w.sectPr.c_str());
    if (!first_section)
        first_section = closing;

    // Each copy begins on a new page,
    if (pugi::xml_node start_type = first_section.child(w.type.c_str())) {
        pugi::xml_attribute value = start_type.attribute(w.val.c_str());
        (value ? value : start_type.append_attribute(w.val.c_str())).set_value("nextPage");
    }
    // numbered from 1 as in its own document, unless the template says where to start.
    if (later) {
        pugi::xml_node numbering = first_section.child(w.pgNumType.c_str());
        if (!numbering) {
            pugi::xml_node after = first_section.first_child();
            while (after && (after.type() != pugi::node_element ||
                             sect_pr_rank(local_name(after)) <= sect_pr_rank("pgNumType")))
                after = after.next_sibling();
            numbering = after ? first_section.insert_child_before(w.pgNumType.c_str(), after)
                              : first_section.append_child(w.pgNumType.c_str());
        }
        if (!numbering.attribute(w.start.c_str()))
            numbering.append_attribute(w.start.c_str()).set_value("1");
    }

    // Before another copy, the last section ends with a section break: the body's properties go
    // into the last paragraph, or into a paragraph of their own where the body ends otherwise.
    if (!closes)
        return;
    pugi::xml_node last = previous_element(closing.previous_sibling());
    pugi::xml_node properties;
    if (last && std::strcmp(last.name(), w.p.c_str()) == 0) {
        properties = last.child(w.pPr.c_str());
        if (properties && properties.child(w.sectPr.c_str()))
            last = pugi::xml_node();
    } else {
        last = pugi::xml_node();
    }
    if (!last) {
        last = body.insert_child_before(w.p.c_str(), closing);
        properties = pugi::xml_node();
    }
    if (!properties)
        properties = last.prepend_child(w.pPr.c_str());
    if (const pugi::xml_node change = properties.child(w.pPrChange.c_str()))
        properties.insert_move_before(closing, change);
    else
        properties.append_move(closing);
}

} // namespace vandrel::office
