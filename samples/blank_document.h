#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vandrel {

// The parts (name, content) of an empty A4 Word document whose styles hold "Table Grid" and a
// default font that covers Chinese; the body holds only the section properties.
std::vector<std::pair<std::string, std::string>> blank_document_parts();

// Width of the text area of the blank document, in twentieths of a point.
inline constexpr int blank_text_width_twips = 11906 - 1800 - 1800;

} // namespace vandrel
