#pragma once

#include "batch/ui.h"

#include <concepts>
#include <string>
#include <string_view>

namespace vandrel {

// Appends tit, the message and one line feed to the info pane.
void show_info(Ui& ui, std::string_view info, std::string_view tit = "#");

// Numbers are logged in decimal.
template <std::integral N>
void show_info(Ui& ui, N info, std::string_view tit = "#")
{
    show_info(ui, std::string_view(std::to_string(info)), tit);
}

inline void show_info(Ui& ui, const char* info, std::string_view tit = "#")
{
    show_info(ui, std::string_view(info), tit);
}

inline void show_info(Ui& ui, const std::string& info, std::string_view tit = "#")
{
    show_info(ui, std::string_view(info), tit);
}

} // namespace vandrel
