#pragma once
// The relationships of a package: which part leads to which, by kind. A workbook finds its
// sheets, strings and styles through them, and workbooks and documents alike find their main
// part (the package's officeDocument relationship).

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

struct Relationship {
    std::string id;
    // The type URI's last segment ("worksheet", "sharedStrings", "officeDocument"), which is
    // the same in the transitional and the strict namespaces.
    std::string kind;
    // The target as a part name of the package (no leading slash), or the raw target when
    // external.
    std::string target;
    bool external = false;
};

// The part that holds the relationships of source_part: "_rels/.rels" for the package itself
// (""), "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string relationships_part(const std::string& source_part);

// The relationships listed under root, the root element of source_part's relationships part.
std::vector<Relationship> relationships_in(pugi::xml_node root, const std::string& source_part);

// The first relationship of that kind to a part of the package, or null.
const Relationship* find_relationship(const std::vector<Relationship>& relationships, std::string_view kind);

// The part name that target (relative to source_part, or absolute with a leading slash) names.
std::string resolve_target(const std::string& source_part, std::string_view target);

} // namespace vandrel::office
