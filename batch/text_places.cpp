/*
 * Builds, for one data row, the ordered units of text that keys are replaced in, with their
 * info-pane lines and per-paragraph and per-table records. Builder walks the main part and then,
 * with all_parts, each text part, appending to the shared vectors of out. Each step points at a
 * unit and at line indices, and each story is a span of steps. A story nested in a run or cell
 * carries that unit as an anchor, and story_walked skips it once the anchor is rewritten. Units
 * are read and written through unit_text and set_unit_text.
 */
#include "batch/text_places.h"

#include "batch/split_runs.h"
#include "office/text.h"

#include <algorithm>
#include <unordered_map>

namespace vandrel {

using office::decimal;

namespace {

using Unit = TextPlaces::Unit;
using Step = TextPlaces::Step;

// The lines' name of a text part: what it is and its name in the package.
std::string place_of(const office::TextPart& part)
{
    // Any kind other than header, footer or footnotes gets the endnotes label; text_part never
    // passes the comments part here.
    const char* kind = part.kind == office::PartKind::header      ? "页眉"
                       : part.kind == office::PartKind::footer    ? "页脚"
                       : part.kind == office::PartKind::footnotes ? "脚注"
                                                                  : "尾注";
    return std::string(kind) + "（" + part.name + "）";
}

// Place name for the main part's content that the first pass leaves out; used only with all_parts.
constexpr std::string_view main_rest = "正文其他位置";

class Builder {
public:
    Builder(const office::DocxDocument& document, const replace_dict& row, const Options& options, TextPlaces& out)
        : doc_(document), row_(row), options_(options), out_(out)
    {
    }

    void main_part()
    {
        out_.parts.push_back(doc_.main_part());
        // Part 0 is the main part. In its first pass the paragraphs from doc_.paragraphs are read
        // for their own runs only, under an empty place name.
        start_part(0, doc_.body(), "");
        const std::size_t body = begin_story({});
        paragraph_pass(doc_.paragraphs(), [](pugi::xml_node) { return Reading::direct; });
        table_pass(doc_.tables());
        end_story(body);
        if (!options_.all_parts)
            return;
        // The counters restart, so this place numbers its paragraphs and tables from 1.
        place_ = main_rest;
        m_ = n_ = 0;
        const pugi::xml_node root = doc_.body();
        std::vector<pugi::xml_node> paragraphs, tables;
        blocks(root, paragraphs, tables);
        // Tables directly in the body were read above, so only tables reached through block
        // content controls remain.
        std::erase_if(tables, [&](pugi::xml_node table) { return table.parent() == root; });
        const std::size_t rest = begin_story({});
        // A paragraph directly in the body leaves its own runs to the first pass and is read only
        // for its hyperlinks and content controls. A paragraph inside a block content control is
        // read whole.
        paragraph_pass(paragraphs, [&](pugi::xml_node p) { return p.parent() == root ? Reading::nested : Reading::all; });
        table_pass(tables);
        end_story(rest);
        // Text boxes and table cells come last, each as a story of its own.
        nested(root, {});
    }

    void text_part(const office::TextPart& part)
    {
        const pugi::xml_node root = doc_.part_root(part.name);
        // A missing root or the comments part adds no part entry and no steps.
        if (!root || part.kind == office::PartKind::comments)
            return;
        out_.parts.push_back(part.name);
        start_part(out_.parts.size() - 1, root, place_of(part));
        story(root, {}, false);
    }

private:
    // Which runs of a paragraph a pass reads: its own (the body's pass), those in its hyperlinks
    // and content controls (its own are read elsewhere), or both.
    enum class Reading { direct, nested, all };

    // Runs once per part, because the Word prefix may differ between parts and the paragraph and
    // table numbers restart.
    void start_part(std::size_t part, pugi::xml_node root, std::string place)
    {
        part_ = part;
        prefix_ = doc_.word_prefix(root);
        w_ = WordElements{prefix_};
        place_ = std::move(place);
        m_ = n_ = 0;
    }

    std::size_t line(std::string text)
    {
        out_.lines.push_back(std::move(text));
        return out_.lines.size() - 1;
    }

    std::size_t begin_story(std::vector<std::size_t> anchors)
    {
        // end_step stays 0 until end_story. story and main_part end each story before starting a
        // nested one, so a span holds only its own story's steps.
        out_.stories.push_back({out_.steps.size(), 0, std::move(anchors)});
        return out_.stories.size() - 1;
    }

