#pragma once
// The rules for keys, worded once: the instructions, the start-up notice and the sample
// template repeat them, and users compare the three.

#include <string_view>

namespace vandrel::rules {

// A key and its markers are one kind of text with one format (mentions 哦名称哦 once).
inline constexpr std::string_view same_kind =
    "字段和它前后的标识符必须是同一类字符、同一种格式，比如“#keyword#”全部是西文；"
    "要给字段设置颜色时，标识符也要一起设置（“哦名称哦”四个字全部设为红色），"
    "否则它们是不同的文本块，程序无法识别字段";

// Western markers around Chinese text fall into separate blocks (mentions 哦名称哦 once).
inline constexpr std::string_view mixed_markers =
    "如果##名称##这样混用的话，#是西文，名称二字是中文，会被分到不同的文本块中，"
    "程序无法进行识别，所以使用了哦名称哦来代替。";

// The advice to give the document one font for Western and Chinese text, in three lines.
inline constexpr std::string_view ultimate[3] = {
    "##终极解决方式：如果想使用“oo名称oo”这样醒目的标识符，",
    "需要把文档的西文字体和中文字体设置为同一种字体，比如“宋体”或“仿宋”，",
    "因为默认情况下西文使用“Times New Roman”字体、中文使用另一种字体，“#”“*”等标识符和中文混用时会被分到不同的文本块中。",
};

// Where the table reader looks: cell A1 and the worksheet's name.
inline constexpr std::string_view a1_and_sheet =
    "Excel表格的A1单元格必须是“哦名称哦”，工作表（不是工作簿）必须命名为“替换信息”，参照示例文件。";

} // namespace vandrel::rules
