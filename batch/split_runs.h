#pragma once
// Runs that Word split while a key was typed: which neighbouring runs differ only in Word's
// editing marks, and joining them into one. A run's properties count as the same when they
// differ only in revision ids (w:rsid* attributes on the w:r and anywhere in its w:rPr);
// w:noProof is a property like any other (it is set in the same dialog as the language). Only
// proofing marks and bookmarks may stand between runs that join, and only runs that hold
// nothing but text (characters, tabs, line breaks) join: a picture, a field character, a note
// reference or a page break ends a group.

#include "office/docx_document.h"
#include "office/xml_names.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

using office::WordElements;

// Why the runs first to last of one container are not one run of text.
enum class RunSplit {
    // They differ only in Word's editing marks: they join.
    editing,
    // Formatted alike, but one holds more than text (a picture, a field character, a break).
    content,
    // Their formatting differs.
    format,
    // Something else stands between them, or they are not in the same container.
    apart,
};

// How the runs first to last (first before last, or the same run) are split.
RunSplit run_split(const WordElements& w, pugi::xml_node first, pugi::xml_node last);

// Whether runs a and b (anywhere) are formatted alike: their properties differ at most in
// Word's editing marks.
bool formatted_alike(const WordElements& w, pugi::xml_node a, pugi::xml_node b);

// Whether node stands between runs that join: a proofing mark or a bookmark start or end, or
// no element at all.
bool editing_mark(const WordElements& w, pugi::xml_node node);

// Makes runs (neighbours in one container, in order) one run holding their text: the first run
// with its properties stays and the others go. Bookmark starts and proofing starts between them
// move before it and ends after it (an end whose start moved too stays beside that start), so
// that a bookmark covers at least what it did.
void join_runs(const WordElements& w, const std::vector<pugi::xml_node>& runs);

} // namespace vandrel
