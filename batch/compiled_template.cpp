// The fast path of check_and_change for a batch: a row rewrites only the units of the template
// that hold a key (the slots: runs, runs joined, cells), and prints each one that changed as
// text, from a form taken once per template from what the document layer prints, without
// touching a tree. The steps and lines come from text_places, which the tree pass walks too.
//
// A slot's form is cut from the document layer's own print of a copy of the slot whose text was
// set to a marker; then a probe text holding what prints specially (the escaped characters,
// quotes, a tab, line breaks, a carriage return before a line feed, "]]>", Chinese) is printed
// from the form's pieces and must equal what the document layer prints for a copy given that
// text. A slot whose pieces do not give it back has no form, and the template's rows then go
// through check_and_change on a copy of the tree. The document fuzzer (the "document" target in
// fuzz/targets.cpp) makes a plan for each input that opens as a document, under each option,
// and, where the plan fits its row, checks that the parts rendered here equal the ones
// check_and_change gives on the tree; the tests (test_compiled_template.cpp) compare the pane
// lines and diagnostics too.

#include "batch/compiled_template.h"

#include "batch/key_loop.h"
#include "batch/show_info.h"
#include "batch/split_runs.h"
#include "batch/substitution.h"
#include "batch/text_places.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vandrel {

namespace {

// How a slot prints once its text was set, taken from what the document layer itself prints for
// a copy of it, so that a row is rendered as text without touching a tree: the slot's start and
// kept properties (head), the elements of the text, and the end (tail).
struct SlotForm {
    std::string original_text;
    // Per key of the plan, whether original_text holds it.
    std::vector<char> holds;
    // Per node cut out for the slot, its print as the template has it.
    std::vector<std::string> original_xml;
    // The slot with its text set to "".
    std::string empty_xml;
    std::string head, tail;
    std::string text_open, text_close, tab, br;
};

bool has_control_character(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return true;
    return false;
}

// What the slot prints with text set (text as a run or cell holds it: no control characters
// other than tabs and line breaks).
void print_slot(const SlotForm& form, std::string_view text, std::string& out)
{
    if (text.empty()) {
        out += form.empty_xml;
        return;
    }
    out += form.head;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\t') {
            out += form.tab;
            ++i;
            continue;
        }
        if (c == '\n' || c == '\r') {
            out += form.br;
            ++i;
            continue;
        }
        // A stretch without tabs and breaks is one text element.
        out += form.text_open;
        std::size_t from = i;
        for (; i < n; ++i) {
            const char d = text[i];
            if (d == '\t' || d == '\n' || d == '\r')
                break;
            const char* entity = d == '&' ? "&amp;" : d == '<' ? "&lt;" : d == '>' ? "&gt;" : nullptr;
            if (entity) {
                out.append(text.data() + from, i - from).append(entity);
                from = i + 1;
            }
        }
        out.append(text.data() + from, i - from);
        out += form.text_close;
    }
    out += form.tail;
}

// The nodes a unit's print stands in for: the cell, the run, or the runs to join with the
// marks between them (what else stands between them stays where it is).
std::vector<pugi::xml_node> cut_nodes(const TextPlaces::Unit& unit)
{
    if (unit.kind != TextPlaces::Unit::Kind::runs)
        return unit.nodes;
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n = unit.nodes.front(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element)
            out.push_back(n);
        if (n == unit.nodes.back())
            break;
    }
    return out;
}

