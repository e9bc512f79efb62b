/*
 * Makes copies of one template body unique within a combined document. CopyIds::read walks the
 * template body once to number its distinct annotation and drawing ids and collect its bookmark
 * names. renumber then rewrites one copy's body, with kind_of choosing what each element gets and
 * each_element letting a subtree be passed over. For k == 0 every number becomes marker text,
 * which fill_markers replaces with a given copy's numbers by scanning the saved text. ids_beyond
 * gives the floor for the new numbers, and renamed_words keeps field instructions pointing at
 * renamed bookmarks.
 */
#include "office/id_renumbering.h"

#include "office/failure.h"
#include "office/package.h"
#include "office/text.h"
#include "office/xml_part.h"

#include <algorithm>
#include <cstring>

namespace vandrel::office {

namespace {

// What a copy does with an element, by its name.
enum class Kind : unsigned char {
    other,
    sect_pr,
    sect_pr_change,
    // A section's headerReference or footerReference.
    section_part,
    bookmark_start,
    hyperlink,
    fld_simple,
    instr_text,
    // References whose w:id leads into a shared part (the notes, the comments).
    note_reference,
    comment_mark,
    comment_reference,
    sdt_pr,
    doc_pr,
};

// The elements a copy changes, by their names in the WordprocessingML namespace.
constexpr std::pair<std::string_view, Kind> kinds[] = {
    {"sectPr", Kind::sect_pr},
    {"sectPrChange", Kind::sect_pr_change},
    {"headerReference", Kind::section_part},
    {"footerReference", Kind::section_part},
    {"bookmarkStart", Kind::bookmark_start},
    {"hyperlink", Kind::hyperlink},
    {"fldSimple", Kind::fld_simple},
    {"instrText", Kind::instr_text},
    {"footnoteReference", Kind::note_reference},
    {"endnoteReference", Kind::note_reference},
    {"commentRangeStart", Kind::comment_mark},
    {"commentRangeEnd", Kind::comment_mark},
    {"commentReference", Kind::comment_reference},
    {"sdtPr", Kind::sdt_pr},
};

Kind kind_of(pugi::xml_node node, const std::string& w)
{
    const std::string_view full = node.name();
    if (full.ends_with(":docPr") || full == "docPr")
        return Kind::doc_pr;
    if (!full.starts_with(w))
        return Kind::other;
    const std::string_view local = full.substr(w.size());
    // Most elements (paragraphs, runs, text and their properties) are told by their first
    // letter.
    if (local.empty() || std::string_view("bcefhis").find(local[0]) == std::string_view::npos)
        return Kind::other;
    for (const auto& [known, kind] : kinds)
        if (known == local)
            return kind;
    return Kind::other;
}

// Whether an element of that kind has a w:id that numbers an annotation of the body's own.
bool annotation(Kind kind)
{
    // Note and comment references point into shared parts, and drawings have their own numbering,
    // so their ids are not annotation ids.
    return kind != Kind::note_reference && kind != Kind::comment_mark && kind != Kind::comment_reference &&
           kind != Kind::doc_pr;
}

// A walk over the elements below a node, which may leave the subtree of the element it is at.
template <typename Visit>
void each_element(pugi::xml_node root, Visit visit)
{
    struct Walker : pugi::xml_tree_walker {
        Visit& visit;
        // Elements deeper than this are in a subtree left out; -1 when none is.
        int skip_below = -1;
        explicit Walker(Visit& v) : visit(v) {}
        bool for_each(pugi::xml_node& node) override
        {
            // pugixml's walk cannot skip a subtree, so when visit returns false its depth is kept
            // and deeper nodes are ignored until the walk comes back to that depth. Example: false
            // at depth 2 passes over depths 3 and 4 until the next node at depth 2 or less.
            if (skip_below >= 0 && depth() > skip_below)
                return true;
            skip_below = -1;
            if (node.type() == pugi::node_element && !visit(node))
                skip_below = depth();
            return true;
        }
    } walker(visit);
    // traverse visits root's descendants, not root itself.
    root.traverse(walker);
}

} // namespace

std::uint64_t ids_beyond(const Package& package, const std::string& main_part)
{
    std::uint64_t highest = 0;
    for (const std::string& part : package.names()) {
        if (part == main_part || !part.starts_with("word/") || !part.ends_with(".xml"))
            continue;
        std::string bytes;
        try {
            bytes = package.read(part);
        } catch (const Failure&) {
            // A part that cannot be read holds no ids that a reader would see either.
            continue;
        }
        XmlPart xml;
        // The text search spares parsing parts that hold no double-quoted id attribute.
        if (bytes.find("id=\"") == std::string::npos || !parse_part(part, std::move(bytes), xml))
            continue;
        each_element(xml.document, [&](pugi::xml_node n) {
            // An attribute named id under any prefix counts. Values at or above max_id are left
            // out, so an id of 7 makes the result at least 8.
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                if (local_name(std::string_view(a.name())) == "id")
                    if (const unsigned long long v = a.as_ullong(max_id); v < max_id)
                        highest = std::max<std::uint64_t>(highest, v + 1);
            return true;
        });
    }
    return highest;
}

std::string renamed_words(std::string_view text, const NameSet& names, std::string_view suffix)
{
    constexpr std::string_view between = " \t\r\n\"";
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Each step copies everything from i to the end of the next word, the separators before it
        // included, and appends suffix after a word in names. Example: REF bm1 \h with names {bm1}
        // and suffix _2 gives REF bm1_2 \h. Trailing separators leave start at the end, so the
        // last step copies them alone.
        const std::size_t start = std::min(text.find_first_not_of(between, i), text.size());
        const std::size_t end = std::min(text.find_first_of(between, start), text.size());
        out.append(text.substr(i, end - i));
        if (end > start && names.count(text.substr(start, end - start)))
            out.append(suffix);
        i = end;
    }
    return out;
}

