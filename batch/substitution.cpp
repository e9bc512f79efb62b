#include "batch/substitution.h"

#include "batch/show_info.h"

#include <charconv>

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

office::DocxDocument& check_and_change(Ui& ui, office::DocxDocument& document, const replace_dict& row)
{
    std::size_t m = 0;
    for (const pugi::xml_node paragraph : document.paragraphs()) {
        ++m;
        const std::string progress = "正在替换第 " + decimal(m) + " 段落";
        const std::string done = "#已完成第" + decimal(m) + "段替换:";
        for (const pugi::xml_node run : document.runs(paragraph)) {
            show_info(ui, progress);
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
    }

    std::size_t n = 0;
    for (const pugi::xml_node table : document.tables()) {
        ++n;
        show_info(ui, "正在替换第 " + decimal(n) + " 表格");
        const std::string done = "//****//已完成第" + decimal(n) + "表格内替换:";
        for (const auto& entries : document.cell_entries(table)) {
            for (const pugi::xml_node cell : entries) {
                // Read afresh for each entry: a merged cell met again shows what the last visit left.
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
        }
    }
    return document;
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
