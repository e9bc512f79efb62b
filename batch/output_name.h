#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel {

// The column whose values name the documents.
inline constexpr std::string_view name_key = "哦名称哦";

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

// Why the row whose "哦名称哦" value is value, given the name numbered, cannot be written: the
// failure message after the row's place ("的“哦名称哦”值…"), or empty when it can.
std::string row_name_problem(const OutputNaming& naming, std::string_view value, std::string_view numbered);

// The name value each row's document is given, from the rows' "哦名称哦" values in sheet order:
// a value an earlier row already uses gets the smallest number n from 2 that makes
// value + "(n)" a name no other row has, neither as its own value nor as a number given.
// Depends only on the values, so a batch run again gives the same names. A reserved value is
// taken before the first row: rows of that value are all numbered. Rows that are wholly empty
// (blank[i]) all get the name the first of them is given: they are numbered as one row. Values
// are compared as the file system compares names: on Windows "Zhang" repeats "zhang".
std::vector<std::string> numbered_names(const std::vector<std::string_view>& values,
                                        const std::vector<std::string_view>& reserved = {},
                                        const std::vector<bool>& blank = {});

// The names of numbered_names, where also every name whose document would be written over one of
// inputs (the template, the workbook: compared as files, whatever names lead to them) is
// reserved, so that its rows get the next free number instead.
struct RowNames {
    std::vector<std::string> names;
    // The names that lead to an input, each with the index of that input.
    std::vector<std::pair<std::string, std::size_t>> over_inputs;
};
RowNames row_names(const OutputNaming& naming, const std::vector<std::string_view>& values,
                   const std::vector<std::string_view>& reserved, const std::vector<bool>& blank,
                   const std::vector<std::filesystem::path>& inputs);

// The "提示：" line naming the rows renumbered because their name led to an input (input_names
// says what each input is, e.g. "模板"); empty when there is none.
std::string over_inputs_hint(const OutputNaming& naming, const std::vector<std::string_view>& values,
                             const RowNames& names, const std::vector<std::string_view>& input_names);

// The "提示：" line naming each repeated value with its sheet rows (data row i is sheet row
// i + 2) and the file names given, leaving out the wholly empty rows (blank) after the first, and
// every spelling of a value repeated only as the file system compares names; empty when no value
// repeats. Where only the rows chosen are made (chosen, per data row; empty for every row), it
// names of each value the chosen rows alone, and only where one of them was numbered.
std::string repeated_names_hint(const OutputNaming& naming, const std::vector<std::string_view>& values,
                                const std::vector<std::string>& names, const std::vector<bool>& blank = {},
                                const std::vector<bool>& chosen = {});

} // namespace vandrel
