#include "batch/empty_lines.h"

#include "batch/split_runs.h"

#include <string>
#include <unordered_set>

namespace vandrel {

namespace {

// A piece of a paragraph's content as the rules see it.
struct Atom {
    enum Kind : unsigned char { text, line_break, content } kind;
    // The w:t, or the break.
    pugi::xml_node node;
    // A text: whether a value was written into it, and whether it shows anything besides.
    bool marked = false;
    bool shows = false;
    // Taken out with its line.
    bool gone = false;
};

// The ranges a paragraph may open or close, each by its w:id; one whose other end lies outside a
// paragraph that goes stays in its place.
bool range_mark(std::string_view name)
{
    for (const std::string_view mark : {"bookmarkStart", "bookmarkEnd", "commentRangeStart", "commentRangeEnd",
                                        "permStart", "permEnd", "moveFromRangeStart", "moveFromRangeEnd",
                                        "moveToRangeStart", "moveToRangeEnd"})
        if (name == mark)
            return true;
    return false;
}

std::string_view strip_marks(std::string& text)
{
    for (const std::string_view mark : {value_open, value_close})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.erase(at, mark.size());
    return text;
}

class Paragraph {
public:
    Paragraph(WordElements w, pugi::xml_node paragraph) : w_(w), p_(paragraph) { walk(paragraph); }

    // Applies the rules, then takes the marks out.
    void apply()
    {
        bool marked = false, shows = false;
        for (const Atom& atom : atoms_) {
            marked = marked || atom.marked;
            shows = shows || atom.kind == Atom::content || atom.shows;
        }
        if (!marked)
            return;
        if (!shows && !last_block()) {
            remove();
            return;
        }
        drop_lines();
        for (const Atom& atom : atoms_) {
            if (atom.kind != Atom::text || !atom.marked || atom.gone)
                continue;
            // Without the marks a value's w:t holds what it would have held; an empty one goes.
            std::string text = atom.node.text().get();
            if (strip_marks(text).empty())
                atom.node.parent().remove_child(atom.node);
            else
                atom.node.text().set(text.c_str());
        }
    }

private:
    void walk(pugi::xml_node container)
    {
        for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const std::string_view name = w_.local(c);
            if (name == "pPr") {
                // A paragraph that ends a section carries the section's page setup.
                if (c.child((std::string(w_.prefix) + "sectPr").c_str()))
                    atoms_.push_back({Atom::content, c});
            } else if (name == "r") {
                run(c);
            } else if (name == "hyperlink" || name == "smartTag" || name == "ins" || name == "moveTo" ||
                       name == "customXml" || name == "dir" || name == "bdo") {
                walk(c);
            } else if (name == "sdt") {
                for (pugi::xml_node s = c.first_child(); s; s = s.next_sibling())
                    if (w_.is(s, "sdtContent"))
                        walk(s);
            } else if (name == "del" || name == "moveFrom" || name == "proofErr" || range_mark(name)) {
                // Deleted text shows nothing; marks have no width.
            } else {
                // Simple fields, equations and whatever else: content.
                atoms_.push_back({Atom::content, c});
            }
        }
    }

    void run(pugi::xml_node r)
    {
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const std::string_view name = w_.local(c);
            if (name == "t") {
                std::string text = c.text().get();
                const bool marked = text.find(value_open) != std::string::npos;
                atoms_.push_back({Atom::text, c, marked, !strip_marks(text).empty()});
            } else if (name == "tab" || name == "ptab" || name == "sym" || name == "noBreakHyphen") {
                atoms_.push_back({Atom::text, c, false, true});
            } else if (name == "br" || name == "cr") {
                const std::string_view type = c.attribute((std::string(w_.prefix) + "type").c_str()).value();
                // A page or column break is not a line of the paragraph.
                atoms_.push_back({type.empty() || type == "textWrapping" ? Atom::line_break : Atom::content, c});
            } else if (name == "rPr" || name == "lastRenderedPageBreak" || name == "delText" || name == "softHyphen") {
            } else {
                atoms_.push_back({Atom::content, c});
            }
        }
    }