// The form of a unit, or nothing when what the document layer prints does not split as
// expected; such a template is rendered through the tree.
std::optional<SlotForm> slot_form(const office::DocxDocument& document, const TextPlaces::Unit& unit)
{
    SlotForm form;
    form.original_text = unit_text(document, unit);
    const std::vector<pugi::xml_node> nodes = cut_nodes(unit);
    for (const pugi::xml_node node : nodes)
        office::DocxDocument::append_xml(node, form.original_xml.emplace_back());
    if (has_control_character(form.original_text))
        return std::nullopt;
    const auto printed = [&](std::string_view text) {
        pugi::xml_document scratch;
        pugi::xml_node holder = scratch.append_child("holder");
        TextPlaces::Unit copy = unit;
        copy.nodes.clear();
        // Only the runs of a unit join: the marks between them are not among its nodes.
        for (const pugi::xml_node node : nodes) {
            const pugi::xml_node mine = holder.append_copy(node);
            if (std::string_view(node.name()) == unit.nodes.front().name())
                copy.nodes.push_back(mine);
        }
        set_unit_text(document, copy, text);
        std::string out;
        for (pugi::xml_node c = holder.first_child(); c; c = c.next_sibling())
            office::DocxDocument::append_xml(c, out);
        return out;
    };
    constexpr std::string_view mark = "vandrel-slot-mark";
    form.empty_xml = printed("");
    const std::string marked = printed(mark);
    const std::size_t at = marked.find(mark);
    if (at == std::string::npos || marked.find(mark, at + 1) != std::string::npos)
        return std::nullopt;
    const std::size_t open = marked.rfind('<', at);
    const std::size_t close_end = marked.find('>', at);
    if (open == std::string::npos || close_end == std::string::npos)
        return std::nullopt;
    form.head = marked.substr(0, open);
    form.text_open = marked.substr(open, at - open);
    form.text_close = marked.substr(at + mark.size(), close_end + 1 - at - mark.size());
    form.tail = marked.substr(close_end + 1);
    const auto between = [&](const std::string& whole, std::string& out) {
        if (!whole.starts_with(form.head) || !whole.ends_with(form.tail) ||
            whole.size() < form.head.size() + form.tail.size())
            return false;
        out = whole.substr(form.head.size(), whole.size() - form.head.size() - form.tail.size());
        return true;
    };
    if (!between(printed("\t"), form.tab) || !between(printed("\n"), form.br))
        return std::nullopt;
    // The pieces must give back what the tree gives, escapes included.
    constexpr std::string_view probe = "a&b<c>d\"e'f\tg\nh\r\ni ]]> 中文";
    std::string rebuilt;
    print_slot(form, probe, rebuilt);
    if (rebuilt != printed(probe))
        return std::nullopt;
    return form;
}

} // namespace

// What a row does is fixed by the template and the keys, except inside the units that hold a
// key (the slots): the plan lists the pane lines to give and where the slots are met.
struct CompiledTemplate::Plan {
    std::vector<std::string> keys;
    std::vector<std::string> lines;
    // The printed forms of the slots, or none when the tree has to do the work.
    std::vector<SlotForm> forms;
    struct Visit {
        // Indices into lines (pane: or none) and forms (slot: or none).
        std::size_t pane;
        std::size_t slot;
        std::size_t done;
    };
    // The steps of the walk that show a line or meet a slot, in order.
    std::vector<Visit> visits;
    std::size_t slot_count = 0;
    // One part written anew: around its cut nodes, pieces[0], node 0, pieces[1], ...
    struct Part {
        std::string name;
        std::vector<std::string> pieces;
        // Per cut node, its slot and its place among the slot's cut nodes.
        std::vector<std::pair<std::size_t, std::size_t>> cuts;
    };
    // The main part first, then the text parts that hold a slot, in the package's order.
    std::vector<Part> parts;
    bool cut = true;
};

namespace {

// nodes (none inside another) in the order they stand in the tree under root.
std::vector<pugi::xml_node> in_document_order(pugi::xml_node root, const std::vector<pugi::xml_node>& nodes)
{
    std::unordered_map<pugi::xml_node, char, office::NodeHash> wanted;
    for (const pugi::xml_node node : nodes)
        wanted.emplace(node, 0);
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n = root; n && out.size() < nodes.size();) {
        if (wanted.count(n)) {
            out.push_back(n);
        } else if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
    return out;
}

} // namespace

