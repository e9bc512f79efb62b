#pragma once
// Element and attribute names without their namespace prefix: writers may prefix the elements
// of a part (x:row, w:body) or not, and spell the prefix as they like.

#include <pugixml.hpp>

#include <string_view>

namespace vandrel::office {

// An element's name without its namespace prefix.
std::string_view local_name(pugi::xml_node node);
// Whether node is an element with that local name.
bool is_element(pugi::xml_node node, std::string_view local);
// The first child element with that local name, or an empty node.
pugi::xml_node child_element(pugi::xml_node node, std::string_view local);
// The attribute whose name is prefix:local for any prefix (r:id), or an empty attribute.
pugi::xml_attribute prefixed_attribute(pugi::xml_node node, std::string_view local);

} // namespace vandrel::office
