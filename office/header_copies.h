#pragma once
// With all parts filled (the option "页眉页脚等也替换"): each copy of the main part in the
// combined document leads to copies of its own of the template's headers and footers that hold
// keys. A copy is named after the template's part with a tag and the copy's number and lies
// beside it, so that the template part's relationships hold for it too (its relationships part
// is copied as stored); its drawing ids are numbered anew per copy; the main part has a
// relationship to each copy and the content types an Override where the template's part has
// one.

#include "office/content_types.h"
#include "office/id_renumbering.h"
#include "office/opc_relationships.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vandrel::office {

class Package;

struct HeaderCopies {
    struct Part {
        std::string name;
        // The template's XML, for a copy whose document leaves it as it is.
        std::string xml;
        IdNumbering drawings{{}, 0, 'D'};
        // The package index of its own relationships part, which each copy gets too; or -1.
        long long relationships = -1;
        // Its Override in the content types, or empty.
        std::string content_type;
    };
    std::vector<Part> parts;
    // The main part's relationships to them, which each copy has of its own: the template's Id,
    // Type and Target, and the part.
    struct Relationship {
        std::string id, type, target;
        std::size_t part = 0;
    };
    std::vector<Relationship> relationships;
    // Their ids, to their place in relationships.
    IdIndex relationship_index;
    // What the copies' part names and relationship ids add, which none of the template's has.
    std::string part_tag, relationship_prefix;
    // The main part's relationships and the content types, which the copies' entries go into.
    Relationships main_relationships;
    ContentTypes content_types;

    // Finds names (headers and footers of the template whose main part is main_part) through the
    // main part's relationships, for rows copies whose drawing ids go from drawings_beyond on.
    // Failure naming the part that cannot be read.
    void read(const Package& package, const std::string& main_part, const std::unordered_set<std::string>& names,
              std::uint64_t drawings_beyond, std::size_t rows);
    bool empty() const { return parts.empty(); }

    // The name of copy k of part j.
    std::string copy_name(std::size_t j, std::size_t k) const;
    // Copy k's relationship id for relationship i.
    std::string relationship_id(std::size_t i, std::size_t k) const;
    // Copy k of part j made from xml (the part as copy k's own document has it): xml itself, or
    // its text renumbered in scratch; none when xml cannot be read.
    std::optional<std::string_view> copy(std::size_t j, std::string_view xml, std::size_t k,
                                         std::string& scratch) const;
    // Appends copy k's relationships of the main part, and its Overrides.
    void append_relationships(std::size_t k, std::string& out) const;
    void append_overrides(std::size_t k, std::string& out) const;
};

} // namespace vandrel::office
