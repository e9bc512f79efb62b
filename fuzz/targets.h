#pragma once
// The body of each fuzz target, shared by the libFuzzer programs and by the test that replays
// the inputs they once failed on (tests/data/fuzz-regressions/<target>/). A body returns
// normally for any input, whether the input is accepted or refused with a Failure; a broken
// promise (a saved document that does not open again, an output outside the template's folder,
// a number that does not read back) aborts with a description on standard error.

#include <cstddef>
#include <cstdint>

namespace vandrel::fuzz {

// A whole .xlsx package read through getExcelData, every cell rendered, once with numbers as
// their shortest round trip and once as Excel shows them. An input that is not
// a zip gives the package's part texts, separated by "\n@@\n": the sheet, the shared strings,
// the styles, the workbook part and its relationships, the content types, the package
// relationships.
void workbook(const std::uint8_t* data, std::size_t size);
// A whole .docx package opened, filled with a fixed row by check_and_change under each
// combination of the options, saved and reopened. An input that is not a zip gives the part
// texts as above: the main part, the styles, the content types, the package relationships, a
// header.
void document(const std::uint8_t* data, std::size_t size);
// A serial (8 bytes), a date system and a format (a byte each): date and number rendering.
void dates(const std::uint8_t* data, std::size_t size);
// A template path (chosen by the first byte) and a "哦名称哦" value (the rest): the output is
// inside the template's folder or the row is refused.
void output_name(const std::uint8_t* data, std::size_t size);

} // namespace vandrel::fuzz
