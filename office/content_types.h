#pragma once
// The content types of a package's parts ([Content_Types].xml): a Default for each extension
// and an Override for each part that differs from its extension's. Read once, added to, written
// anew as it was with the added entries before its end tag, so that a package that adds none
// keeps every byte.

#include "office/xml_part.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::office {

class Package;

class ContentTypes {
public:
    // The package's content types. Failure (as the zip layer words it) when the part is missing
    // or cannot be read; parsed() says whether it is well-formed.
    static ContentTypes read(const Package& package);

    ContentTypes();
    ~ContentTypes();
    ContentTypes(ContentTypes&&) noexcept;
    ContentTypes& operator=(ContentTypes&&) noexcept;

    const pugi::xml_parse_result& parsed() const { return parsed_; }

    // The Override of part (a part name, no leading slash), or empty.
    std::string override_of(std::string_view part) const;
    // The Default of extension (no dot, any case), or empty.
    std::string default_of(std::string_view extension) const;
    // What part is: its Override, else its extension's Default.
    std::string type_of(std::string_view part) const;

    // Adds a Default for extension unless there is one.
    void add_default(std::string_view extension, std::string_view type);
    // Adds an Override for part.
    void add_override(std::string_view part, std::string_view type);
    bool changed() const { return !added_.empty(); }

    // The part as it is to be written. Failure when it cannot be cut.
    std::string text() const;
    // The part cut where added entries go, for a writer that streams them.
    AroundRootEnd around() const;
    // Appends one Override as text() writes it.
    void append_override(std::string& out, std::string_view part, std::string_view type) const;
    // Appends one Default as text() writes it.
    void append_default(std::string& out, std::string_view extension, std::string_view type) const;

private:
    std::string text_;
    std::unique_ptr<pugi::xml_document> tree_;
    pugi::xml_parse_result parsed_;
    struct Added {
        bool is_default;
        std::string key, type;
    };
    std::vector<Added> added_;
};

} // namespace vandrel::office
