/*
 * Finds the template drawings whose alt text is a key of the row and prepares them to be swapped
 * for each row's picture. The constructor walks the roots from picture_roots, reads each drawing
 * with picture_of and keeps those that pass the position and size checks. For each kept drawing it
 * stores the drawing's print and a marked copy of that print, cut into pieces around holes for the
 * relationship id and the sizes. place later fills the holes with fitted sizes and a row's id,
 * then swaps each stored print in the rendered part XML. keyed_pictures uses the same helpers
 * without the filters.
 */
#include "batch/picture_placeholders.h"

#include "office/xml_names.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace vandrel {

namespace {

using office::child_element;
using office::is_element;

// A picture drawing's parts: the inline or anchor, its alt text and size, and the picture.
struct PictureDrawing {
    // The wp:inline or wp:anchor element; a null node means the drawing is not a held picture.
    pugi::xml_node frame;
    pugi::xml_node extent;
    pugi::xml_node blip;
    // pic:spPr/a:xfrm/a:ext, the picture's own size, which is marked along with the frame's
    // extent.
    pugi::xml_node shape_extent;
    std::string alt_text;
};

// The drawing as a picture, or a frame-less result where it holds none (a shape, a text box,
// a group, a chart) or its picture is linked rather than held.
PictureDrawing picture_of(pugi::xml_node drawing)
{
    PictureDrawing out;
    // An inline frame is looked for first, then a floating anchor.
    pugi::xml_node frame = child_element(drawing, "inline");
    if (!frame)
        frame = child_element(drawing, "anchor");
    const pugi::xml_node pic = child_element(child_element(child_element(frame, "graphic"), "graphicData"), "pic");
    const pugi::xml_node blip = child_element(child_element(pic, "blipFill"), "blip");
    // A linked picture has no embed attribute and is not treated as a placeholder.
    if (!blip || !office::prefixed_attribute(blip, "embed"))
        return out;
    const pugi::xml_node doc_pr = child_element(frame, "docPr");
    out.alt_text = doc_pr.attribute("descr").value();
    if (out.alt_text.empty())
        out.alt_text = doc_pr.attribute("title").value();
    out.frame = frame;
    out.extent = child_element(frame, "extent");
    out.blip = blip;
    out.shape_extent = child_element(child_element(child_element(pic, "spPr"), "xfrm"), "ext");
    return out;
}

// The w:drawing elements under root, in document order.
std::vector<pugi::xml_node> drawings_under(pugi::xml_node root)
{
    std::vector<pugi::xml_node> out;
    // Matching on local-name() finds drawings under any prefix, including drawings nested inside
    // other drawings.
    for (const pugi::xpath_node& found : root.select_nodes(".//*[local-name()='drawing']"))
        out.push_back(found.node());
    return out;
}

// Whether the drawing stands in a run of a body paragraph or of a paragraph of a top-level
// table cell: the places keys are replaced without all_parts.
bool in_body_or_top_cell(pugi::xml_node drawing)
{
    // Only this exact chain counts: r, p, then either body or tc, tr, tbl, body. A drawing in a
    // nested table fails because that tbl's parent is a tc.
    const pugi::xml_node run = drawing.parent();
    const pugi::xml_node paragraph = run.parent();
    if (!is_element(run, "r") || !is_element(paragraph, "p"))
        return false;
    pugi::xml_node holder = paragraph.parent();
    if (is_element(holder, "body"))
        return true;
    if (!is_element(holder, "tc"))
        return false;
    const pugi::xml_node table = holder.parent().parent();
    return is_element(holder.parent(), "tr") && is_element(table, "tbl") && is_element(table.parent(), "body");
}

// Parses the whole attribute as an integer and gives 0 for empty text, trailing characters or
// overflow. For example "914400" gives 914400 and "12pt" gives 0.
std::int64_t emu(pugi::xml_attribute attribute)
{
    const std::string_view text = attribute.value();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The parts pictures are looked for in, by name, and their roots: the main part, and with
// text_parts the text parts that are loaded (headers, footers, notes).
std::vector<std::pair<std::string, pugi::xml_node>> picture_roots(const office::DocxDocument& document, bool text_parts)
{
    // The main part always comes first, so parts_ and keyed_pictures list it before any header or
    // footer; a text part whose root is not loaded is skipped.
    std::vector<std::pair<std::string, pugi::xml_node>> roots{{document.main_part(), document.body().root()}};
    if (text_parts)
        for (const office::TextPart& part : document.text_parts())
            if (const pugi::xml_node root = document.part_root(part.name))
                roots.emplace_back(part.name, root);
    return roots;
}

// All three marks must be the same length, because the split loop advances past any of them by
// id_mark.size().
constexpr std::string_view id_mark = "vandrel-hole-id";
constexpr std::string_view cx_mark = "vandrel-hole-cx";
constexpr std::string_view cy_mark = "vandrel-hole-cy";

} // namespace

PicturePlaceholders::PicturePlaceholders(const office::DocxDocument& document, const replace_dict& row,
                                         const Options& options)
{
    const auto roots = picture_roots(document, options.all_parts);
    std::vector<std::string> named;
    struct Found {
        std::string part;
        std::string key;
        pugi::xml_node drawing;
    };
    std::vector<Found> found;
    for (const auto& [part, root] : roots) {
        for (const pugi::xml_node drawing : drawings_under(root)) {
            const PictureDrawing picture = picture_of(drawing);
            // Drawings that are not held pictures, or whose alt text is no key of the row, are
            // skipped.
            if (!picture.frame || !row.find(picture.alt_text))
                continue;
            if (!options.all_parts && !in_body_or_top_cell(drawing))
                continue;
            // A box whose size is zero, negative or unreadable gives nothing to fit into, so it is
            // skipped.
            if (emu(picture.extent.attribute("cx")) <= 0 || emu(picture.extent.attribute("cy")) <= 0)
                continue;
            found.push_back({part, picture.alt_text, drawing});
        }
    }
    // keys_ follows the row's order and holds only keys that at least one kept drawing names.
    for (const auto& entry : row)
        if (std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.key == entry.first; }))
            keys_.push_back(entry.first);
    for (const Found& f : found) {
        Drawing drawing;
        drawing.part = f.part;
        drawing.key = static_cast<std::size_t>(std::find(keys_.begin(), keys_.end(), f.key) - keys_.begin());
        // The untouched print, which place searches for in each row's XML.
        office::DocxDocument::append_xml(f.drawing, drawing.original);
        // A copy with marks where a row's own values go; the crop and the blip's extensions
        // (an SVG the picture stands in for) belong to the template's picture and go.
        pugi::xml_document scratch;
        // The marks are applied to a copy so the template's own tree is left as it was.
        const pugi::xml_node copy = scratch.append_copy(f.drawing);
        PictureDrawing marked = picture_of(copy);
        drawing.box_cx = emu(marked.extent.attribute("cx"));
        drawing.box_cy = emu(marked.extent.attribute("cy"));
        office::prefixed_attribute(marked.blip, "embed").set_value(std::string(id_mark).c_str());
        marked.blip.remove_child(child_element(marked.blip, "extLst"));
        marked.blip.parent().remove_child(child_element(marked.blip.parent(), "srcRect"));
        // Only sizes the drawing actually carries get marks, so a drawing without a shape extent
        // simply has fewer holes.
        for (pugi::xml_node size : {marked.extent, marked.shape_extent}) {
            if (size.attribute("cx"))
                size.attribute("cx").set_value(std::string(cx_mark).c_str());
            if (size.attribute("cy"))
                size.attribute("cy").set_value(std::string(cy_mark).c_str());
        }
        std::string print;
        office::DocxDocument::append_xml(copy, print);
        std::size_t from = 0;
        // Splits at the earliest remaining mark each time. A print "A<id>B<cx>C<cy>D" gives pieces
        // A, B, C, D and holes id, cx, cy, so there is always one more piece than holes.
        while (true) {
            std::size_t at = std::string::npos;
            Drawing::Hole hole = Drawing::Hole::id;
            for (const auto& [mark, kind] : {std::pair{id_mark, Drawing::Hole::id}, std::pair{cx_mark, Drawing::Hole::cx},
                                             std::pair{cy_mark, Drawing::Hole::cy}}) {
                const std::size_t there = print.find(mark, from);
                if (there < at) {
                    at = there;
                    hole = kind;
                }
            }
            drawing.pieces.push_back(print.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos)
                break;
            drawing.holes.push_back(hole);
            from = at + id_mark.size();
        }
        // Parts are recorded in order of first appearance, which follows the root order.
        if (std::find(parts_.begin(), parts_.end(), f.part) == parts_.end())
            parts_.push_back(f.part);
        drawings_.push_back(std::move(drawing));
    }
}

