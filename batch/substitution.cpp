#include "batch/substitution.h"

#include "batch/show_info.h"

#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace vandrel {

namespace {

std::string decimal(std::size_t n)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return std::string(digits, end);
}

// Bytes of the UTF-8 sequence that starts at text[i]; a stray byte counts as one character.
std::size_t code_point_length(std::string_view text, std::size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
    if (i + length > text.size())
        return 1;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return length;
}

// What reading a run or cell back gives after its text was set: carriage returns were written
// as breaks, which read as line feeds.
void as_read_back(std::string& text)
{
    for (char& c : text)
        if (c == '\r')
            c = '\n';
}

} // namespace

bool key_occurs(std::string_view text, std::string_view key)
{
    return key.empty() || text.find(key) != std::string_view::npos;
}

std::string replace_key(std::string_view text, std::string_view key, std::string_view value)
{
    std::string out;
    if (key.empty()) {
        out.reserve(text.size() + (text.size() + 1) * value.size());
        out.append(value);
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t length = code_point_length(text, i);
            out.append(text.substr(i, length)).append(value);
            i += length;
        }
        return out;
    }
    std::size_t from = 0;
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, from)) {
        out.append(text.substr(from, at - from)).append(value);
        from = at + key.size();
    }
    out.append(text.substr(from));
    return out;
}

namespace {

// One run of the paragraph pass: each key in the row's order, on the text the previous left.
void change_run(Ui& ui, const office::DocxDocument& document, pugi::xml_node run, const replace_dict& row,
                const std::string& done)
{
    std::string text = document.run_text(run);
    for (const auto& [key, value] : row) {
        if (!key_occurs(text, key))
            continue;
        text = replace_key(text, key, value);
        document.set_run_text(run, text);
        as_read_back(text);
        ui.diagnostic(done + key + "----->" + value);
    }
}

// One cell entry of the table pass, read afresh: a merged cell met again shows what the last
// visit left.
void change_cell(Ui& ui, const office::DocxDocument& document, pugi::xml_node cell, const replace_dict& row,
                 const std::string& done)
{
    std::string text = document.cell_text(cell);
    for (const auto& [key, value] : row) {
        if (!key_occurs(text, key))
            continue;
        text = replace_key(text, key, value);
        document.set_cell_text(cell, text);
        as_read_back(text);
        ui.diagnostic(done + key + "----->" + value);
    }
}

std::string paragraph_progress(std::size_t m)
{
    return "正在替换第 " + decimal(m) + " 段落";
}

std::string paragraph_done(std::size_t m)
{
    return "#已完成第" + decimal(m) + "段替换:";
}

std::string table_progress(std::size_t n)
{
    return "正在替换第 " + decimal(n) + " 表格";
}

std::string table_done(std::size_t n)
{
    return "//****//已完成第" + decimal(n) + "表格内替换:";
}

bool holds_a_key(std::string_view text, const replace_dict& row)
{
    for (const auto& item : row)
        if (key_occurs(text, item.first))
            return true;
    return false;
}

struct NodeHash {
    std::size_t operator()(pugi::xml_node n) const { return n.hash_value(); }
};

} // namespace

office::DocxDocument& check_and_change(Ui& ui, office::DocxDocument& document, const replace_dict& row)
{
    std::size_t m = 0;
    for (const pugi::xml_node paragraph : document.paragraphs()) {
        ++m;
        const std::string progress = paragraph_progress(m);
        const std::string done = paragraph_done(m);
        for (const pugi::xml_node run : document.runs(paragraph)) {
            show_info(ui, progress);
            change_run(ui, document, run, row, done);
        }
    }

    std::size_t n = 0;
    for (const pugi::xml_node table : document.tables()) {
        ++n;
        show_info(ui, table_progress(n));
        const std::string done = table_done(n);
        for (const auto& entries : document.cell_entries(table))
            for (const pugi::xml_node cell : entries)
                change_cell(ui, document, cell, row, done);
    }
    return document;
}

// What a row does is fixed by the template and the keys, except inside the pieces that hold a
// key (the slots): the plan lists the pane lines to give and where the slots are met.
struct CompiledTemplate::Plan {
    const office::DocxDocument* document = nullptr;
    std::vector<std::string> keys;
    // Runs and cells that hold a key, in document order, as the template has them.
    std::vector<pugi::xml_node> slots;
    // The main part around the slots: pieces[0], slot 0, pieces[1], ...
    std::vector<std::string> pieces;
    struct Paragraph {
        std::size_t runs = 0;
        // (run index, slot), by run index.
        std::vector<std::pair<std::size_t, std::size_t>> slot_runs;
    };
    std::vector<Paragraph> paragraphs;
    // Per table, the slot of each cell entry visit that meets a slot, in visiting order.
    std::vector<std::vector<std::size_t>> table_visits;
};

