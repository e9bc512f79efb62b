/*
 * Builds, for each value metadata block of a workbook, the image part its rich value shows, by
 * joining four parts. Part names come from the workbook relationships, or from fixed paths when
 * none is listed; if any part is missing, the result is empty before anything is parsed.
 * Structures give the key position of the local image identifier. The relationship part maps an
 * index to an image target, and each rich value picks a structure and reads its relation index.
 * futureMetadata then maps rich blocks to rich values. Every table keeps one entry per element,
 * even where nothing resolves, so that positions stay usable as indexes.
 */
#include "office/xlsx_rich_data.h"

#include "office/xlsx_package.h"

#include <charconv>
#include <optional>

namespace vandrel::office {

namespace {

// The part a workbook relationship of that kind names, or where Excel puts it.
std::string part_of(const std::vector<Relationship>& relationships, std::string_view kind, const char* usual)
{
    const Relationship* listed = find_relationship(relationships, kind);
    // A listed target replaces the usual path even when the package does not hold it; the has
    // check in the caller then ends the search.
    return listed ? listed->target : std::string(usual);
}

std::optional<std::size_t> number(std::string_view text)
{
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: " 3", "3x" and "" give nothing, and so does a value too large
    // for size_t.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The element children of node with that local name, in order.
std::vector<pugi::xml_node> children_named(pugi::xml_node node, std::string_view local)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node child : node.children())
        if (is_element(child, local))
            out.push_back(child);
    return out;
}

} // namespace

std::vector<std::string> read_rich_value_images(const Package& package,
                                                const std::vector<Relationship>& workbook_relationships)
{
    std::vector<std::string> out;
    const std::string metadata_name = part_of(workbook_relationships, "sheetMetadata", "xl/metadata.xml");
    const std::string values_name = part_of(workbook_relationships, "rdRichValue", "xl/richData/rdrichvalue.xml");
    const std::string structures_name =
        part_of(workbook_relationships, "rdRichValueStructure", "xl/richData/rdrichvaluestructure.xml");
    const std::string relations_name = part_of(workbook_relationships, "richValueRel", "xl/richData/richValueRel.xml");
    for (const std::string* name : {&metadata_name, &values_name, &structures_name, &relations_name})
        if (!package.has(*name))
            return out;
    XmlPart metadata, values, structures, relations;
    load_xml_part(*package.zip(), metadata_name, metadata);
    load_xml_part(*package.zip(), values_name, values);
    load_xml_part(*package.zip(), structures_name, structures);
    load_xml_part(*package.zip(), relations_name, relations);

    // Each structure's place of the local image identifier among its keys, where it has one.
    std::vector<std::optional<std::size_t>> identifier_at;
    for (pugi::xml_node structure : children_named(structures.root(), "s")) {
        // One entry per structure, so a rich value's s attribute indexes it directly; when the key
        // occurs more than once, the last match is kept.
        std::optional<std::size_t>& at = identifier_at.emplace_back();
        const std::vector<pugi::xml_node> keys = children_named(structure, "k");
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (std::string_view(keys[k].attribute("n").value()) == "_rvRel:LocalImageIdentifier")
                at = k;
    }
    // Each rich value's image part.
    const std::vector<Relationship> relationships = read_relationships(package, relations_name);
    std::vector<std::string> relation_parts;
    // relation_parts is indexed by the position of rel in the part; an entry stays empty unless an
    // internal relationship with its id targets a part the package holds, and the last such
    // relationship wins.
    for (pugi::xml_node rel : children_named(relations.root(), "rel")) {
        std::string& part = relation_parts.emplace_back();
        const std::string_view id = prefixed_attribute(rel, "id").value();
        for (const Relationship& relationship : relationships)
            if (relationship.id == id && !relationship.external && package.has(relationship.target))
                part = relationship.target;
    }
    std::vector<std::string> value_images;
    for (pugi::xml_node value : children_named(values.root(), "rv")) {
        std::string& image = value_images.emplace_back();
        const std::optional<std::size_t> structure = number(value.attribute("s").value());
        if (!structure || *structure >= identifier_at.size() || !identifier_at[*structure])
            continue;
        const std::vector<pugi::xml_node> fields = children_named(value, "v");
        if (*identifier_at[*structure] >= fields.size())
            continue;
        // Example: structure 0 has its identifier as key 1, so <rv s="0"><v>x</v><v>2</v></rv>
        // reads relation 2 from the second v, and the image is relation_parts[2].
        const std::optional<std::size_t> relation = number(fields[*identifier_at[*structure]].text().get());
        if (relation && *relation < relation_parts.size())
            image = relation_parts[*relation];
    }

    // The metadata types are numbered from 1; the rich values' blocks of futureMetadata from 0.
    const std::vector<pugi::xml_node> types = children_named(child_element(metadata.root(), "metadataTypes"), "metadataType");
    std::vector<std::optional<std::size_t>> rich_blocks;
    for (pugi::xml_node future : children_named(metadata.root(), "futureMetadata")) {
        if (std::string_view(future.attribute("name").value()) != "XLRICHVALUE")
            continue;
        for (pugi::xml_node block : children_named(future, "bk")) {
            // Blocks of every XLRICHVALUE futureMetadata are numbered together in document order,
            // and the i of the last rvb in a block's extensions names its rich value.
            std::optional<std::size_t>& index = rich_blocks.emplace_back();
            for (pugi::xml_node ext : children_named(child_element(block, "extLst"), "ext"))
                if (const pugi::xml_node rvb = child_element(ext, "rvb"))
                    index = number(rvb.attribute("i").value());
        }
    }
    for (pugi::xml_node block : children_named(child_element(metadata.root(), "valueMetadata"), "bk")) {
        // Added before the checks, so out holds one entry per valueMetadata block, as the
        // numbering of a cell's vm requires.
        std::string& image = out.emplace_back();
        const pugi::xml_node record = child_element(block, "rc");
        const std::optional<std::size_t> type = number(record.attribute("t").value());
        const std::optional<std::size_t> at = number(record.attribute("v").value());
        // rc t is one-based into metadataTypes, so t="1" names types[0], which must be
        // XLRICHVALUE; rc v is then a zero-based index into rich_blocks.
        if (!type || *type < 1 || *type > types.size() ||
            std::string_view(types[*type - 1].attribute("name").value()) != "XLRICHVALUE")
            continue;
        if (!at || *at >= rich_blocks.size() || !rich_blocks[*at] || *rich_blocks[*at] >= value_images.size())
            continue;
        image = value_images[*rich_blocks[*at]];
    }
    return out;
}

} // namespace vandrel::office
