#pragma once

#include "batch/log.h"

#include <concepts>
#include <string>
#include <string_view>

namespace vandrel {

// Appends tit, the message and one line feed to the info pane.
void show_info(Log& log, std::string_view info, std::string_view tit = "#");

// Numbers are logged in decimal.
template <std::integral N>
void show_info(Log& log, N info, std::string_view tit = "#")
{
    show_info(log, std::string_view(std::to_string(info)), tit);
}

inline void show_info(Log& log, const char* info, std::string_view tit = "#")
{
    show_info(log, std::string_view(info), tit);
}

inline void show_info(Log& log, const std::string& info, std::string_view tit = "#")
{
    show_info(log, std::string_view(info), tit);
}

} // namespace vandrel