void CopyIds::read(pugi::xml_node body, const WordNames& w)
{
    each_element(body, [&](pugi::xml_node n) {
        const Kind kind = kind_of(n, w.prefix);
        // An id seen again keeps its first place. Note and comment references are skipped here
        // just as annotation() skips them in renumber, so the two agree on places.
        if (kind == Kind::doc_pr)
            drawings.index.try_emplace(n.attribute("id").value(), drawings.index.size());
        else if (kind != Kind::note_reference && kind != Kind::comment_mark && kind != Kind::comment_reference)
            if (const pugi::xml_attribute a = n.attribute(w.id.c_str()))
                annotations.index.try_emplace(a.value(), annotations.index.size());
        if (kind == Kind::bookmark_start)
            bookmarks.emplace(n.attribute(w.name.c_str()).value());
        return true;
    });
}

std::string CopyIds::number(const IdNumbering& ids, std::string_view old, std::size_t k) const
{
    const auto found = ids.index.find(old);
    // Substitution never adds an id that the template lacks.
    if (found == ids.index.end())
        return std::string(old);
    // Example: place 4 of the annotations becomes marker + "A4.", which fill_markers reads back as
    // tag A and place 4.
    if (k == 0)
        return marker + ids.tag + decimal(found->second) + ".";
    // Example: base 500, ten distinct ids, copy 3 and place 4 give 500 + 20 + 4 = 524.
    return decimal(ids.number(found->second, k));
}

std::string CopyIds::name_suffix(std::size_t k) const
{
    // No digits follow the marker's N, and fill_markers turns it into copy k's suffix.
    return k == 0 ? marker + "N." : "_" + decimal(k);
}

