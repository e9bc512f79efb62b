#pragma once
// Copies of a main part's body one after another (the combined document): each copy begins on
// a new page, numbered from 1 as in its own document, with the template's own section
// properties; before another copy, its last section ends with a section break.

#include "office/xml_names.h"

#include <pugixml.hpp>

namespace vandrel::office {

// Makes the end of body (a copy's) and its first section properties first_section (or null)
// so: later says that a copy comes before it, closes that another follows.
void break_sections(pugi::xml_node body, pugi::xml_node first_section, const WordNames& w, bool later, bool closes);

} // namespace vandrel::office
