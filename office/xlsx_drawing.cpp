/*
 * Collects the pictures floating over one worksheet by following its relationships to each
 * internal drawing part, then each picture's embed id through the drawing's own relationships to
 * an image part. Only anchors with a picture, a readable from cell and an image present in the
 * package make it into the result.
 */
#include "office/xlsx_drawing.h"

#include "office/xlsx_package.h"

#include <charconv>

namespace vandrel::office {

namespace {

// True only when the whole text of the named child parses as an unsigned number; empty text or any
// trailing character fails.
bool cell_index(pugi::xml_node from, std::string_view local, std::size_t& out)
{
    const std::string_view text = child_element(from, local).text().get();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::vector<AnchoredPicture> read_anchored_pictures(const Package& package, const std::string& sheet_part)
{
    std::vector<AnchoredPicture> out;
    for (const Relationship& drawing : read_relationships(package, sheet_part)) {
        if (drawing.kind != "drawing" || drawing.external || !package.has(drawing.target))
            continue;
        XmlPart part;
        load_xml_part(*package.zip(), drawing.target, part);
        const std::vector<Relationship> images = read_relationships(package, drawing.target);
        for (pugi::xml_node anchor : part.root().children()) {
            if (!is_element(anchor, "twoCellAnchor") && !is_element(anchor, "oneCellAnchor"))
                continue;
            AnchoredPicture picture;
            const pugi::xml_node from = child_element(anchor, "from");
            const pugi::xml_node pic = child_element(anchor, "pic");
            // Pictures are looked for directly under the anchor, so one inside a group is not
            // found.
            if (!pic || !cell_index(from, "row", picture.row) || !cell_index(from, "col", picture.column))
                continue;
            const std::string_view embed =
                prefixed_attribute(child_element(child_element(pic, "blipFill"), "blip"), "embed").value();
            // Should several relationships share the id, the last matching one wins.
            for (const Relationship& image : images)
                if (image.id == embed && !image.external && package.has(image.target))
                    picture.part = image.target;
            // An embed id that leads to no internal part in the package leaves part empty, which
            // drops the picture.
            if (!picture.part.empty())
                out.push_back(std::move(picture));
        }
    }
    return out;
}

} // namespace vandrel::office