CompiledTemplate::CompiledTemplate(const office::DocxDocument& document, const replace_dict& row)
    : plan_(std::make_unique<Plan>())
{
    Plan& plan = *plan_;
    plan.document = &document;
    for (const auto& item : row)
        plan.keys.push_back(item.first);

    std::unordered_map<pugi::xml_node, std::size_t, NodeHash> slot_of;
    // Slots are numbered in document order: body paragraphs and tables interleave.
    const auto add_slot = [&](pugi::xml_node node) {
        slot_of.emplace(node, plan.slots.size());
        plan.slots.push_back(node);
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
            for (std::size_t i = 0; i < runs.size(); ++i)
                if (holds_a_key(document.run_text(runs[i]), row))
                    para.slot_runs.emplace_back(i, add_slot(runs[i]));
            ++p;
        } else if (t < tables.size() && block == tables[t]) {
            // The cells met as entries that hold a key, taken in the order they stand.
            entries_of[t] = document.cell_entries(block);
            std::unordered_set<pugi::xml_node, NodeHash> keyed;
            for (const auto& entries : entries_of[t])
                for (pugi::xml_node cell : entries)
                    if (!keyed.count(cell) && holds_a_key(document.cell_text(cell), row))
                        keyed.insert(cell);
            for (pugi::xml_node tr = block.first_child(); tr; tr = tr.next_sibling())
                for (pugi::xml_node tc = tr.first_child(); tc; tc = tc.next_sibling())
                    if (keyed.count(tc))
                        add_slot(tc);
            ++t;
        }
    }
    for (const auto& table_entries : entries_of) {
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
}

CompiledTemplate::~CompiledTemplate() = default;

bool CompiledTemplate::fits(const replace_dict& row) const
{
    const Plan& plan = *plan_;
    if (plan.pieces.size() != plan.slots.size() + 1 || row.size() != plan.keys.size())
        return false;
    std::size_t i = 0;
    for (const auto& item : row)
        if (item.first != plan.keys[i++])
            return false;
    return true;
}

void CompiledTemplate::render(Ui& ui, const replace_dict& row, std::string& xml) const
{
    const Plan& plan = *plan_;
    const office::DocxDocument& document = *plan.document;
    // Each row starts from the template's own slots.
    pugi::xml_document scratch;
    std::vector<pugi::xml_node> slots;
    slots.reserve(plan.slots.size());
    for (pugi::xml_node original : plan.slots)
        slots.push_back(scratch.append_copy(original));

    std::size_t m = 0;
    for (const Plan::Paragraph& para : plan.paragraphs) {
        ++m;
        if (para.runs == 0)
            continue;
        const std::string progress = paragraph_progress(m);
        const std::string done = para.slot_runs.empty() ? std::string() : paragraph_done(m);
        auto next = para.slot_runs.begin();
        for (std::size_t i = 0; i < para.runs; ++i) {
            show_info(ui, progress);
            if (next != para.slot_runs.end() && next->first == i) {
                change_run(ui, document, slots[next->second], row, done);
                ++next;
            }
        }
    }
    std::size_t n = 0;
    for (const std::vector<std::size_t>& visits : plan.table_visits) {
        ++n;
        show_info(ui, table_progress(n));
        const std::string done = table_done(n);
        for (std::size_t slot : visits)
            change_cell(ui, document, slots[slot], row, done);
    }

    xml.clear();
    xml += plan.pieces[0];
    for (std::size_t i = 0; i < slots.size(); ++i) {
        office::DocxDocument::append_xml(slots[i], xml);
        xml += plan.pieces[i + 1];
    }
}

std::vector<std::string> split_key_hints(const office::DocxDocument& document, const replace_dict& row)
{
    std::vector<std::string> hints;
    std::size_t m = 0;
    for (const pugi::xml_node paragraph : document.paragraphs()) {
        ++m;
        std::vector<std::string> runs;
        std::string joined;
        for (const pugi::xml_node run : document.runs(paragraph)) {
            runs.push_back(document.run_text(run));
            joined += runs.back();
        }
        for (const auto& item : row) {
            const std::string& key = item.first;
            if (key.empty() || joined.find(key) == std::string::npos)
                continue;
            bool whole = false;
            for (const std::string& text : runs)
                whole = whole || text.find(key) != std::string::npos;
            if (!whole)
                hints.push_back("提示：第 " + decimal(m) + " 段中的“" + key +
                                "”不会被替换：它的字符分在了格式不同的几段文字里（字体、颜色或语言不同），"
                                "请把整个关键字设成同一格式（见说明文档注意第8条）");
        }
    }
    return hints;
}

} // namespace vandrel