    void end_story(std::size_t story) { out_.stories[story].end_step = out_.steps.size(); }

    std::size_t add_unit(Unit::Kind kind, std::vector<pugi::xml_node> nodes)
    {
        // emplace keeps an existing entry, so a node maps to the first unit that holds it.
        for (const pugi::xml_node node : nodes)
            unit_of_.emplace(node, out_.units.size());
        out_.units.push_back({kind, part_, std::move(nodes)});
        return out_.units.size() - 1;
    }

    // A story of its own (a part, a text box, a cell's other content), then those inside it.
    // A cell's own paragraphs' own runs are the cell's text.
    void story(pugi::xml_node root, const std::vector<std::size_t>& anchors, bool cell)
    {
        std::vector<pugi::xml_node> paragraphs, tables;
        blocks(root, paragraphs, tables);
        const std::size_t s = begin_story(anchors);
        // The paragraphs directly in a cell are its cell unit's text, so only their hyperlinks and
        // content controls are read here.
        paragraph_pass(paragraphs, [&](pugi::xml_node p) {
            return cell && p.parent() == root ? Reading::nested : Reading::all;
        });
        table_pass(tables);
        end_story(s);
        nested(root, anchors);
    }

    // The paragraphs and tables of container in document order, through block content
    // controls and (in a notes part) the notes.
    void blocks(pugi::xml_node container, std::vector<pugi::xml_node>& paragraphs, std::vector<pugi::xml_node>& tables)
    {
        for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling()) {
            const std::string_view name = w_.local(c);
            if (name == "p")
                paragraphs.push_back(c);
            else if (name == "tbl")
                tables.push_back(c);
            else if (name == "sdt")
                blocks(content_of(c), paragraphs, tables);
            else if (name == "footnote" || name == "endnote")
                blocks(c, paragraphs, tables);
        }
    }

    pugi::xml_node content_of(pugi::xml_node sdt) const
    {
        // Returns a null node when there is no sdtContent. Callers walk its children, and a
        // pugixml null node has none.
        for (pugi::xml_node c = sdt.first_child(); c; c = c.next_sibling())
            if (w_.is(c, "sdtContent"))
                return c;
        return {};
    }

    // The runs of container that a pass reads, as chains of neighbours that nothing but editing
    // marks separate, in document order.
    void chains(pugi::xml_node container, bool own, bool nested_runs, std::vector<std::vector<pugi::xml_node>>& out)
    {
        // open says whether the last chain can still grow. Editing marks and non-element nodes
        // leave it open, and any other element closes it. Runs in a hyperlink or content control
        // form chains of their own. With own false, direct runs are skipped.
        bool open = false;
        for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling()) {
            if (w_.is(c, "r")) {
                if (!own)
                    continue;
                if (!open)
                    out.emplace_back();
                open = true;
                out.back().push_back(c);
                continue;
            }
            if (editing_mark(w_, c))
                continue;
            open = false;
            if (!nested_runs)
                continue;
            const std::string_view name = w_.local(c);
            if (name == "hyperlink")
                chains(c, true, true, out);
            else if (name == "sdt")
                chains(content_of(c), true, true, out);
        }
    }

    // Whether a key of the row stands across a boundary of runs in their joined text.
    bool key_across(const std::vector<pugi::xml_node>& runs) const
    {
        std::string joined;
        std::vector<std::size_t> ends;
        for (const pugi::xml_node run : runs) {
            joined += doc_.run_text(run);
            ends.push_back(joined.size());
        }
        for (const auto& item : row_) {
            const std::string& key = item.first;
            if (key.empty())
                continue;
            // Occurrences may overlap, since the search resumes at at + 1. Example: runs ab and cd
            // with key bc give abcd and ends {2, 4}. bc sits at 1 and spans to 3, and end 2 lies
            // strictly inside, so the key is across. An end exactly at a key's edge does not
            // count.
            for (std::size_t at = joined.find(key); at != std::string::npos; at = joined.find(key, at + 1))
                for (const std::size_t end : ends)
                    if (end > at && end < at + key.size())
                        return true;
        }
        return false;
    }

