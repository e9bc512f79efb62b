#pragma once
// What a reader is shown of a document, for the tests and the fuzzers that compare each row's
// pages in a combined document with the row's own document: the text of the body (both copies
// of a text box, the DrawingML one and the VML one for older readers), the note each note
// reference leads to, and for each section the headers and footers it shows: the default ones,
// the first page's where the section has a title page, the even pages' where the settings say
// so; a section without a reference of a kind shows the previous section's, as in Word. Errors
// are Failure.

#include "office/docx_document.h"
#include "office/opc_relationships.h"
#include "office/zip_reader.h"

#include <pugixml.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::test {

namespace shown_detail {

inline std::string_view local(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The value of the attribute named local, with prefix "r:" when relationship (a reference's
// r:id) and any other prefix when not.
inline std::string attribute(pugi::xml_node n, std::string_view name, bool relationship = false)
{
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (local(a.name()) == name && std::string_view(a.name()).starts_with("r:") == relationship)
            return a.value();
    return {};
}

// The text of the paragraphs under node, one line each; sections are left to the caller.
inline void text_of(pugi::xml_node node, std::string& out, const std::map<std::string, std::string>& notes)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const std::string_view name = local(c.name());
        if (name == "sectPr" || name == "sectPrChange")
            continue;
        if (name == "t") {
            out += c.text().get();
        } else if (name == "footnoteReference" || name == "endnoteReference") {
            const auto found = notes.find(std::string(name) + attribute(c, "id"));
            out += "[" + std::string(name) + ": " + (found == notes.end() ? "?" : found->second) + "]";
        } else {
            text_of(c, out, notes);
        }
        if (name == "p")
            out += "\n";
    }
}

// The text of a whole part, or what keeps it from being read.
inline std::string part_text(const office::ZipReader& zip, const std::string& name,
                             const std::map<std::string, std::string>& notes)
{
    if (!zip.has(name))
        return "[no part " + name + "]";
    const std::string xml = zip.read(name);
    pugi::xml_document tree;
    if (!tree.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata))
        return "[" + name + " does not parse]";
    std::string out;
    text_of(tree, out, notes);
    return out;
}

} // namespace shown_detail

struct Shown {
    // The body's sections: each section properties element, and one more where the body does
    // not end with one (a reader lays those pages out by the defaults).
    std::size_t sections = 0;
    // What the body shows, split after every sections_per_row sections, or whole.
    std::vector<std::string> rows;
};

// What the document at path shows, in rows of sections_per_row sections (0: one row).
inline Shown shown(const std::string& path, std::size_t sections_per_row = 0)
{
    using namespace shown_detail;
    const office::DocxDocument document = office::DocxDocument::open(path);
    const office::ZipReader zip(path);
    const std::string& main = document.main_part();
    std::map<std::string, std::string> targets;
    std::vector<std::pair<std::string, std::string>> notes_parts;
    std::string settings;
    if (const std::string rels_name = office::relationships_part(main); zip.has(rels_name)) {
        const std::string rels_xml = zip.read(rels_name);
        pugi::xml_document rels;
        if (rels.load_buffer(rels_xml.data(), rels_xml.size()))
            for (const office::Relationship& r : office::relationships_in(rels.document_element(), main)) {
                if (r.external)
                    continue;
                targets.emplace(r.id, r.target);
                if (r.kind == "settings")
                    settings = r.target;
                if (r.kind == "footnotes" || r.kind == "endnotes")
                    notes_parts.emplace_back(r.kind.substr(0, r.kind.size() - 1) + "Reference", r.target);
            }
    }
    // "footnoteReference" or "endnoteReference" with a note's id, to its text.
    std::map<std::string, std::string> notes;
    for (const auto& [reference, part] : notes_parts) {
        if (!zip.has(part))
            continue;
        const std::string xml = zip.read(part);
        pugi::xml_document tree;
        if (!tree.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata))
            continue;
        for (const pugi::xml_node note : tree.document_element().children()) {
            std::string text;
            text_of(note, text, {});
            notes.emplace(reference + attribute(note, "id"), text);
        }
    }

    bool even_pages = false;
    if (!settings.empty() && zip.has(settings)) {
        const std::string xml = zip.read(settings);
        pugi::xml_document tree;
        if (tree.load_buffer(xml.data(), xml.size()))
            if (const pugi::xml_node n = tree.select_node("/*/*[local-name()='evenAndOddHeaders']").node())
                even_pages = attribute(n, "val") != "0" && attribute(n, "val") != "false";
    }

    const pugi::xml_document body_tree = [&] {
        pugi::xml_document tree;
        const std::string xml = document.document_xml();
        tree.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
        return tree;
    }();
    pugi::xml_node body;
    for (pugi::xml_node c = body_tree.document_element().first_child(); c && !body; c = c.next_sibling())
        if (local(c.name()) == "body")
            body = c;

    Shown out;
    // (headerReference or footerReference, its type) to the part it shows, section after section.
    std::map<std::string, std::string> showing;
    std::string text, sections;
    std::size_t in_row = 0;
    const auto section = [&](pugi::xml_node properties) {
        ++out.sections;
        for (const pugi::xml_node c : properties.children()) {
            const std::string_view name = local(c.name());
            if (name != "headerReference" && name != "footerReference")
                continue;
            const auto target = targets.find(attribute(c, "id", true));
            showing[std::string(name) + " " + attribute(c, "type")] =
                target == targets.end() ? "[no relationship]" : target->second;
        }
        const pugi::xml_node title = properties.select_node("*[local-name()='titlePg']").node();
        const bool title_page = title && attribute(title, "val") != "0" && attribute(title, "val") != "false";
        sections += "[section]\n";
        for (const auto& [kind, part] : showing)
            if ((!kind.ends_with(" first") || title_page) && (!kind.ends_with(" even") || even_pages))
                sections += kind + ": " + part_text(zip, part, notes);
        if (sections_per_row && ++in_row == sections_per_row) {
            out.rows.push_back(text + sections);
            text.clear();
            sections.clear();
            in_row = 0;
        }
    };
    pugi::xml_node last;
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        last = c;
        text_of(c, text, notes);
        for (const pugi::xpath_node& s : c.select_nodes("descendant-or-self::*[local-name()='sectPr']"))
            if (!s.node().select_node("ancestor::*[local-name()='sectPrChange']"))
                section(s.node());
    }
    if (!last || local(last.name()) != "sectPr")
        section(pugi::xml_node());
    if (!text.empty() || !sections.empty() || out.rows.empty())
        out.rows.push_back(text + sections);
    return out;
}

} // namespace vandrel::test