    // Whether nothing but marks follows the paragraph in its cell, text box, content control,
    // note or part: it stays, since each of them must keep a paragraph.
    bool last_block() const
    {
        for (pugi::xml_node c = p_.next_sibling(); c; c = c.next_sibling()) {
            const std::string_view name = w_.local(c);
            if (c.type() == pugi::node_element && name != "sectPr" && !range_mark(name) && name != "proofErr")
                return false;
        }
        return true;
    }

    // Takes the paragraph out; a range it opens or closes whose other end lies elsewhere keeps
    // its mark, just before where the paragraph stood.
    void remove()
    {
        std::vector<pugi::xml_node> marks;
        collect_marks(p_, marks);
        for (const pugi::xml_node mark : marks) {
            const std::string_view name = w_.local(mark);
            const bool start = name.ends_with("Start");
            const std::string other = std::string(w_.prefix) +
                                      std::string(name.substr(0, name.size() - (start ? 5 : 3))) + (start ? "End" : "Start");
            const std::string id = mark.attribute((std::string(w_.prefix) + "id").c_str()).value();
            bool paired = false;
            for (const pugi::xml_node candidate : marks)
                paired = paired || (candidate.name() == other &&
                                    id == candidate.attribute((std::string(w_.prefix) + "id").c_str()).value());
            if (!paired)
                p_.parent().insert_copy_before(mark, p_);
        }
        p_.parent().remove_child(p_);
    }

    void collect_marks(pugi::xml_node node, std::vector<pugi::xml_node>& out) const
    {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            if (range_mark(w_.local(c)))
                out.push_back(c);
            else
                collect_marks(c, out);
        }
    }

    // Each line between breaks that held a key and shows nothing now goes, with the break after
    // it, or for the last line the one before it that still stands.
    void drop_lines()
    {
        std::vector<std::vector<Atom*>> lines(1);
        std::vector<pugi::xml_node> breaks;
        for (Atom& atom : atoms_) {
            if (atom.kind == Atom::line_break) {
                breaks.push_back(atom.node);
                lines.emplace_back();
            } else {
                lines.back().push_back(&atom);
            }
        }
        std::vector<char> gone(breaks.size(), 0);
        for (std::size_t i = 0; i < lines.size() && !breaks.empty(); ++i) {
            bool marked = false, shows = false;
            for (const Atom* atom : lines[i]) {
                marked = marked || atom->marked;
                shows = shows || atom->kind == Atom::content || atom->shows;
            }
            if (!marked || shows)
                continue;
            std::size_t b = i;
            if (i + 1 == lines.size()) {
                b = breaks.size();
                for (std::size_t j = i; j-- > 0;)
                    if (!gone[j]) {
                        b = j;
                        break;
                    }
                if (b == breaks.size())
                    continue;
            }
            gone[b] = 1;
            breaks[b].parent().remove_child(breaks[b]);
            for (Atom* atom : lines[i]) {
                if (atom->kind == Atom::text) {
                    atom->node.parent().remove_child(atom->node);
                    atom->gone = true;
                }
            }
        }
    }

    WordElements w_;
    pugi::xml_node p_;
    std::vector<Atom> atoms_;
};

} // namespace

pugi::xml_node paragraph_of(const office::DocxDocument& document, pugi::xml_node node)
{
    const WordElements w{document.word_prefix(node)};
    while (node && !w.is(node, "p"))
        node = node.parent();
    return node;
}

void drop_empty_lines(const office::DocxDocument& document, const std::vector<pugi::xml_node>& paragraphs)
{
    std::unordered_set<pugi::xml_node, office::NodeHash> seen;
    for (const pugi::xml_node paragraph : paragraphs)
        if (paragraph && seen.insert(paragraph).second)
            Paragraph(WordElements{document.word_prefix(paragraph)}, paragraph).apply();
}

} // namespace vandrel
