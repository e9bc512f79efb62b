/*
 * Collects new parts for a package without changing it. add_part names each part, registers its
 * content type and adds a relationship from its source part, reading each relationships part and
 * the content types part once, when first needed. parts() then lists the new parts' bytes,
 * followed by the changed relationships parts and the content types part, ready to be written
 * alongside the package.
 */
#include "office/package_additions.h"

#include "office/failure.h"

#include <algorithm>

namespace vandrel::office {

PackageAdditions::PackageAdditions(const Package& package) : package_(package) {}

std::string PackageAdditions::add_part(const std::string& source_part, std::string_view stem,
                                       std::string_view extension, std::string_view content_type,
                                       std::string_view relationship_type, std::string bytes)
{
    // There is one Relationships per source part, kept index for index in step with
    // relationship_names_.
    auto relationships = std::find_if(relationships_.begin(), relationships_.end(),
                                      [&](const Relationships& r) { return r.source_part() == source_part; });
    if (relationships == relationships_.end()) {
        Relationships read = Relationships::read(package_, source_part);
        // Reading and checking happen before any name is recorded, so a Failure here leaves no
        // part added.
        if (!read.parsed())
            throw Failure(read.part_name() + " 无法读取");
        relationships_.push_back(std::move(read));
        relationship_names_.push_back(relationships_part(source_part));
        relationships = relationships_.end() - 1;
    }
    if (!content_types_) {
        ContentTypes read = ContentTypes::read(package_);
        if (!read.parsed())
            throw Failure(std::string(Package::content_types_part) + " 无法读取");
        content_types_ = std::move(read);
    }

    // names_ is passed so that parts added earlier through this object are not given the same
    // number.
    const std::string name = fresh_part_name(package_, names_, stem, extension);
    add_content_type(*content_types_, name, content_type);
    names_.push_back(name);
    bytes_.push_back(std::move(bytes));
    return relationships->add(relationship_type, name);
}

std::vector<PartXml> PackageAdditions::parts()
{
    std::vector<PartXml> out;
    // When nothing was added, no part is rewritten, not even content types, whose reader has then
    // never run.
    if (names_.empty())
        return out;
    // The returned views point into names_, bytes_ and texts_. The next call clears texts_, so an
    // earlier list's relationship and content type entries stop being valid.
    texts_.clear();
    for (std::size_t i = 0; i < names_.size(); ++i)
        out.push_back({names_[i], bytes_[i]});
    for (std::size_t i = 0; i < relationships_.size(); ++i)
        if (relationships_[i].changed())
            out.push_back({relationship_names_[i], texts_.emplace_back(relationships_[i].text())});
    // content_types_ is always set when names_ is non-empty, because add_part sets it before
    // recording a name.
    out.push_back({Package::content_types_part, texts_.emplace_back(content_types_->text())});
    return out;
}

void add_content_type(ContentTypes& types, const std::string& name, std::string_view content_type)
{
    const std::size_t dot = name.rfind('.');
    // The extension is whatever follows the last dot: "word/media/image1.png" gives "png", and a
    // name without a dot uses an empty extension.
    const std::string_view extension = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
    const std::string existing = types.default_of(extension);
    // An unmapped extension gets a Default entry; one already mapped to another type gets an
    // Override for this part alone.
    if (existing.empty())
        types.add_default(extension, content_type);
    else if (existing != content_type)
        types.add_override(name, content_type);
}

std::unique_ptr<const Package> additions_base(const Package& package)
{
    std::vector<std::pair<std::string, std::string>> parts;
    for (std::string& name : package.names()) {
        // Only the content types part and the .rels parts keep their bytes; every other part is
        // listed with empty bytes. The new package is dated with the source's mtime, which is 0
        // for an open file.
        const bool read = name == Package::content_types_part || name.ends_with(".rels");
        std::string bytes = read ? package.read(name) : std::string();
        parts.emplace_back(std::move(name), std::move(bytes));
    }
    return std::make_unique<const Package>(std::move(parts), package.mtime());
}

} // namespace vandrel::office
