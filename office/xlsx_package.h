#pragma once
// What every part of a workbook package needs: parsing a part into XML with failures that name
// the part, element names without their namespace prefix, and the relationships that lead from
// one part to the next.

#include "office/opc_relationships.h"
#include "office/package.h"
#include "office/xml_part.h"
#include "office/xml_names.h"
#include "office/zip_reader.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

// Reads and parses part name of package; options are pugixml parse flags. Throws Failure naming
// the file and the part when the part is missing or is not well-formed XML.
void load_xml_part(const ZipReader& package, const std::string& name, XmlPart& out,
                   unsigned options = pugi::parse_default);

// The parser ends a text at a character reference to U+0000 ("12&#0;34" reads as "12"): each
// one in xml is written to out as the escape "_x0000_", which the value's checks then refuse
// with its row and key. False, and out untouched, when xml holds none.
bool escape_nul_references(std::string_view xml, std::string& out);

// The message for a part that is not well-formed XML: the file, the part, the parser's reason
// in Chinese and the byte offset in the part.
std::string malformed_part_message(const std::string& path, const std::string& part, pugi::xml_parse_status status,
                                   std::ptrdiff_t offset);

// The relationships of source_part ("" for the package itself); none when it has no
// relationship part.
std::vector<Relationship> read_relationships(const Package& package, const std::string& source_part);

} // namespace vandrel::office
