/*
 * Splits a template's footnotes or endnotes part into the notes each copy gets and the rest. read
 * indexes the part's normal notes by id, removes them, keeps the remaining part cut around its
 * root end tag, and sets numbering to start past the highest id found. copy then takes one copy's
 * rendered version of the part, renumbers each indexed note for copy k, and appends that note's
 * XML to out.
 */
#include "office/note_copies.h"

#include "office/failure.h"
#include "office/package.h"
#include "office/text.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vandrel::office {

std::optional<NoteCopies> NoteCopies::read(const Package& package, const std::string& part_name, bool foot,
                                           std::size_t rows)
{
    NoteCopies notes;
    notes.name = part_name;
    notes.xml = package.read(part_name);
    notes.note = foot ? "footnote" : "endnote";
    notes.numbering.reference = notes.note + "Reference";
    notes.numbering.ids.tag = foot ? 'F' : 'E';
    pugi::xml_document tree;
    if (!parse_xml(tree, notes.xml))
        throw Failure(part_name + " 无法读取");
    // This holds one past the highest non-negative id among all notes, separators included. For
    // example, ids -1, 0 and 3 give 4, and a non-numeric id counts as 0 through atoll.
    std::uint64_t beyond = 0;
    std::vector<pugi::xml_node> own;
    IdIndex& ids = notes.numbering.ids.index;
    for (const pugi::xml_node note : tree.document_element().children()) {
        if (local_name(note) != notes.note)
            continue;
        std::string_view note_type, id_text;
        for (pugi::xml_attribute a = note.first_attribute(); a; a = a.next_attribute()) {
            // local_name drops any namespace prefix, so prefixed type and id attributes match.
            if (local_name(std::string_view(a.name())) == "type")
                note_type = a.value();
            else if (local_name(std::string_view(a.name())) == "id")
                id_text = a.value();
        }
        const long long value = std::atoll(std::string(id_text).c_str());
        if (value >= 0)
            beyond = std::max<std::uint64_t>(beyond, static_cast<std::uint64_t>(value) + 1);
        // Separators are the document's, named by its settings; only real notes are the rows'.
        if ((note_type.empty() || note_type == "normal") && !id_text.empty()) {
            // Each distinct id gets the next position; a repeated id keeps its first position, but
            // its element is still removed.
            ids.try_emplace(std::string(id_text), ids.size());
            own.push_back(note);
        }
    }
    for (const pugi::xml_node note : own)
        tree.document_element().remove_child(note);
    // A part of notes alone, without separators, would be left without an end tag to cut before.
    if (!tree.document_element().first_child())
        tree.document_element().append_child(pugi::node_pcdata);
    std::string text;
    StringWriter writer(text);
    // A part without a declaration is given one, as the copies have always been written.
    tree.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    notes.around = around_root_end(text, part_name);
    // Past 32 bits the notes stay shared.
    if (ids.empty() || !notes.numbering.ids.fits(beyond, rows))
        return std::nullopt;
    // The copies are numbered from here, after every id the template's part holds.
    notes.numbering.ids.base = beyond;
    return notes;
}

bool NoteCopies::copy(std::string_view rendered, std::size_t k, std::string& out) const
{
    pugi::xml_document tree;
    if (!parse_xml(tree, rendered))
        return false;
    const IdNumbering& ids = numbering.ids;
    for (pugi::xml_node element : tree.document_element().children()) {
        if (local_name(element) != note)
            continue;
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
            if (local_name(std::string_view(a.name())) == "id")
                if (const auto found = ids.index.find(a.value()); found != ids.index.end()) {
                    // found->second is the note's position from read, which is combined with k to
                    // give that copy's number.
                    a.set_value(decimal(ids.number(found->second, k)).c_str());
                    append_node_text(element, out);
                    break;
                }
    }
    // Returns true even when no note matched and nothing was appended.
    return true;
}

} // namespace vandrel::office
