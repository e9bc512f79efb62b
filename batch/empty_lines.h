#pragma once
// 值为空的行不保留 (drop_empty_lines): after a row's keys are replaced, a paragraph that held a
// key and now holds nothing is left out, and so is a line between line breaks of a paragraph
// that held a key and is now empty, with one of its breaks.

#include "office/docx_document.h"

#include <string_view>
#include <vector>

namespace vandrel {

// What the key loop writes around each value it inserts while the option is on, so that the
// pass below knows where a key stood after it is gone: U+FDD0 and U+FDD1, noncharacters no
// document or workbook holds. A key that would stand across a value's edge is not found there.
inline constexpr std::string_view value_open = "\xEF\xB7\x90";
inline constexpr std::string_view value_close = "\xEF\xB7\x91";

// The paragraph that node (a run, or a cell's paragraph) stands in: the nearest w:p above it.
pugi::xml_node paragraph_of(const office::DocxDocument& document, pugi::xml_node node);

// Each of paragraphs (of document's trees, each once, in any order), whose values were written
// with value_open and value_close: a line that held a key and holds nothing now goes with one
// of its breaks; a paragraph that held a key and holds nothing now (no text, picture, field,
// note reference, section break or other content) goes, unless it is the last block of its
// cell, text box, content control or part. The marks are taken out of every paragraph.
void drop_empty_lines(const office::DocxDocument& document, const std::vector<pugi::xml_node>& paragraphs);

} // namespace vandrel
