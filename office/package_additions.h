#pragma once
// What one copy of a package (a row's document) adds to it: new parts, such as a picture, each
// with the relationship that leads to it from a part of the package (the main part, a header)
// and its content type. The copy is then written with parts(): DocxDocument::package_with
// replaces the package's relationships and content types by those and adds the new parts.

#include "office/content_types.h"
#include "office/opc_relationships.h"
#include "office/package.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

class PackageAdditions {
public:
    // For a copy of package, which must outlive this.
    explicit PackageAdditions(const Package& package);

    // Adds bytes as a new part named stem, a number and extension ("word/media/image" "3"
    // ".png", a name neither the package nor an earlier addition has), a relationship of
    // relationship_type from source_part to it, and content_type for it: a Default for its
    // extension, or an Override where that extension is another type already. The id of the
    // relationship, for source_part's XML to name. Failure when the package's relationships or
    // content types cannot be read.
    std::string add_part(const std::string& source_part, std::string_view stem, std::string_view extension,
                         std::string_view content_type, std::string_view relationship_type, std::string bytes);

    // The parts to write the copy with: the added parts, then each relationships part they
    // changed, then the content types; none when nothing was added. Valid while this lives and
    // nothing more is added.
    std::vector<PartXml> parts();

private:
    const Package& package_;
    std::vector<std::string> names_;
    std::deque<std::string> bytes_;
    std::vector<Relationships> relationships_;
    std::vector<std::string> relationship_names_;
    std::optional<ContentTypes> content_types_;
    std::deque<std::string> texts_;
};

// Gives a new part called name (with an extension) content_type in types: a Default for its
// extension, or an Override where that extension is another type already.
void add_content_type(ContentTypes& types, const std::string& name, std::string_view content_type);

// What additions read of package, read now and held in memory: its content types and
// relationship parts, and the names of its other parts. Rows that make additions on several
// threads at once make them for this, not for package: an open zip file must not be read from
// several threads at once (libzip's archive shares one file position). Failure when one of
// those parts cannot be read.
std::unique_ptr<const Package> additions_base(const Package& package);

} // namespace vandrel::office
