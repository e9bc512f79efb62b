#pragma once
// Where check_and_change reads and rewrites text, for the keys of one row under the options:
// the units it rewrites (a run, neighbouring runs joined, or a table cell) and the steps it takes
// through them, with the pane line before each step and the diagnostic prefix of each unit
// visited. The tree pass (substitution.cpp), the compiled template and the hints all walk the
// same places, so that they agree by construction.
//
// The body comes first, as always: the runs of the body paragraphs one at a time, then the cells
// of the top-level tables. With all_parts, the rest of the main part follows ("正文其他位置":
// the runs in hyperlinks and content controls, the paragraphs and tables in block content
// controls, text boxes, nested tables), then each header, footer, footnote and endnote part in
// the package's order, each by the same rules. Comments are never read.

#include "batch/options.h"
#include "batch/replace_dict.h"
#include "office/docx_document.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vandrel {

struct TextPlaces {
    // A piece of text that is read and rewritten whole.
    struct Unit {
        enum class Kind : unsigned char { run, runs, cell };
        // A run, neighbouring runs to join, or a cell.
        Kind kind = Kind::run;
        // Its part: 0 for the main part, else 1 + its place in text_parts.
        std::size_t part = 0;
        // The run, the runs to join (neighbours, in order), or the cell.
        std::vector<pugi::xml_node> nodes;
    };
    // One step of the walk: a pane line to show, then a unit to visit.
    struct Step {
        static constexpr std::size_t none = static_cast<std::size_t>(-1);
        // Index into lines, or none.
        std::size_t pane = none;
        // Index into units, or none.
        std::size_t unit = none;
        // Index into lines: what the unit's diagnostic lines start with.
        std::size_t done = none;
    };
    // Steps that are skipped once one of the units they stand inside (anchors) was rewritten:
    // a text box in a run, a nested table in a cell.
    struct Story {
        // Its steps: [first_step, end_step).
        std::size_t first_step = 0;
        std::size_t end_step = 0;
        // Indices into units.
        std::vector<std::size_t> anchors;
    };
    // A paragraph as one pass reads it, for the hints.
    struct Paragraph {
        // Where it stands, as the lines name it ("" for the body), and its number there.
        std::string place;
        std::size_t number = 0;
        // Index into stories.
        std::size_t story = 0;
        // Its units in order, indices into units.
        std::vector<std::size_t> units;
    };

    // A table as one pass reads it, for the hints.
    struct Table {
        // Where it stands, as the lines name it ("" for the body), and its number there.
        std::string place;
        std::size_t number = 0;
        // Index into stories.
        std::size_t story = 0;
        // Its cells, indices into units (a merged cell once).
        std::vector<std::size_t> cells;
    };

    // The parts walked: the main part, then the text parts (the names of text_parts).
    std::vector<std::string> parts;
    // Every unit met, each once (a merged cell is visited from several steps).
    std::vector<Unit> units;
    // The pane lines and diagnostic prefixes that steps refer to.
    std::vector<std::string> lines;
    // The walk in order, story after story.
    std::vector<Step> steps;
    std::vector<Story> stories;
    // The paragraphs whose runs a pass reads, in the walk's order.
    std::vector<Paragraph> paragraphs;
    // The tables whose cells a pass reads, in the walk's order.
    std::vector<Table> tables;
};

// The places of document for the keys of row. With all_parts, document's text parts must be
// loaded (load_text_parts).
TextPlaces text_places(const office::DocxDocument& document, const replace_dict& row, const Options& options);

// A unit's text as it is now.
std::string unit_text(const office::DocxDocument& document, const TextPlaces::Unit& unit);
// Sets a unit's text (runs to join are joined first).
void set_unit_text(const office::DocxDocument& document, const TextPlaces::Unit& unit, std::string_view text);

// Per unit, whether its text holds a key of row now: on the template, whether every row
// rewrites it.
std::vector<char> keyed_units(const office::DocxDocument& document, const TextPlaces& places, const replace_dict& row);
// Whether story is walked when the units marked in rewritten are rewritten.
bool story_walked(const TextPlaces& places, std::size_t story, const std::vector<char>& rewritten);

// The pane line shown before each unit of paragraph m (counted from 1) of place ("" for the body).
std::string paragraph_progress(std::string_view place, std::size_t m);
// What the diagnostic lines of paragraph m of place start with.
std::string paragraph_done(std::string_view place, std::size_t m);
// The pane line shown before table n (counted from 1) of place.
std::string table_progress(std::string_view place, std::size_t n);
// What the diagnostic lines of table n of place start with.
std::string table_done(std::string_view place, std::size_t n);

} // namespace vandrel