    // The units of one chain: each run alone, but with join_split_keys, neighbours that differ
    // only in editing marks and hold a key across them are one unit.
    void chain_units(const std::vector<pugi::xml_node>& chain, std::vector<std::size_t>& units)
    {
        for (std::size_t i = 0; i < chain.size();) {
            std::size_t j = i;
            // run_split checks only neighbouring pairs, so a group grows as far as the pairs
            // allow. The whole group becomes one unit even if a key crosses only two of its runs.
            if (options_.join_split_keys)
                while (j + 1 < chain.size() && run_split(w_, chain[j], chain[j + 1]) == RunSplit::editing)
                    ++j;
            std::vector<pugi::xml_node> group(chain.begin() + static_cast<long>(i), chain.begin() + static_cast<long>(j) + 1);
            if (group.size() > 1 && key_across(group)) {
                units.push_back(add_unit(Unit::Kind::runs, std::move(group)));
            } else {
                for (const pugi::xml_node run : group)
                    units.push_back(add_unit(Unit::Kind::run, {run}));
            }
            i = j + 1;
        }
    }

    template <typename ReadingOf>
    void paragraph_pass(const std::vector<pugi::xml_node>& paragraphs, const ReadingOf& reading_of)
    {
        for (const pugi::xml_node paragraph : paragraphs) {
            // m_ counts every paragraph passed, even one without units, so a line's number is the
            // paragraph's place in the pass.
            ++m_;
            const Reading reading = reading_of(paragraph);
            std::vector<std::vector<pugi::xml_node>> runs;
            chains(paragraph, reading != Reading::nested, reading != Reading::direct, runs);
            std::vector<std::size_t> units;
            for (const auto& chain : runs)
                chain_units(chain, units);
            if (units.empty())
                continue;
            // Lines exist only for paragraphs with units. Each step of the paragraph shows the
            // same progress line and logs under the same done line.
            const std::size_t progress = line(paragraph_progress(place_, m_));
            const std::size_t done = line(paragraph_done(place_, m_));
            for (const std::size_t unit : units)
                out_.steps.push_back({progress, unit, done});
            out_.paragraphs.push_back({place_, m_, out_.stories.size() - 1, std::move(units)});
        }
    }

    void table_pass(const std::vector<pugi::xml_node>& tables)
    {
        for (const pugi::xml_node table : tables) {
            ++n_;
            // A table's first step only shows its progress line, with no unit and no done line.
            out_.steps.push_back({line(table_progress(place_, n_)), Step::none, Step::none});
            const std::size_t done = line(table_done(place_, n_));
            TextPlaces::Table read{place_, n_, out_.stories.size() - 1, {}};
            for (const auto& entries : doc_.cell_entries(table)) {
                for (const pugi::xml_node cell : entries) {
                    // A cell met in several entries keeps one unit but gets a step per entry.
                    // read.cells lists each unit once, in first-seen order.
                    const auto it = unit_of_.find(cell);
                    const std::size_t unit = it != unit_of_.end() ? it->second : add_unit(Unit::Kind::cell, {cell});
                    out_.steps.push_back({Step::none, unit, done});
                    if (std::find(read.cells.begin(), read.cells.end(), unit) == read.cells.end())
                        read.cells.push_back(unit);
                }
            }
            out_.tables.push_back(std::move(read));
        }
    }

    // anchors and the unit that node belongs to, if any.
    std::vector<std::size_t> inside(const std::vector<std::size_t>& anchors, pugi::xml_node node) const
    {
        // A story inside a unit that was rewritten earlier is skipped by story_walked, since the
        // rewrite replaced what held it.
        std::vector<std::size_t> out = anchors;
        if (const auto it = unit_of_.find(node); it != unit_of_.end())
            out.push_back(it->second);
        return out;
    }

