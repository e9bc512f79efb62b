#pragma once
// With all parts filled (the option "页眉页脚等也替换"): where the template's footnotes or endnotes
// hold keys, each copy of the main part in the combined document leads to copies of its own of
// those notes, in the document's one notes part, numbered after the template's own.

#include "office/id_renumbering.h"
#include "office/xml_part.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel::office {

class Package;

struct NoteCopies {
    // The notes part, and its XML in the template.
    std::string name, xml;
    // The combined document's notes part around the copies' notes: the template's without its
    // own notes (LibreOffice gives the references the notes in the order they stand).
    AroundRootEnd around;
    // The notes' element ("footnote"), and the references' with the notes' numbering.
    std::string note;
    CopyIds::Notes numbering;

    // The notes of part_name (footnotes when foot, else endnotes) for rows copies; none when it
    // holds no notes of its own or their numbers would pass 32 bits (they stay shared then).
    // Failure when the part cannot be read.
    static std::optional<NoteCopies> read(const Package& package, const std::string& part_name, bool foot,
                                          std::size_t rows);
    // Appends copy k's notes, made from rendered (the part as copy k's own document has it);
    // false when rendered cannot be read.
    bool copy(std::string_view rendered, std::size_t k, std::string& out) const;
};

} // namespace vandrel::office
