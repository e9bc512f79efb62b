/*
 * Gathers, once per template, the headers and footers that the combined document copies, then
 * gives for any copy number k their part names, renumbered XML, main-part relationships and
 * content-type Overrides. read must come first. It fills parts and relationships from the main
 * part's relationships, and picks a part tag and relationship prefix that no existing name or id
 * holds. It also gives each part's drawing ids a base of their own. The other methods only read
 * that state, so one HeaderCopies serves every copy.
 */
#include "office/header_copies.h"

#include "office/failure.h"
#include "office/package.h"
#include "office/text.h"
#include "office/xml_part.h"

#include <algorithm>
#include <unordered_map>

namespace vandrel::office {

namespace {

// The drawing ids (wp:docPr/@id) of a header or footer.
constexpr const char* drawing_ids = "//*[local-name()='docPr']/@id";

} // namespace

void HeaderCopies::read(const Package& package, const std::string& main_part,
                        const std::unordered_set<std::string>& names, std::uint64_t drawings_beyond, std::size_t rows)
{
    main_relationships = Relationships::read(package, main_part);
    const std::string rels_name = main_relationships.part_name();
    if (!main_relationships.exists())
        package.read(rels_name);
    if (!main_relationships.parsed())
        throw Failure(rels_name + " 无法读取");
    // Checked here, where the copies' relationships will be written.
    main_relationships.around();
    std::unordered_map<std::string, std::size_t> part_index;
    // Two relationships to the same header share one Part, since try_emplace keeps the first
    // index, yet each keeps its own Relationship record, so every copy gets both.
    for (const office::Relationship& r : main_relationships.all()) {
        if (r.external || !names.count(r.target))
            continue;
        auto [at, added] = part_index.try_emplace(r.target, parts.size());
        if (added) {
            Part& part = parts.emplace_back();
            part.name = r.target;
            part.xml = package.read(r.target);
            part.relationships = package.index_of(relationships_part(r.target));
        }
        relationship_index.try_emplace(r.id, relationships.size());
        relationships.push_back({r.id, r.type, r.raw_target, at->second});
    }

    // Names and ids of the copies that none of the template's has.
    relationship_prefix = main_relationships.fresh_prefix("rIdVandrel");
    const std::vector<std::string> package_names = package.names();
    part_tag = "-row";
    // The tag grows from "-row" to "-vrow", "-vvrow" and so on until no package name contains it,
    // so no copy name can equal an existing part.
    while (std::any_of(package_names.begin(), package_names.end(),
                       [&](const std::string& n) { return n.find(part_tag) != std::string::npos; }))
        part_tag.insert(1, "v");

    content_types = ContentTypes::read(package);
    if (!content_types.parsed())
        throw Failure(std::string(Package::content_types_part) + " 无法读取");
    content_types.around();
    std::uint64_t beyond = drawings_beyond;
    for (Part& part : parts) {
        part.content_type = content_types.override_of(part.name);
        pugi::xml_document tree;
        if (!parse_xml(tree, part.xml))
            throw Failure(part.name + " 无法读取");
        for (const pugi::xpath_node& d : tree.select_nodes(drawing_ids))
            part.drawings.index.try_emplace(d.attribute().value(), part.drawings.index.size());
        // Past 32 bits the ids are left as they are, as for the body's.
        if (!part.drawings.fits(beyond, rows))
            part.drawings.index.clear();
        // Each part reserves rows blocks of its id count. Example: drawings_beyond 100, rows 3 and
        // two ids give base 100; the copies use 100 to 105, and the next part starts at 106. A
        // cleared index reserves nothing.
        part.drawings.base = beyond;
        beyond += part.drawings.index.size() * rows;
    }
}

std::string HeaderCopies::copy_name(std::size_t j, std::size_t k) const
{
    const std::string& part = parts[j].name;
    const std::size_t slash = part.rfind('/');
    const std::size_t dot = part.rfind('.');
    // A dot before the last slash belongs to a folder name, so the tag then goes at the end.
    // Example: "word/header1.xml" with tag "-row" and k 2 gives "word/header1-row2.xml".
    const std::size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? part.size() : dot;
    return part.substr(0, at) + part_tag + decimal(k) + part.substr(at);
}

std::string HeaderCopies::relationship_id(std::size_t i, std::size_t k) const
{
    // The underscore keeps copy 1's relationship 12 apart from copy 11's relationship 2.
    return relationship_prefix + decimal(k) + "_" + decimal(i);
}

std::optional<std::string_view> HeaderCopies::copy(std::size_t j, std::string_view xml, std::size_t k,
                                                   std::string& scratch) const
{
    const IdNumbering& drawings = parts[j].drawings;
    // With no ids to renumber, xml is returned unchanged and scratch is left alone.
    if (drawings.index.empty())
        return xml;
    pugi::xml_document tree;
    if (!parse_xml(tree, xml))
        return std::nullopt;
    for (const pugi::xpath_node& d : tree.select_nodes(drawing_ids))
        if (const auto found = drawings.index.find(d.attribute().value()); found != drawings.index.end())
            d.attribute().set_value(decimal(drawings.number(found->second, k)).c_str());
    scratch.clear();
    StringWriter writer(scratch);
    // A part without a declaration is given one, as the copies have always been written.
    tree.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    // The view lives in scratch and lasts only until scratch next changes.
    return std::string_view(scratch);
}

void HeaderCopies::append_relationships(std::size_t k, std::string& out) const
{
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        const Relationship& r = relationships[i];
        const std::string name = copy_name(r.part, k);
        // The raw target's folder is kept as the template wrote it, and only the file name is
        // swapped: "header1.xml" becomes "header1-row2.xml" for copy 2.
        main_relationships.append_element(out, relationship_id(i, k), r.type,
                                          r.target.substr(0, r.target.rfind('/') + 1) + name.substr(name.rfind('/') + 1));
    }
}

void HeaderCopies::append_overrides(std::size_t k, std::string& out) const
{
    for (std::size_t j = 0; j < parts.size(); ++j)
        if (!parts[j].content_type.empty())
            content_types.append_override(out, copy_name(j, k), parts[j].content_type);
}

} // namespace vandrel::office