pugi::xml_node CopyIds::renumber(pugi::xml_node body, const WordNames& w, std::size_t k) const
{
    // Copy 1 keeps bookmark names, comment marks, content-control ids and paragraph ids as the
    // template has them. Every other copy, the marked copy 0 included, changes them.
    const bool later = k != 1;
    const std::string suffix = name_suffix(k);
    pugi::xml_node first_section;
    std::vector<pugi::xml_node> dropped;
    std::vector<pugi::xml_attribute> dropped_attributes;
    each_element(body, [&](pugi::xml_node n) {
        bool descend = true;
        const Kind kind = kind_of(n, w.prefix);
        switch (kind) {
        case Kind::doc_pr:
            if (pugi::xml_attribute a = n.attribute("id"))
                a.set_value(number(drawings, a.value(), k).c_str());
            break;
        case Kind::sect_pr:
            if (!first_section)
                first_section = n;
            break;
        case Kind::sect_pr_change:
            // The section's former properties: no section of their own.
            descend = false;
            break;
        case Kind::section_part:
            // r:id, told from w:id by its name.
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                if (local_name(std::string_view(a.name())) == "id" && w.id != a.name())
                    if (const auto found = relationships.find(a.value()); found != relationships.end())
                        a.set_value(relationship_id(found->second, k).c_str());
            break;
        case Kind::comment_mark:
        case Kind::comment_reference:
            // Removal waits until the walk ends, since the walker still stands on these nodes.
            if (later)
                dropped.push_back(n);
            break;
        case Kind::bookmark_start:
            if (pugi::xml_attribute a = n.attribute(w.name.c_str()); later && a)
                a.set_value((std::string(a.value()) + suffix).c_str());
            break;
        case Kind::hyperlink:
            // Only anchors naming a template bookmark take the suffix; anchors to other places
            // stay.
            if (pugi::xml_attribute a = n.attribute(w.anchor.c_str()); later && a && bookmarks.count(a.value()))
                a.set_value((std::string(a.value()) + suffix).c_str());
            break;
        case Kind::fld_simple:
            if (pugi::xml_attribute a = n.attribute(w.instr.c_str()); later && a)
                a.set_value(renamed_words(a.value(), bookmarks, suffix).c_str());
            break;
        case Kind::instr_text:
            if (later)
                for (pugi::xml_node t = n.first_child(); t; t = t.next_sibling())
                    if (t.type() == pugi::node_pcdata)
                        t.set_value(renamed_words(t.value(), bookmarks, suffix).c_str());
            break;
        case Kind::sdt_pr:
            // A content control's id: Word gives one where it is missing.
            if (pugi::xml_node control_id = n.child(w.id.c_str()); later && control_id)
                dropped.push_back(control_id);
            break;
        case Kind::note_reference:
            // The reference's local name picks which notes numbering applies; a reference matching
            // none keeps its id.
            for (const Notes& notes_of : notes)
                if (local_name(std::string_view(n.name())) == notes_of.reference)
                    if (pugi::xml_attribute a = n.attribute(w.id.c_str()))
                        a.set_value(number(notes_of.ids, a.value(), k).c_str());
            break;
        case Kind::other:
            break;
        }
        // Every other kind with a w:id, known or not, goes through annotations, and ids the
        // template body lacks stay as they are.
        if (annotation(kind))
            if (pugi::xml_attribute a = n.attribute(w.id.c_str()))
                a.set_value(number(annotations, a.value(), k).c_str());
        // Paragraph ids (w14:paraId, w14:textId): Word gives new ones where they are missing.
        if (later) {
            // Attributes are gathered first and removed afterwards, so removal does not cut the
            // loop's next_attribute chain.
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                if (const std::string_view local = local_name(std::string_view(a.name()));
                    local == "paraId" || local == "textId")
                    dropped_attributes.push_back(a);
            for (const pugi::xml_attribute a : dropped_attributes)
                n.remove_attribute(a);
            dropped_attributes.clear();
        }
        return descend;
    });
    for (const pugi::xml_node n : dropped) {
        pugi::xml_node parent = n.parent();
        parent.remove_child(n);
        // A run left holding no more than its properties goes too.
        if (std::strcmp(parent.name(), w.r.c_str()) == 0) {
            bool empty = true;
            for (pugi::xml_node c = parent.first_child(); c && empty; c = c.next_sibling())
                empty = c.type() != pugi::node_element || std::strcmp(c.name(), w.rPr.c_str()) == 0;
            if (empty)
                parent.parent().remove_child(parent);
        }
    }
    // The first sectPr outside a sectPrChange, or a null node when the body has none.
    return first_section;
}

void CopyIds::fill_markers(std::string_view marked, std::size_t k, std::string& out) const
{
    std::size_t at = 0;
    for (std::size_t hit = marked.find(marker); hit != std::string_view::npos; hit = marked.find(marker, at)) {
        out.append(marked.substr(at, hit - at));
        std::size_t i = hit + marker.size();
        // A marker at the very end has no tag; the parse then reads '\0' and no digits.
        const char tag = i < marked.size() ? marked[i++] : '\0';
        std::uint64_t place = 0;
        while (i < marked.size() && marked[i] >= '0' && marked[i] <= '9')
            place = place * 10 + static_cast<std::uint64_t>(marked[i++] - '0');
        // Steps over the '.' that ends each marker.
        ++i;
        if (tag == annotations.tag)
            out += decimal(annotations.number(place, k));
        else if (tag == drawings.tag)
            out += decimal(drawings.number(place, k));
        else if (tag == 'R')
            out += relationship_id(place, k);
        else if (const auto found = std::find_if(notes.begin(), notes.end(),
                                                 [&](const Notes& n) { return n.ids.tag == tag; });
                 found != notes.end())
            out += decimal(found->ids.number(place, k));
        else
            out += name_suffix(k);
        // The min keeps at within the text when the final '.' is missing.
        at = std::min(i, marked.size());
    }
    out.append(marked.substr(at));
}

} // namespace vandrel::office
