#include "office/xml_names.h"

#include <cstring>

namespace vandrel::office {

std::string_view local_name(pugi::xml_node node)
{
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_element(pugi::xml_node node, std::string_view local)
{
    if (node.type() != pugi::node_element)
        return false;
    // Called for every cell of a sheet: compare without measuring the name first.
    const char* name = node.name();
    if (std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0')
        return true;
    const char* colon = std::strchr(name, ':');
    return colon && std::strncmp(colon + 1, local.data(), local.size()) == 0 && colon[1 + local.size()] == '\0';
}

pugi::xml_node child_element(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (is_element(child, local))
            return child;
    return {};
}

pugi::xml_attribute prefixed_attribute(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const std::string_view name = attribute.name();
        const auto colon = name.find(':');
        if (colon != std::string_view::npos && name.substr(colon + 1) == local && name.substr(0, colon) != "xmlns")
            return attribute;
    }
    return {};
}

} // namespace vandrel::office
