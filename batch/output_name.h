#pragma once

#include <string>
#include <string_view>

namespace vandrel {

// Where a batch's documents go, taken from the template path once.
struct OutputNaming {
    // The template's folder followed by "/" ("C:/报告/", and "C://" at the root of a drive);
    // empty when the template path names no folder, so outputs stay beside the template.
    std::string folder;
    // The template's file name up to its first ".".
    std::string stem;
};

// The folder and stem of the template path word_folder.
OutputNaming output_naming(std::string_view word_folder);

// The output path: folder, stem, "-", the row's "哦名称哦" value, ".docx".
std::string output_path(const OutputNaming& naming, std::string_view name_value);

// Why stem + "-" + name_value + ".docx" cannot be one file name in the template's folder (in
// Chinese), or empty when it can.
std::string file_name_problem(const OutputNaming& naming, std::string_view name_value);

} // namespace vandrel
