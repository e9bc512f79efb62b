#include "batch/place_pictures.h"

#include <optional>
#include <vector>

namespace vandrel {

void place_row_pictures(const PicturePlaceholders& placeholders, const RowPictures& pictures,
                        const office::DocxDocument& word_template, std::size_t i, const replace_dict& row,
                        const std::string& where, RenderedParts& rendered, const AddPicture& add)
{
    const std::vector<std::string>& keys = placeholders.keys();
    std::vector<std::optional<RowPicture>> loaded(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string* value = row.find(keys[k]);
        loaded[k] = pictures.load(i, k, value ? *value : std::string(), where);
    }
    for (const std::string& part : placeholders.parts()) {
        std::vector<PlacedPicture> placed(keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (loaded[k])
                placed[k] = {add(part, *loaded[k]), loaded[k]->info.width, loaded[k]->info.height};
        if (part == word_template.main_part()) {
            placeholders.place(part, rendered.main, placed);
            continue;
        }
        std::size_t at = 0;
        while (at < rendered.other_count && rendered.others[at].first != part)
            ++at;
        if (at == rendered.other_count) {
            if (rendered.others.size() <= rendered.other_count)
                rendered.others.emplace_back();
            rendered.others[rendered.other_count++] = {part, word_template.part_xml(part)};
        }
        placeholders.place(part, rendered.others[at].second, placed);
    }
}

} // namespace vandrel
