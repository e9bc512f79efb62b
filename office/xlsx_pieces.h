#pragma once
// Large parts (a worksheet's rows, the shared strings) are inflated and parsed a piece at a time,
// so that a table of a million cells never stands in memory as one text or one XML tree.

#include "office/zip_reader.h"

#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vandrel::office {

// A part with the content of its container element cut out, for checking the rest of the part.
struct PartOutline {
    std::string text;
    // Where the rows were cut out, and how many bytes they took, to map an offset in text back
    // to the part.
    std::size_t cut_at = 0;
    std::size_t cut_size = 0;
};

// Hands piece(data, size, offset) the content of the first element named container (a local
// name) at depth container_depth (0 for the root), a piece at a time: each piece ends after an end
// tag of an element named child, offset is where it starts in the part, and data may be parsed in
// place. piece returns false when its piece does not parse, and so does this function then, or
// when the markup is not plain enough to be cut (a tag that never closes, a document type
// declaration, another encoding than UTF-8): the caller then parses the whole part, which also
// reports the precise error. Fills outline on success. Throws Failure when the part cannot be
// read.
bool stream_children(const ZipReader& package, const std::string& part, std::string_view container,
                     std::string_view child, int container_depth,
                     const std::function<bool(char*, std::size_t, std::size_t)>& piece, PartOutline& outline);

// Parses part with pugixml options: children(parent) is called for each piece of children of
// the container (parent is then a document holding that piece), and the rest of the part is
// checked on its own. A part that cannot be cut is parsed whole: restart() is called first to
// forget what the pieces gave, then children(container element) once. Throws Failure naming the
// part and the byte offset when the part is not well-formed.
void parse_in_pieces(const ZipReader& package, const std::string& part, std::string_view container,
                     std::string_view child, int container_depth, unsigned options,
                     const std::function<void(pugi::xml_node)>& children, const std::function<void()>& restart);

} // namespace vandrel::office
