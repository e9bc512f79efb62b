/*
 * Maps the picture ids of DISPIMG formulas to image parts and pulls the id out of a formula.
 * read_cell_images finds the cell images part through the workbook's cellImage relationship or by
 * its fixed name, loads its XML, and joins each picture's cNvPr name to the image that its blip's
 * embed id reaches through that part's own relationships.
 */
#include "office/xlsx_cell_images.h"

#include "office/xlsx_package.h"

namespace vandrel::office {

std::unordered_map<std::string, std::string> read_cell_images(const Package& package,
                                                              const std::vector<Relationship>& workbook_relationships)
{
    std::unordered_map<std::string, std::string> out;
    const Relationship* listed = find_relationship(workbook_relationships, "cellImage");
    // A listed target wins; without the relationship the fixed name is tried, and a package
    // without that part gives an empty map.
    const std::string name = listed ? listed->target : std::string("xl/cellimages.xml");
    if (!package.has(name))
        return out;
    XmlPart part;
    load_xml_part(*package.zip(), name, part);
    const std::vector<Relationship> relationships = read_relationships(package, name);
    // etc:cellImages / etc:cellImage / xdr:pic, the id in cNvPr's name.
    for (pugi::xml_node image : part.root().children()) {
        if (!is_element(image, "cellImage"))
            continue;
        const pugi::xml_node pic = child_element(image, "pic");
        const std::string id = child_element(child_element(pic, "nvPicPr"), "cNvPr").attribute("name").value();
        const std::string_view embed =
            prefixed_attribute(child_element(child_element(pic, "blipFill"), "blip"), "embed").value();
        // A picture without a name or an embed id is skipped.
        if (id.empty() || embed.empty())
            continue;
        for (const Relationship& relationship : relationships)
            if (relationship.id == embed && !relationship.external && package.has(relationship.target))
                out.try_emplace(id, relationship.target);
    }
    return out;
}

std::string dispimg_id(std::string_view formula)
{
    // Takes the text between the first two double quotes after DISPIMG(: =DISPIMG("ID_1",1) gives
    // ID_1; no call, or a quote left open, gives "".
    const auto call = formula.find("DISPIMG(");
    if (call == std::string_view::npos)
        return {};
    const auto open = formula.find('"', call);
    const auto close = open == std::string_view::npos ? open : formula.find('"', open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(formula.substr(open + 1, close - open - 1));
}

} // namespace vandrel::office