std::pair<std::int64_t, std::int64_t> PicturePlaceholders::fitted(std::uint32_t width, std::uint32_t height,
                                                                  std::int64_t box_cx, std::int64_t box_cy)
{
    // Without pixel dimensions the picture takes the placeholder's whole box.
    if (width == 0 || height == 0)
        return {box_cx, box_cy};
    // Compared as box_cx / width against box_cy / height, without rounding.
    const long double wide = static_cast<long double>(box_cx) * height;
    const long double tall = static_cast<long double>(box_cy) * width;
    if (wide <= tall)
        return {box_cx, std::max<std::int64_t>(1, std::llround(static_cast<long double>(box_cx) * height / width))};
    return {std::max<std::int64_t>(1, std::llround(static_cast<long double>(box_cy) * width / height)), box_cy};
}

void PicturePlaceholders::place(std::string_view part, std::string& xml, const std::vector<PlacedPicture>& pictures) const
{
    for (const Drawing& drawing : drawings_) {
        if (drawing.part != part)
            continue;
        // pictures must hold an entry for every index of keys().
        const PlacedPicture& picture = pictures[drawing.key];
        std::string replacement;
        // With no id the replacement stays empty, so every occurrence of the drawing is deleted.
        if (!picture.relationship_id.empty()) {
            const auto [cx, cy] = fitted(picture.width, picture.height, drawing.box_cx, drawing.box_cy);
            const std::string cx_text = std::to_string(cx), cy_text = std::to_string(cy);
            replacement = drawing.pieces.front();
            for (std::size_t i = 0; i < drawing.holes.size(); ++i) {
                replacement += drawing.holes[i] == Drawing::Hole::id ? picture.relationship_id
                               : drawing.holes[i] == Drawing::Hole::cx ? cx_text
                                                                        : cy_text;
                replacement += drawing.pieces[i + 1];
            }
        }
        // Searching resumes after the inserted text, so a replacement never gets matched again;
        // each copy of the print in the part is replaced.
        for (std::size_t at = xml.find(drawing.original); at != std::string::npos;
             at = xml.find(drawing.original, at + replacement.size()))
            xml.replace(at, drawing.original.size(), replacement);
    }
}

