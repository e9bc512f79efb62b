#pragma once
// The choices beyond the default rules, each off until the user turns it on: the window's menu
// "选项" and vandrel-batch's flags are both made from option_entries.

#include <array>
#include <string>
#include <string_view>

namespace vandrel {

struct Options {
    // Neighbouring runs formatted alike but for Word's editing marks are searched as one run.
    bool join_split_keys = false;
    // Headers, footers, notes, text boxes, nested tables, hyperlinks and content controls too.
    bool all_parts = false;
    // Number cells read as Excel shows them under their number format.
    bool excel_number_formats = false;
    // Date and time cells read as Excel shows them under their own format code; the chosen
    // date/time format plays no part.
    bool excel_date_formats = false;
    // A paragraph or line that held a key and is empty once its values are in is left out.
    bool drop_empty_lines = false;
    // One more document holding every row's document one after another, ready to print.
    bool combined = false;
    // A PDF beside each document, made by LibreOffice.
    bool pdf = false;
    // Each template picture whose alt text is a key shows the row's own picture.
    bool pictures = false;
    // A row that fails is skipped and the batch goes on.
    bool keep_going = false;
    // Templates and workbooks of older Office, WPS and LibreOffice (and CSV), converted by
    // LibreOffice before the batch reads them.
    bool convert = false;

    friend bool operator==(const Options&, const Options&) = default;
};

// One option as the user meets it.
struct OptionEntry {
    bool Options::*member;
    // The menu entry's text.
    std::string_view title;
    // vandrel-batch's flag.
    std::string_view flag;
    // The name it is remembered under between starts of the window.
    std::string_view setting;
    // What --help says of it; a line feed starts a new line of the help column.
    std::string_view help;
    // What it does, in its one line of the instructions (使用说明, --instructions).
    std::string_view instructions;
};

// Every option, in the menu's order.
inline constexpr std::array<OptionEntry, 10> option_entries{{
    {&Options::join_split_keys, "识别被拆开的字段", "--join-split-keys", "join_split_keys",
     "find keys that Word split into runs formatted alike",
     "Word 在编辑时把字段拆成了几段格式相同的文字时，也能找到并替换它（第8条所说的格式不同的情况除外）"},
    {&Options::all_parts, "同时替换页眉页脚、文本框等", "--all-parts", "all_parts",
     "replace keys in headers, footers, notes, text boxes,\nnested tables, hyperlinks and content controls too",
     "页眉、页脚、脚注、尾注、文本框、嵌套表格（第3条）、超链接和内容控件中的字段也替换"},
    {&Options::excel_number_formats, "数字按 Excel 中的显示格式输出", "--excel-number-formats",
     "excel_number_formats", "write number cells as Excel shows them under their\nnumber format",
     "数字按 Excel 单元格中显示的样子写入，比如 3,000.00、15%，而不是 3000.0、0.15"},
    {&Options::excel_date_formats, "日期按 Excel 中的显示格式输出", "--excel-date-formats", "excel_date_formats",
     "write date and time cells as Excel shows them under\ntheir own format code (--date-format plays no part)",
     "日期和时间按它们在 Excel 单元格中显示的样子写入，比如 二〇二一年五月一日、星期六，"
     "这时窗口中选择的日期格式不起作用"},
    {&Options::drop_empty_lines, "值为空的行不保留", "--drop-empty-lines", "drop_empty_lines",
     "leave out a paragraph, or a line between line breaks,\nthat held a key and is empty once its values are in",
     "字段替换为空值后什么也不剩的段落（或一行）不保留，比如地址的第二行为空时不留空行"},
    {&Options::combined, "同时生成合并文档", "--combined", "combined",
     "also write <stem>-全部.docx: every row's document\none after another, each from a new page",
     "另外生成“模板名-全部.docx”：所有行的文档依次排在一起，每行从新的一页开始，便于一次打印"},
    {&Options::pdf, "同时生成 PDF", "--pdf", "pdf", "also write a PDF of each document (needs LibreOffice)",
     "为每个文档另外生成一份 PDF（需要安装 LibreOffice）"},
    {&Options::pictures, "替换图片", "--pictures", "pictures",
     "a template picture whose alt text is a key shows the row's\npicture: one in the cell, or the file the cell names",
     "模板中替换文字是某个字段的图片，换成该行这一列单元格中的图片，或单元格中写的图片文件"
     "（相对的路径从工作簿所在的文件夹算起）"},
    {&Options::keep_going, "出错时跳过该行继续", "--keep-going", "keep_going",
     "skip a row that fails, with its own line, and go on;\nthe last line lists the rows not made (exit 1)",
     "某一行出错时跳过这一行，继续生成后面的行，最后列出未生成的行"},
    {&Options::convert, "打开其他格式", "--convert", "convert",
     "also take .doc .wps .odt .rtf templates and .xls .et .ods\n.csv workbooks, converted by LibreOffice",
     "也能打开 .doc .wps .odt .rtf 模板和 .xls .et .ods .csv 表格（由 LibreOffice 转换后读取）"},
}};

// Each option has its own line in the instructions: none falls through to another's.
static_assert(
    [] {
        for (const OptionEntry& entry : option_entries)
            if (entry.instructions.empty())
                return false;
        return true;
    }(),
    "every option says what it does in the instructions");

// The way out a hint names: where to turn the option on, in the window and in vandrel-batch.
inline std::string option_advice(bool Options::*member)
{
    for (const OptionEntry& entry : option_entries)
        if (entry.member == member)
            return std::string("可在菜单“选项”中打开“").append(entry.title).append("”（vandrel-batch：")
                .append(entry.flag).append("）");
    return {};
}

// The line that follows the start-up notice when any option is on, naming them in the menu's
// order ("当前已打开的选项：同时生成合并文档、同时生成 PDF"); empty when none is.
inline std::string options_on_line(const Options& options)
{
    std::string line;
    for (const OptionEntry& entry : option_entries)
        if (options.*entry.member)
            line.append(line.empty() ? "当前已打开的选项：" : "、").append(entry.title);
    return line;
}

} // namespace vandrel