CompiledTemplate::CompiledTemplate(const office::DocxDocument& document, const replace_dict& row, const Options& options)
    : plan_(std::make_unique<Plan>())
{
    Plan& plan = *plan_;
    // Dropping emptied lines changes the tree around the slots: the plan steps aside and every
    // row goes through check_and_change.
    if (options.drop_empty_lines) {
        plan.cut = false;
        return;
    }
    for (const auto& item : row)
        plan.keys.push_back(item.first);
    const TextPlaces places = text_places(document, row, options);
    plan.lines = places.lines;
    const std::vector<char> keyed = keyed_units(document, places, row);

    // Slots are numbered as the walk meets them; the steps of stories inside a slot are gone in
    // every row.
    std::unordered_map<std::size_t, std::size_t> slot_of;
    std::vector<std::size_t> slot_units;
    for (std::size_t s = 0; s < places.stories.size(); ++s) {
        if (!story_walked(places, s, keyed))
            continue;
        for (std::size_t i = places.stories[s].first_step; i < places.stories[s].end_step; ++i) {
            const TextPlaces::Step& step = places.steps[i];
            std::size_t slot = TextPlaces::Step::none;
            if (step.unit != TextPlaces::Step::none && keyed[step.unit]) {
                const auto [it, added] = slot_of.emplace(step.unit, slot_units.size());
                if (added)
                    slot_units.push_back(step.unit);
                slot = it->second;
            }
            if (step.pane != TextPlaces::Step::none || slot != TextPlaces::Step::none)
                plan.visits.push_back({step.pane, slot, step.done});
        }
    }

    // The parts, each cut around the nodes of its slots.
    const std::string& main_prefix = document.word_prefix(document.body());
    for (std::size_t part = 0; part < places.parts.size(); ++part) {
        std::vector<pugi::xml_node> nodes;
        std::unordered_map<pugi::xml_node, std::pair<std::size_t, std::size_t>, office::NodeHash> cut_of;
        for (std::size_t slot = 0; slot < slot_units.size(); ++slot) {
            const TextPlaces::Unit& unit = places.units[slot_units[slot]];
            if (unit.part != part)
                continue;
            const std::vector<pugi::xml_node> cuts = cut_nodes(unit);
            for (std::size_t c = 0; c < cuts.size(); ++c) {
                nodes.push_back(cuts[c]);
                cut_of.emplace(cuts[c], std::pair(slot, c));
            }
        }
        if (part != 0 && nodes.empty())
            continue;
        Plan::Part& out = plan.parts.emplace_back();
        out.name = places.parts[part];
        const pugi::xml_node root = part == 0 ? document.body().root() : document.part_root(out.name).root();
        const std::vector<pugi::xml_node> ordered = in_document_order(root, nodes);
        for (const pugi::xml_node node : ordered)
            out.cuts.push_back(cut_of.at(node));
        // A slot inside another, or a part whose tree the forms cannot stand for (another
        // prefix than the main part's), leaves the plan unusable.
        if (ordered.size() != nodes.size() || document.word_prefix(root.first_child()) != main_prefix)
            plan.cut = false;
        else
            out.pieces = part == 0 ? document.document_xml_around(ordered) : document.part_xml_around(out.name, ordered);
        if (out.pieces.size() != ordered.size() + 1)
            plan.cut = false;
    }

    for (const std::size_t unit : slot_units) {
        std::optional<SlotForm> form = slot_form(document, places.units[unit]);
        if (!form) {
            plan.forms.clear();
            break;
        }
        for (const std::string& key : plan.keys)
            form->holds.push_back(key_occurs(form->original_text, key) ? 1 : 0);
        plan.forms.push_back(std::move(*form));
    }
    plan.slot_count = slot_units.size();
}

CompiledTemplate::~CompiledTemplate() = default;

bool CompiledTemplate::fits(const replace_dict& row) const
{
    const Plan& plan = *plan_;
    if (!plan.cut || !renders_as_text() || row.size() != plan.keys.size())
        return false;
    std::size_t i = 0;
    for (const auto& item : row)
        if (item.first != plan.keys[i++])
            return false;
    return true;
}

bool CompiledTemplate::renders_as_text() const
{
    return plan_->forms.size() == plan_->slot_count;
}

// The slots' texts go through the key loop of check_and_change, and each slot that changed is
// printed from its form: no tree is touched.
void CompiledTemplate::render(Log& log, const replace_dict& row, RenderedParts& out) const
{
    const Plan& plan = *plan_;
    struct Slot {
        std::string text;
        bool changed = false;
    };
    std::vector<Slot> slots(plan.forms.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i].text = plan.forms[i].original_text;
        slots[i].changed = false;
    }
    for (const Plan::Visit& visit : plan.visits) {
        if (visit.pane != TextPlaces::Step::none)
            show_info(log, plan.lines[visit.pane]);
        if (visit.slot == TextPlaces::Step::none)
            continue;
        Slot& slot = slots[visit.slot];
        slot.changed |= change_text(log, slot.text, row, plan.lines[visit.done],
                                    slot.changed ? nullptr : &plan.forms[visit.slot].holds);
    }

    out.others.clear();
    for (std::size_t p = 0; p < plan.parts.size(); ++p) {
        const Plan::Part& part = plan.parts[p];
        std::string* xml = &out.main;
        if (p != 0)
            xml = &out.others.emplace_back(part.name, std::string()).second;
        xml->clear();
        *xml += part.pieces[0];
        for (std::size_t i = 0; i < part.cuts.size(); ++i) {
            const auto [s, c] = part.cuts[i];
            if (!slots[s].changed)
                *xml += plan.forms[s].original_xml[c];
            else if (c == 0)
                print_slot(plan.forms[s], slots[s].text, *xml);
            *xml += part.pieces[i + 1];
        }
    }
}

void CompiledTemplate::render(Log& log, const replace_dict& row, std::string& xml) const
{
    RenderedParts parts;
    render(log, row, parts);
    xml.swap(parts.main);
}

} // namespace vandrel
