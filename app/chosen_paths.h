#pragma once
// Whether the user has chosen both files, as the front ends decide it before asking for a batch.

#include "batch/log.h"
#include "batch/prompts.h"
#include "batch/show_info.h"

#include <string_view>

namespace vandrel {

// A path counts as not chosen while it is empty or its label still shows its prompt.
inline bool is_chosen(std::string_view path, std::string_view prompt)
{
    return !path.empty() && path != prompt;
}

// Logs what is missing, the template first, and returns false then.
inline bool paths_chosen(Log& log, std::string_view word_folder, std::string_view excel_folder)
{
    const bool no_word = !is_chosen(word_folder, word_prompt);
    const bool no_excel = !is_chosen(excel_folder, excel_prompt);
    if (no_word)
        show_info(log, "请选择Word文件");
    if (no_excel)
        show_info(log, "请选择Excel文件");
    return !no_word && !no_excel;
}

} // namespace vandrel
