#pragma once
// Copies of one main part's body side by side in one document (the combined document): what a
// document holds once is made unique in each copy. Annotation ids (bookmarks, revisions,
// permission and move ranges), drawing ids (wp:docPr) and note ids are numbered anew per copy,
// above every id the package's other parts use; bookmark names take the copy's suffix, and so
// do the hyperlinks and field instructions that name them; paragraph ids (w14:paraId,
// w14:textId) and content-control ids go, for Word to give anew; comment marks stay with the
// first copy only (the comments part is shared). Copy 0 is the marked copy: a marker stands
// where a copy's number goes (fill_markers puts a copy's numbers there).

#include "office/xml_names.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vandrel::office {

class Package;

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Ids as the template writes them, to their place among the template's distinct ids.
using IdIndex = std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// Word reads annotation and drawing ids as 32-bit numbers.
inline constexpr std::uint64_t max_id = std::numeric_limits<std::int32_t>::max();

// The template's distinct ids of one kind; copy k's (from 1) are numbered from
// base + (k - 1) * count on.
struct IdNumbering {
    IdIndex index;
    std::uint64_t base = 0;
    // The marker's tag for these ids ('A' annotations, 'D' drawings, 'F' and 'E' notes).
    char tag = 'A';

    std::uint64_t number(std::uint64_t place, std::size_t k) const { return base + (k - 1) * index.size() + place; }
    // Whether rows copies numbered from base stay within 32 bits.
    bool fits(std::uint64_t from, std::size_t rows) const { return from + index.size() * rows <= max_id; }
};

// One past the highest numeric id (w:id, wp:docPr/@id) of the package's WordprocessingML parts
// other than main_part (headers, footers, notes, comments): the copies' ids are put above them.
std::uint64_t ids_beyond(const Package& package, const std::string& main_part);

// text with suffix after each word that is one of names: the bookmarks a field instruction
// (REF, PAGEREF, NOTEREF, HYPERLINK \l) names follow their bookmarks' new names.
std::string renamed_words(std::string_view text, const NameSet& names, std::string_view suffix);

// What makes each copy's ids unique, read from the template's body.
struct CopyIds {
    // The template body's annotation ids, drawing ids and bookmark names, in document order.
    IdNumbering annotations{{}, 0, 'A'}, drawings{{}, 0, 'D'};
    NameSet bookmarks;
    // The notes whose references each copy numbers anew (with all_parts): the element name of
    // their references ("footnoteReference") and their numbering.
    struct Notes {
        std::string reference;
        IdNumbering ids;
    };
    std::vector<Notes> notes;
    // The section parts' relationship ids that each copy has of its own, to their place, and
    // the name of copy k's relationship i (or its marker for k == 0).
    IdIndex relationships;
    std::function<std::string(std::size_t i, std::size_t k)> relationship_id;
    // A copy's marker: a random text no template holds, followed by a tag, an index and '.'.
    std::string marker;

    // Reads the template's ids and bookmark names from body.
    void read(pugi::xml_node body, const WordNames& w);
    // Copy k's number for the id old, or its marker for k == 0.
    std::string number(const IdNumbering& ids, std::string_view old, std::size_t k) const;
    // What copy k's bookmark names end with, or its marker for k == 0.
    std::string name_suffix(std::size_t k) const;
    // Makes body (a copy of the template's) copy k; the first section properties it holds, or
    // null.
    pugi::xml_node renumber(pugi::xml_node body, const WordNames& w, std::size_t k) const;
    // The marked copy's text for copy k: its numbers where the markers stand.
    void fill_markers(std::string_view marked, std::size_t k, std::string& out) const;
};

} // namespace vandrel::office
