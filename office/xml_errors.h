#pragma once
// What the XML parser's statuses mean, in Chinese: its own descriptions are English, and every
// message the user reads is Chinese.

#include <pugixml.hpp>

#include <string_view>

namespace vandrel::office {

// The Chinese for a parse status, said of the part being parsed.
std::string_view xml_error_text(pugi::xml_parse_status status);

} // namespace vandrel::office
