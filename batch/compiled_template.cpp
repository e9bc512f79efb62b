// The fast path of check_and_change for a batch: a row rewrites only the runs and cells of the
// template that hold a key (the slots), and prints each one that changed as text, from a form
// taken once per template from what the document layer prints, without touching a tree.
//
// A slot's form is cut from the document layer's own print of a copy of the slot whose text was
// set to a marker; then a probe text holding what prints specially (the escaped characters,
// quotes, a tab, line breaks, a carriage return before a line feed, "]]>", Chinese) is printed
// from the form's pieces and must equal what the document layer prints for a copy given that
// text. A slot whose pieces do not give it back has no form, and the template's rows then go
// through check_and_change on a copy of the tree. The document fuzzer (the "document" target in
// fuzz/targets.cpp) makes a plan for each input that opens as a document and, where the plan
// fits its row, checks that the main part rendered here equals the one check_and_change gives
// on the tree; the tests (test_compiled_template.cpp) compare the pane lines and diagnostics too.

#include "batch/compiled_template.h"

#include "batch/key_loop.h"
#include "batch/show_info.h"
#include "batch/substitution.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vandrel {

namespace {

bool holds_a_key(std::string_view text, const replace_dict& row)
{
    for (const auto& item : row)
        if (key_occurs(text, item.first))
            return true;
    return false;
}

// How a slot prints once its text was set, taken from what the document layer itself prints for
// a copy of it, so that a row is rendered as text without touching a tree: the slot's start and
// kept properties (head), the elements of the text, and the end (tail).
struct SlotForm {
    std::string original_text;
    // Per key of the plan, whether original_text holds it.
    std::vector<char> holds;
    std::string original_xml;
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

// The form of slot (a run, or a cell when is_cell), or nothing when what the document layer
// prints does not split as expected; such a template is rendered through the tree.
std::optional<SlotForm> slot_form(const office::DocxDocument& document, pugi::xml_node slot, bool is_cell)
{
    SlotForm form;
    form.original_text = is_cell ? document.cell_text(slot) : document.run_text(slot);
    office::DocxDocument::append_xml(slot, form.original_xml);
    if (has_control_character(form.original_text))
        return std::nullopt;
    const auto printed = [&](std::string_view text) {
        pugi::xml_document scratch;
        const pugi::xml_node copy = scratch.append_copy(slot);
        if (is_cell)
            document.set_cell_text(copy, text);
        else
            document.set_run_text(copy, text);
        std::string out;
        office::DocxDocument::append_xml(copy, out);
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

// What a row does is fixed by the template and the keys, except inside the pieces that hold a
// key (the slots): the plan lists the pane lines to give and where the slots are met.
struct CompiledTemplate::Plan {
    std::vector<std::string> keys;
    // Runs and cells that hold a key, in document order, as the template has them.
    std::vector<pugi::xml_node> slots;
    // Their printed forms, one per slot, or none when the tree has to do the work.
    std::vector<SlotForm> forms;
    // The main part around the slots: pieces[0], slot 0, pieces[1], ...
    std::vector<std::string> pieces;
    struct Paragraph {
        std::size_t runs = 0;
        // Its pane and diagnostic prefixes, made once.
        std::string progress;
        std::string done;
        // (run index, slot), by run index.
        std::vector<std::pair<std::size_t, std::size_t>> slot_runs;
    };
    std::vector<Paragraph> paragraphs;
    // Per table, the slot of each cell entry visit that meets a slot, in visiting order.
    std::vector<std::vector<std::size_t>> table_visits;
    std::vector<std::string> table_progress;
    std::vector<std::string> table_done;
};

CompiledTemplate::CompiledTemplate(const office::DocxDocument& document, const replace_dict& row)
    : plan_(std::make_unique<Plan>())
{
    Plan& plan = *plan_;
    for (const auto& item : row)
        plan.keys.push_back(item.first);

    std::unordered_map<pugi::xml_node, std::size_t, office::NodeHash> slot_of;
    // Slots are numbered in document order: body paragraphs and tables interleave.
    std::vector<bool> is_cell;
    const auto add_slot = [&](pugi::xml_node node, bool cell) {
        slot_of.emplace(node, plan.slots.size());
        plan.slots.push_back(node);
        is_cell.push_back(cell);
        return plan.slots.size() - 1;
    };
    const std::vector<pugi::xml_node> paragraphs = document.paragraphs();
    const std::vector<pugi::xml_node> tables = document.tables();
    std::size_t p = 0;
    std::size_t t = 0;
    std::vector<std::vector<std::vector<pugi::xml_node>>> entries_of(tables.size());
    for (pugi::xml_node block = document.body().first_child(); block; block = block.next_sibling()) {
        if (p < paragraphs.size() && block == paragraphs[p]) {
            Plan::Paragraph& para = plan.paragraphs.emplace_back();
            const std::vector<pugi::xml_node> runs = document.runs(block);
            para.runs = runs.size();
            para.progress = paragraph_progress(plan.paragraphs.size());
            para.done = paragraph_done(plan.paragraphs.size());
            for (std::size_t i = 0; i < runs.size(); ++i)
                if (holds_a_key(document.run_text(runs[i]), row))
                    para.slot_runs.emplace_back(i, add_slot(runs[i], false));
            ++p;
        } else if (t < tables.size() && block == tables[t]) {
            // The cells met as entries that hold a key, taken in the order they stand.
            entries_of[t] = document.cell_entries(block);
            std::unordered_set<pugi::xml_node, office::NodeHash> keyed;
            for (const auto& entries : entries_of[t])
                for (pugi::xml_node cell : entries)
                    if (!keyed.count(cell) && holds_a_key(document.cell_text(cell), row))
                        keyed.insert(cell);
            for (pugi::xml_node tr = block.first_child(); tr; tr = tr.next_sibling())
                for (pugi::xml_node tc = tr.first_child(); tc; tc = tc.next_sibling())
                    if (keyed.count(tc))
                        add_slot(tc, true);
            ++t;
        }
    }
    for (const auto& table_entries : entries_of) {
        plan.table_progress.push_back(table_progress(plan.table_visits.size() + 1));
        plan.table_done.push_back(table_done(plan.table_visits.size() + 1));
        std::vector<std::size_t>& visits = plan.table_visits.emplace_back();
        for (const auto& entries : table_entries)
            for (pugi::xml_node cell : entries)
                if (const auto it = slot_of.find(cell); it != slot_of.end())
                    visits.push_back(it->second);
    }
    // A slot the walk over rows and cells did not meet (a cell not standing directly in its
    // row) leaves the plan unusable.
    if (slot_of.size() == plan.slots.size() && p == paragraphs.size() && t == tables.size())
        plan.pieces = document.document_xml_around(plan.slots);
    for (std::size_t i = 0; i < plan.slots.size(); ++i) {
        std::optional<SlotForm> form = slot_form(document, plan.slots[i], is_cell[i]);
        if (!form) {
            plan.forms.clear();
            break;
        }
        for (const std::string& key : plan.keys)
            form->holds.push_back(key_occurs(form->original_text, key) ? 1 : 0);
        plan.forms.push_back(std::move(*form));
    }
}

CompiledTemplate::~CompiledTemplate() = default;

bool CompiledTemplate::fits(const replace_dict& row) const
{
    const Plan& plan = *plan_;
    if (plan.pieces.size() != plan.slots.size() + 1 || !renders_as_text() || row.size() != plan.keys.size())
        return false;
    std::size_t i = 0;
    for (const auto& item : row)
        if (item.first != plan.keys[i++])
            return false;
    return true;
}

bool CompiledTemplate::renders_as_text() const
{
    return !plan_->forms.empty() || plan_->slots.empty();
}

// The slots' texts go through the key loop of check_and_change, and each slot that changed is
// printed from its form: no tree is touched.
void CompiledTemplate::render(Ui& ui, const replace_dict& row, std::string& xml) const
{
    const Plan& plan = *plan_;
    struct Slot {
        std::string text;
        bool changed = false;
    };
    thread_local std::vector<Slot> slots;
    slots.resize(plan.forms.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i].text = plan.forms[i].original_text;
        slots[i].changed = false;
    }
    for (const Plan::Paragraph& para : plan.paragraphs) {
        auto next = para.slot_runs.begin();
        for (std::size_t i = 0; i < para.runs; ++i) {
            show_info(ui, para.progress);
            if (next != para.slot_runs.end() && next->first == i) {
                Slot& slot = slots[next->second];
                slot.changed |= change_text(ui, slot.text, row, para.done,
                                            slot.changed ? nullptr : &plan.forms[next->second].holds);
                ++next;
            }
        }
    }
    for (std::size_t n = 0; n < plan.table_visits.size(); ++n) {
        show_info(ui, plan.table_progress[n]);
        for (std::size_t visit : plan.table_visits[n]) {
            Slot& slot = slots[visit];
            slot.changed |= change_text(ui, slot.text, row, plan.table_done[n],
                                        slot.changed ? nullptr : &plan.forms[visit].holds);
        }
    }

    xml.clear();
    xml += plan.pieces[0];
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].changed)
            print_slot(plan.forms[i], slots[i].text, xml);
        else
            xml += plan.forms[i].original_xml;
        xml += plan.pieces[i + 1];
    }
}

} // namespace vandrel