    // The text boxes in node, not those inside another text box.
    void boxes(pugi::xml_node node, std::vector<pugi::xml_node>& out) const
    {
        // Descends through every element but stops at a txbxContent. A box inside a box is found
        // later, when nested walks the outer box's own story.
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            if (w_.is(c, "txbxContent"))
                out.push_back(c);
            else
                boxes(c, out);
        }
    }

    // Every run of a paragraph, its hyperlinks and content controls.
    void every_run(pugi::xml_node container, std::vector<pugi::xml_node>& out) const
    {
        for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling()) {
            const std::string_view name = w_.local(c);
            if (name == "r")
                out.push_back(c);
            else if (name == "hyperlink")
                every_run(c, out);
            else if (name == "sdt")
                every_run(content_of(c), out);
        }
    }

    // The stories inside the blocks of container, in document order: the text boxes in its
    // paragraphs' runs and the cells of its tables.
    void nested(pugi::xml_node container, const std::vector<std::size_t>& anchors)
    {
        // Only direct tr and tc children are visited. Each cell becomes a story anchored, beyond
        // the anchors passed in, to the cell's unit if it has one.
        for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling()) {
            const std::string_view name = w_.local(c);
            if (name == "p") {
                std::vector<pugi::xml_node> runs;
                every_run(c, runs);
                for (const pugi::xml_node run : runs) {
                    std::vector<pugi::xml_node> found;
                    boxes(run, found);
                    for (const pugi::xml_node box : found)
                        story(box, inside(anchors, run), false);
                }
            } else if (name == "tbl") {
                for (pugi::xml_node tr = c.first_child(); tr; tr = tr.next_sibling())
                    if (w_.is(tr, "tr"))
                        for (pugi::xml_node tc = tr.first_child(); tc; tc = tc.next_sibling())
                            if (w_.is(tc, "tc"))
                                story(tc, inside(anchors, tc), true);
            } else if (name == "sdt") {
                nested(content_of(c), anchors);
            } else if (name == "footnote" || name == "endnote") {
                nested(c, anchors);
            }
        }
    }

    const office::DocxDocument& doc_;
    const replace_dict& row_;
    const Options& options_;
    TextPlaces& out_;
    std::string prefix_;
    WordElements w_;
    std::size_t part_ = 0;
    std::string place_;
    // The paragraphs and tables of the current place so far.
    std::size_t m_ = 0;
    std::size_t n_ = 0;
    // Maps each node to the first unit holding it; table_pass reuses cell units through it and
    // inside anchors nested stories with it.
    std::unordered_map<pugi::xml_node, std::size_t, office::NodeHash> unit_of_;
};

} // namespace

TextPlaces text_places(const office::DocxDocument& document, const replace_dict& row, const Options& options)
{
    TextPlaces out;
    Builder builder(document, row, options, out);
    // The main part comes first, so its units carry part 0, and apply_row marks as changed only
    // parts other than 0.
    builder.main_part();
    if (options.all_parts)
        for (const office::TextPart& part : document.text_parts())
            builder.text_part(part);
    return out;
}

std::string unit_text(const office::DocxDocument& document, const TextPlaces::Unit& unit)
{
    if (unit.kind == Unit::Kind::cell)
        return document.cell_text(unit.nodes.front());
    std::string out;
    for (const pugi::xml_node run : unit.nodes)
        out += document.run_text(run);
    return out;
}

void set_unit_text(const office::DocxDocument& document, const TextPlaces::Unit& unit, std::string_view text)
{
    const pugi::xml_node first = unit.nodes.front();
    if (unit.kind == Unit::Kind::cell) {
        document.set_cell_text(first, text);
        return;
    }
    // The other runs are removed and their marks moved before the first run takes the whole joined
    // text. A single run only takes its text.
    if (unit.kind == Unit::Kind::runs)
        join_runs(WordElements{document.word_prefix(first)}, unit.nodes);
    document.set_run_text(first, text);
}

std::vector<char> keyed_units(const office::DocxDocument& document, const TextPlaces& places, const replace_dict& row)
{
    std::vector<char> out;
    out.reserve(places.units.size());
    for (const Unit& unit : places.units) {
        const std::string text = unit_text(document, unit);
        bool keyed = false;
        // An empty key counts as present in every unit, as key_occurs treats it.
        for (const auto& item : row)
            keyed = keyed || item.first.empty() || text.find(item.first) != std::string::npos;
        out.push_back(keyed ? 1 : 0);
    }
    return out;
}

bool story_walked(const TextPlaces& places, std::size_t story, const std::vector<char>& rewritten)
{
    // A rewritten anchor means the story's nodes were replaced, so none of its steps are walked.
    for (const std::size_t anchor : places.stories[story].anchors)
        if (rewritten[anchor])
            return false;
    return true;
}

std::string paragraph_progress(std::string_view place, std::size_t m)
{
    return "正在替换" + std::string(place) + "第 " + decimal(m) + " 段落";
}

// A done line leads each log line, and change_text appends the key and value after it.
std::string paragraph_done(std::string_view place, std::size_t m)
{
    return "#已完成" + std::string(place) + "第" + decimal(m) + "段替换:";
}

std::string table_progress(std::string_view place, std::size_t n)
{
    return "正在替换" + std::string(place) + "第 " + decimal(n) + " 表格";
}

std::string table_done(std::string_view place, std::size_t n)
{
    return "//****//已完成" + std::string(place) + "第" + decimal(n) + "表格内替换:";
}

} // namespace vandrel
