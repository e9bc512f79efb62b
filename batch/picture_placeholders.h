#pragma once
// The pictures of a template that stand for a row's own picture: those whose alt text (Word's
// 编辑替换文字: wp:docPr's descr, or its title where descr is empty) is exactly a key of row 1.
// They stand in body paragraphs and top-level table cells and, with all_parts, anywhere in the
// main part (text boxes) and in headers, footers and notes; inline and floating alike. A row's
// document holds each one's drawing as the template has it but for the picture it shows (a
// relationship of the row's own) and its size, fitted inside the placeholder's box keeping the
// picture's proportions; a row without a picture for the key leaves the drawing out.
//
// The drawing's print, as the document layer prints it, is found in the part's XML as a row
// renders it (by the tree or the compiled template alike) and replaced there; a drawing that a
// rewritten run or cell lost is no longer there, and nothing is put in its place.

#include "batch/options.h"
#include "batch/replace_dict.h"
#include "office/docx_document.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// A row's picture for one placeholder key, once it is in the row's package.
struct PlacedPicture {
    // The relationship, from the placeholder's part, to the picture; empty: no picture, and the
    // placeholder is left out.
    std::string relationship_id;
    // Its size in pixels as it shows (upright).
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class PicturePlaceholders {
public:
    // The placeholders of document for the keys of row. With all_parts, document's text parts
    // must be loaded.
    PicturePlaceholders(const office::DocxDocument& document, const replace_dict& row, const Options& options);

    bool empty() const { return drawings_.empty(); }
    // The keys that placeholders name, each once, in the row's order.
    const std::vector<std::string>& keys() const { return keys_; }
    // The parts that hold placeholders (the main part's name among them where it does), in the
    // package's order.
    const std::vector<std::string>& parts() const { return parts_; }
    // Whether a placeholder of key index key stands in part.
    bool shows(std::string_view part, std::size_t key) const;

    // Replaces, in xml (part as a row renders it), each placeholder by its key's picture in
    // pictures (one per keys(), in that order), or by nothing where that has none.
    void place(std::string_view part, std::string& xml, const std::vector<PlacedPicture>& pictures) const;

    // The size, in EMU, of a width x height picture fitted inside a box of box_cx x box_cy
    // keeping its proportions: as large as fits, touching the box on two sides.
    static std::pair<std::int64_t, std::int64_t> fitted(std::uint32_t width, std::uint32_t height, std::int64_t box_cx,
                                                        std::int64_t box_cy);

private:
    struct Drawing {
        std::string part;
        // Index into keys_.
        std::size_t key = 0;
        // The drawing's print in the template.
        std::string original;
        // Its print cut where a row's relationship id and sizes go: pieces[0], id, pieces[1],
        // cx, pieces[2], cy, ... in the order of the holes.
        std::vector<std::string> pieces;
        enum class Hole : unsigned char { id, cx, cy };
        std::vector<Hole> holes;
        std::int64_t box_cx = 0;
        std::int64_t box_cy = 0;
    };
    std::vector<Drawing> drawings_;
    std::vector<std::string> keys_;
    std::vector<std::string> parts_;
};

// A picture of a template whose alt text is a key: the key, the part it stands in, its
// w:drawing element, and whether it stands where it is a placeholder without all_parts (a body
// paragraph, a top-level table cell).
struct KeyedPicture {
    std::string key;
    std::string part;
    pugi::xml_node drawing;
    bool in_body = false;
};

// Every picture (drawing) of document whose alt text is a key of row, wherever it stands (the
// text parts that are loaded), in the template's order.
std::vector<KeyedPicture> keyed_pictures(const office::DocxDocument& document, const replace_dict& row);

// Their keys, each once in the template's order: for the hint that names the option.
std::vector<std::string> keys_of_pictures(const office::DocxDocument& document, const replace_dict& row);

} // namespace vandrel
