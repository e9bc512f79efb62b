#pragma once
// The relationships of a package: which part leads to which, by kind. A workbook finds its
// sheets, strings and styles through them, and workbooks and documents alike find their main
// part (the package's officeDocument relationship).

#include "office/xml_part.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

class Package;

struct Relationship {
    std::string id;
    // The type URI's last segment ("worksheet", "sharedStrings", "officeDocument"), which is
    // the same in the transitional and the strict namespaces.
    std::string kind;
    // The target as a part name of the package (no leading slash), or the raw target when
    // external.
    std::string target;
    bool external = false;
    // The Type URI and the Target as the part writes them.
    std::string type, raw_target;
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

// The relationship types of parts this system adds.
inline constexpr std::string_view image_relationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The relationships part of one source part: read once, added to, written anew. What is written
// is the part as it was with the added relationships before its end tag, so that a package
// that adds none keeps every byte.
class Relationships {
public:
    // The relationships of source_part in package; none when it has no relationships part.
    // Failure (as the zip layer words it) when that part is there but cannot be read; parsed()
    // says whether it is well-formed (a part that is not holds none).
    static Relationships read(const Package& package, const std::string& source_part);

    Relationships();
    ~Relationships();
    Relationships(Relationships&&) noexcept;
    Relationships& operator=(Relationships&&) noexcept;

    const std::string& source_part() const { return source_part_; }
    // Whether the package holds the relationships part, and what parsing it gave.
    bool exists() const { return tree_ != nullptr; }
    const pugi::xml_parse_result& parsed() const { return parsed_; }
    // The name of the relationships part, and its root element (empty when none).
    std::string part_name() const { return relationships_part(source_part_); }
    pugi::xml_node root() const { return tree_ ? tree_->document_element() : pugi::xml_node(); }

    // The relationships, the added ones last.
    const std::vector<Relationship>& all() const { return all_; }
    // The first one of that kind to a part of the package, or null.
    const Relationship* find(std::string_view kind) const { return find_relationship(all_, kind); }

    // An id that none has: "rId" and the number after the highest of that form.
    std::string fresh_id() const;
    // A prefix that no id starts with: prefix, with "x" added until none does.
    std::string fresh_prefix(std::string prefix) const;
    // Adds a relationship of type (a whole URI) to part (a part name) under a fresh id, which
    // it returns; the target is written relative to the source part's folder.
    std::string add(std::string_view type, const std::string& part);
    // Whether any was added.
    bool changed() const { return all_.size() > read_count_; }

    // The part as it is to be written: as read, with the added ones before its end tag (a new
    // part holding only them when the package had none). Failure when it cannot be cut.
    std::string text() const;
    // The part cut where added relationships go, for a writer that streams them.
    AroundRootEnd around() const;
    // Appends one relationship element as text() writes it.
    void append_element(std::string& out, std::string_view id, std::string_view type, std::string_view target) const;

private:
    std::string source_part_;
    // The part's text as read, and its tree.
    std::string text_;
    std::unique_ptr<pugi::xml_document> tree_;
    pugi::xml_parse_result parsed_;
    std::vector<Relationship> all_;
    // How many of all_ the part held.
    std::size_t read_count_ = 0;
};

// The target that names part from source_part: relative where part lies in source_part's folder
// or below it, else absolute.
std::string target_of(const std::string& source_part, const std::string& part);

} // namespace vandrel::office