bool PicturePlaceholders::shows(std::string_view part, std::size_t key) const
{
    return std::any_of(drawings_.begin(), drawings_.end(),
                       [&](const Drawing& d) { return d.part == part && d.key == key; });
}

std::vector<KeyedPicture> keyed_pictures(const office::DocxDocument& document, const replace_dict& row)
{
    std::vector<KeyedPicture> out;
    // Unlike the constructor, this always looks in the loaded text parts and applies no size or
    // position check. in_body is true only for the main part.
    for (const auto& [part, root] : picture_roots(document, true))
        for (const pugi::xml_node drawing : drawings_under(root)) {
            const PictureDrawing picture = picture_of(drawing);
            if (picture.frame && row.find(picture.alt_text))
                out.push_back({picture.alt_text, part, drawing, part == document.main_part() && in_body_or_top_cell(drawing)});
        }
    return out;
}

std::vector<std::string> keys_of_pictures(const office::DocxDocument& document, const replace_dict& row)
{
    std::vector<std::string> out;
    // Keeps the first occurrence of each key, so the order follows the template.
    for (const KeyedPicture& picture : keyed_pictures(document, row))
        if (std::find(out.begin(), out.end(), picture.key) == out.end())
            out.push_back(picture.key);
    return out;
}

} // namespace vandrel
