#pragma once
// What the two path labels show until a file is chosen. The window starts with them, and the
// batch takes a label that still shows its prompt for no choice made.

#include <string_view>

namespace vandrel {

// The template path label's text before a template is chosen.
inline constexpr std::string_view word_prompt = "请选择 Word 文件路径";
// The workbook path label's text before a workbook is chosen.
inline constexpr std::string_view excel_prompt = "请选择 Excel 文件路径";

} // namespace vandrel
