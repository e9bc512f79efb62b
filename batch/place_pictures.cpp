#include "batch/place_pictures.h"

#include <optional>
#include <vector>

namespace vandrel {

namespace {

// The XML of part as the row renders it: the main part, one the row rewrote, or else the
// template's, which the row then writes anew.
std::string& rendered_xml(const office::DocxDocument& word_template, const std::string& part, RenderedParts& rendered)
{
    if (part == word_template.main_part())
        return rendered.main;
    for (auto& [name, xml] : rendered.others)
        if (name == part)
            return xml;
    return rendered.others.emplace_back(part, word_template.part_xml(part)).second;
}

} // namespace

LoadedPictures load_row_pictures(const PicturePlaceholders& placeholders, const RowPictures& pictures, std::size_t i,
                                 const replace_dict& row, const std::string& where)
{
    const std::vector<std::string>& keys = placeholders.keys();
    LoadedPictures loaded(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string* value = row.find(keys[k]);
        loaded[k] = pictures.load(i, k, value ? *value : std::string(), where);
    }
    return loaded;
}

void place_row_pictures(const PicturePlaceholders& placeholders, const office::DocxDocument& word_template,
                        LoadedPictures& loaded, RenderedParts& rendered, const AddPicture& add)
{
    const std::size_t keys = placeholders.keys().size();
    for (const std::string& part : placeholders.parts()) {
        std::vector<PlacedPicture> placed(keys);
        // A picture goes into the package once per part that shows it: moved there for the
        // last (nearly always the only) one.
        const bool last = &part == &placeholders.parts().back();
        for (std::size_t k = 0; k < keys; ++k)
            if (loaded[k])
                placed[k] = {add(part, loaded[k]->info, last ? std::move(loaded[k]->bytes) : loaded[k]->bytes),
                             loaded[k]->info.width, loaded[k]->info.height};
        placeholders.place(part, rendered_xml(word_template, part, rendered), placed);
    }
}

} // namespace vandrel
