#include "batch/substitution.h"

#include "batch/key_loop.h"
#include "batch/show_info.h"
#include "office/text.h"

#include <cstring>

namespace vandrel {

using office::decimal;

namespace {

// Bytes of the UTF-8 sequence that starts at text[i]; a stray byte counts as one character.
std::size_t code_point_length(std::string_view text, std::size_t i)
{
    const std::size_t length = office::utf8_sequence(text, i);
    return length != 0 ? length : 1;
}

// What reading a run or cell back gives after its text was set: carriage returns were written
// as breaks, which read as line feeds.
void as_read_back(std::string& text)
{
    for (char& c : text)
        if (c == '\r')
            c = '\n';
}

// The first place of a non-empty key in text from from on. Led by the key's last byte: most keys
// start with the lead byte of a Chinese character, which Chinese text is full of, while the
// last byte of a character is far rarer.
std::size_t find_key(std::string_view text, std::string_view key, std::size_t from = 0)
{
    const std::size_t last = key.size() - 1;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    if (text.size() < key.size() || from > text.size() - key.size())
        return std::string_view::npos;
    for (const char* p = begin + from + last; p < end;) {
        const void* hit = std::memchr(p, key[last], static_cast<std::size_t>(end - p));
        if (!hit)
            break;
        const char* start = static_cast<const char*>(hit) - last;
        if (std::memcmp(start, key.data(), last) == 0)
            return static_cast<std::size_t>(start - begin);
        p = static_cast<const char*>(hit) + 1;
    }
    return std::string_view::npos;
}

// replace_key into out (cleared first), whose memory is reused.
void replace_key_into(std::string_view text, std::string_view key, std::string_view value, std::string& out)
{
    out.clear();
    if (key.empty()) {
        out.reserve(text.size() + (text.size() + 1) * value.size());
        out.append(value);
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t length = code_point_length(text, i);
            out.append(text.substr(i, length)).append(value);
            i += length;
        }
        return;
    }
    std::size_t from = 0;
    for (std::size_t at = find_key(text, key); at != std::string_view::npos; at = find_key(text, key, from)) {
        out.append(text.substr(from, at - from)).append(value);
        from = at + key.size();
    }
    out.append(text.substr(from));
}

// One run of the paragraph pass. Setting a text replaces all of the run's text, so only the
// last one counts: the run is rewritten once, after the loop.
void change_run(Ui& ui, const office::DocxDocument& document, pugi::xml_node run, const replace_dict& row,
                const std::string& done, std::vector<char>* replaced)
{
    std::string text = document.run_text(run);
    if (change_text(ui, text, row, done, nullptr, replaced))
        document.set_run_text(run, text);
}

// One cell entry of the table pass, read afresh: a merged cell met again shows what the last
// visit left.
void change_cell(Ui& ui, const office::DocxDocument& document, pugi::xml_node cell, const replace_dict& row,
                 const std::string& done, std::vector<char>* replaced)
{
    std::string text = document.cell_text(cell);
    if (change_text(ui, text, row, done, nullptr, replaced))
        document.set_cell_text(cell, text);
}

} // namespace

bool key_occurs(std::string_view text, std::string_view key)
{
    return key.empty() || find_key(text, key) != std::string_view::npos;
}

std::string replace_key(std::string_view text, std::string_view key, std::string_view value)
{
    std::string out;
    replace_key_into(text, key, value, out);
    return out;
}

bool change_text(Ui& ui, std::string& text, const replace_dict& row, const std::string& done,
                 const std::vector<char>* holds, std::vector<char>* replaced_keys)
{
    bool changed = false;
    std::size_t k = 0;
    for (const auto& [key, value] : row) {
        const bool occurs = holds && !changed ? (*holds)[k] != 0 : key_occurs(text, key);
        ++k;
        if (!occurs)
            continue;
        // Buffers per thread: this runs for every key of every row.
        thread_local std::string replaced;
        thread_local std::string line;
        replace_key_into(text, key, value, replaced);
        text.swap(replaced);
        as_read_back(text);
        changed = true;
        if (replaced_keys)
            (*replaced_keys)[k - 1] = 1;
        line.assign(done).append(key).append("----->").append(value);
        ui.diagnostic(line);
    }
    return changed;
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

namespace {

// The paragraph pass and the table pass; replaced as change_text takes it.
void apply_row(Ui& ui, office::DocxDocument& document, const replace_dict& row, std::vector<char>* replaced)
{
    std::size_t m = 0;
    for (const pugi::xml_node paragraph : document.paragraphs()) {
        ++m;
        const std::string progress = paragraph_progress(m);
        const std::string done = paragraph_done(m);
        for (const pugi::xml_node run : document.runs(paragraph)) {
            show_info(ui, progress);
            change_run(ui, document, run, row, done, replaced);
        }
    }

    std::size_t n = 0;
    for (const pugi::xml_node table : document.tables()) {
        ++n;
        show_info(ui, table_progress(n));
        const std::string done = table_done(n);
        for (const auto& entries : document.cell_entries(table))
            for (const pugi::xml_node cell : entries)
                change_cell(ui, document, cell, row, done, replaced);
    }
}

// Forgets everything it is given.
class NoUi : public Ui {
public:
    void append(std::string_view) override {}
    std::string word_path() override { return {}; }
    std::string excel_path() override { return {}; }
    std::string date_format() override { return {}; }
    void diagnostic(std::string_view) override {}
};

} // namespace

office::DocxDocument& check_and_change(Ui& ui, office::DocxDocument& document, const replace_dict& row)
{
    apply_row(ui, document, row, nullptr);
    return document;
}

std::vector<char> keys_replaced(const office::DocxDocument& document, const replace_dict& row)
{
    office::DocxDocument copy = document.clone();
    NoUi quiet;
    std::vector<char> replaced(row.size(), 0);
    apply_row(quiet, copy, row, &replaced);
    return replaced;
}

} // namespace vandrel
