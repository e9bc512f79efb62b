#pragma once
// The shared strings part, and the text of a string item wherever it stands (a shared string
// or a cell's inline string).

#include "office/zip_reader.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

// Decodes the _xHHHH_ escapes of spreadsheet text (Excel stores a carriage return as _x000D_);
// _x005F_ is the underscore itself, so _x005F_x000D_ is the literal text _x000D_.
std::string decode_escapes(std::string_view text);
// The same, appending to out.
void append_decoded(std::string& out, std::string_view text);

// The text of a string item (si or is): its plain text or the texts of all its runs joined;
// phonetic runs (rPh) are not text. Escapes are decoded.
std::string string_item_text(pugi::xml_node item);

// The character data of an element: its text and CDATA children joined, whether or not the
// parser embedded the text in the element.
void append_element_text(pugi::xml_node element, std::string& out);

class SharedStrings {
public:
    // A workbook without a shared strings part.
    SharedStrings() = default;
    // Reads the shared strings part part of package. Throws Failure naming the part.
    SharedStrings(const ZipReader& package, const std::string& part);

    std::size_t size() const { return ends_.size(); }
    // The string at index, which must be below size().
    std::string_view at(std::size_t index) const
    {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(texts_).substr(begin, ends_[index] - begin);
    }

private:
    void add(std::string_view text);

    // All strings one after another, and where each ends: a table of a hundred thousand names
    // is one block of memory.
    std::string texts_;
    std::vector<std::size_t> ends_;
};

} // namespace vandrel::office
