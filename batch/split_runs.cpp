/*
 * Decides whether neighbouring runs can be read as one text and merges them into the first when
 * they can. Runs are compared by serializing their attributes and property children with every
 * rsid attribute removed. run_split walks the siblings from first to last, and only editing marks
 * may stand between the runs. join_runs deletes the later runs and moves their bookmark and
 * proofing marks to the edges of the first run. set_unit_text then writes the joined text into
 * that run.
 */
#include "batch/split_runs.h"

#include <algorithm>

namespace vandrel {

namespace {

// A run's own attributes and properties without Word's revision ids: the same text typed at
// two sittings differs only in those.
std::string plain_properties(const WordElements& w, pugi::xml_node run)
{
    // Strips each descendant of the copied rPr; pugixml's traverse calls for_each only for
    // descendants, never for the root it starts from.
    struct Strip : pugi::xml_tree_walker {
        bool for_each(pugi::xml_node& node) override
        {
            strip(node);
            return true;
        }
        static void strip(pugi::xml_node node)
        {
            // next is read before any removal, because a removed attribute no longer links to its
            // sibling. The part of the name up to the colon is ignored, so any namespace prefix
            // matches.
            for (pugi::xml_attribute a = node.first_attribute(); a;) {
                const pugi::xml_attribute next = a.next_attribute();
                const std::string_view name = a.name();
                const std::size_t colon = name.find(':');
                if (name.substr(colon == std::string_view::npos ? 0 : colon + 1).starts_with("rsid"))
                    node.remove_attribute(a);
                a = next;
            }
        }
    };
    // The attributes go onto a bare shell in a scratch document, so stripping never touches the
    // run itself. The result is the shell's text followed by the children of each rPr. Two runs
    // match only when both serialize identically once revision ids are gone.
    pugi::xml_document copy;
    pugi::xml_node shell = copy.append_child("r");
    for (pugi::xml_attribute a = run.first_attribute(); a; a = a.next_attribute())
        shell.append_copy(a);
    Strip::strip(shell);
    std::string out;
    office::DocxDocument::append_xml(shell, out);
    for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
        if (!w.is(c, "rPr"))
            continue;
        pugi::xml_node properties = copy.append_copy(c);
        Strip strip;
        properties.traverse(strip);
        for (pugi::xml_node d = properties.first_child(); d; d = d.next_sibling())
            office::DocxDocument::append_xml(d, out);
    }
    return out;
}

// Whether run holds nothing but its properties and text that reads back as it was written.
bool text_only(const WordElements& w, pugi::xml_node run)
{
    // Only element children count. A br of type page or column stops the run from joining, but a
    // plain line break does not. Any child not listed here makes the run more than text.
    for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const std::string_view name = w.local(c);
        if (name == "br") {
            const std::string type = std::string(w.prefix) + "type";
            const std::string_view kind = c.attribute(type.c_str()).value();
            if (kind == "page" || kind == "column")
                return false;
        } else if (name != "rPr" && name != "t" && name != "tab" && name != "cr" && name != "lastRenderedPageBreak") {
            return false;
        }
    }
    return true;
}

enum class Mark { none, start, end };

// Whether node opens or closes a range that a run may split (a bookmark, a proofing mark), and
// which family it belongs to ("" for bookmarks, matched by id).
Mark mark_of(const WordElements& w, pugi::xml_node node, std::string& family)
{
    const std::string_view name = w.local(node);
    if (name == "bookmarkStart" || name == "bookmarkEnd") {
        const std::string id = std::string(w.prefix) + "id";
        family = std::string("bookmark:") + node.attribute(id.c_str()).value();
        return name == "bookmarkStart" ? Mark::start : Mark::end;
    }
    if (name == "proofErr") {
        const std::string type = std::string(w.prefix) + "type";
        const std::string_view kind = node.attribute(type.c_str()).value();
        if (kind.ends_with("Start") || kind.ends_with("End")) {
            // Example: spellStart loses 5 characters and spellEnd loses 3, so both give the family
            // proof:spell and pair up.
            family = std::string("proof:") + std::string(kind.substr(0, kind.size() - (kind.ends_with("Start") ? 5 : 3)));
            return kind.ends_with("Start") ? Mark::start : Mark::end;
        }
        // A proofErr of any other type has no partner. It reports end with an empty family, and
        // join_runs always moves such an end after the joined run.
        family.clear();
        return Mark::end;
    }
    return Mark::none;
}

} // namespace

bool formatted_alike(const WordElements& w, pugi::xml_node a, pugi::xml_node b)
{
    return plain_properties(w, a) == plain_properties(w, b);
}

bool editing_mark(const WordElements& w, pugi::xml_node node)
{
    // Text, comment and other non-element nodes never keep runs apart.
    if (node.type() != pugi::node_element)
        return true;
    const std::string_view name = w.local(node);
    return name == "proofErr" || name == "bookmarkStart" || name == "bookmarkEnd";
}

RunSplit run_split(const WordElements& w, pugi::xml_node first, pugi::xml_node last)
{
    const std::string properties = plain_properties(w, first);
    bool texts = text_only(w, first);
    bool alike = true;
    // The walk continues past a formatting difference so that a blocking sibling still gives
    // apart. Running out of siblings before last also gives apart. format outranks content, and
    // first == last yields editing or content from first's own children.
    for (pugi::xml_node n = first; n; n = n.next_sibling()) {
        if (n != first) {
            if (w.is(n, "r")) {
                alike = alike && plain_properties(w, n) == properties;
                texts = texts && text_only(w, n);
            } else if (!editing_mark(w, n)) {
                return RunSplit::apart;
            }
        }
        if (n == last)
            return !alike ? RunSplit::format : texts ? RunSplit::editing : RunSplit::content;
    }
    return RunSplit::apart;
}

void join_runs(const WordElements& w, const std::vector<pugi::xml_node>& runs)
{
    if (runs.size() < 2)
        return;
    const pugi::xml_node first = runs.front();
    pugi::xml_node parent = first.parent();
    // Where the next end goes: after the run, after the ends already moved.
    pugi::xml_node after = first;
    std::vector<std::string> opened;
    std::string family;
    // next is saved before n is removed or moved. Each start moves just before first and is
    // remembered by its family. An end whose start was remembered also moves before first, so a
    // bookmark opened and closed inside the group becomes an empty pair there. Every other end
    // goes after first and after the ends already moved, keeping their order. Other nodes stay in
    // place.
    for (pugi::xml_node n = first.next_sibling(); n;) {
        const pugi::xml_node next = n.next_sibling();
        const bool at_last = n == runs.back();
        if (w.is(n, "r")) {
            parent.remove_child(n);
        } else if (const Mark mark = mark_of(w, n, family); mark == Mark::start) {
            opened.push_back(family);
            parent.insert_move_before(n, first);
        } else if (mark == Mark::end) {
            const auto it = family.empty() ? opened.end() : std::find(opened.begin(), opened.end(), family);
            if (it != opened.end()) {
                opened.erase(it);
                parent.insert_move_before(n, first);
            } else {
                after = parent.insert_move_after(n, after);
            }
        }
        if (at_last)
            break;
        n = next;
    }
}

} // namespace vandrel
