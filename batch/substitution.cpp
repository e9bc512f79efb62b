#include "batch/substitution.h"

#include "batch/empty_lines.h"
#include "batch/key_loop.h"
#include "batch/show_info.h"
#include "batch/text_places.h"
#include "office/text.h"

#include <cstring>

namespace vandrel {

namespace {

// Bytes of the UTF-8 sequence that starts at text[i]; a stray byte counts as one character.
std::size_t code_point_length(std::string_view text, std::size_t i)
{
    const std::size_t length = office::utf8_sequence(text, i);
    return length != 0 ? length : 1;
}

// What reading a run or cell back gives after its text was set: carriage returns were written
// as breaks, which read as line feeds.
void as_read_back(std::string& text)
{
    for (char& c : text)
        if (c == '\r')
            c = '\n';
}

// The first place of a non-empty key in text from from on. Led by the key's last byte: most keys
// start with the lead byte of a Chinese character, which Chinese text is full of, while the
// last byte of a character is far rarer.
std::size_t find_key(std::string_view text, std::string_view key, std::size_t from = 0)
{
    const std::size_t last = key.size() - 1;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    if (text.size() < key.size() || from > text.size() - key.size())
        return std::string_view::npos;
    for (const char* p = begin + from + last; p < end;) {
        const void* hit = std::memchr(p, key[last], static_cast<std::size_t>(end - p));
        if (!hit)
            break;
        const char* start = static_cast<const char*>(hit) - last;
        if (std::memcmp(start, key.data(), last) == 0)
            return static_cast<std::size_t>(start - begin);
        p = static_cast<const char*>(hit) + 1;
    }
    return std::string_view::npos;
}

// replace_key into out (cleared first), whose memory is reused.
void replace_key_into(std::string_view text, std::string_view key, std::string_view value, std::string& out)
{
    out.clear();
    if (key.empty()) {
        out.reserve(text.size() + (text.size() + 1) * value.size());
        out.append(value);
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t length = code_point_length(text, i);
            out.append(text.substr(i, length)).append(value);
            i += length;
        }
        return;
    }
    std::size_t from = 0;
    for (std::size_t at = find_key(text, key); at != std::string_view::npos; at = find_key(text, key, from)) {
        out.append(text.substr(from, at - from)).append(value);
        from = at + key.size();
    }
    out.append(text.substr(from));
}

} // namespace

bool key_occurs(std::string_view text, std::string_view key)
{
    return key.empty() || find_key(text, key) != std::string_view::npos;
}

std::string replace_key(std::string_view text, std::string_view key, std::string_view value)
{
    std::string out;
    replace_key_into(text, key, value, out);
    return out;
}

bool change_text(Log& log, std::string& text, const replace_dict& row, const std::string& done,
                 const std::vector<char>* holds, std::vector<char>* replaced_keys, bool mark_values)
{
    bool changed = false;
    std::size_t k = 0;
    for (const auto& [key, value] : row) {
        const bool occurs = holds && !changed ? (*holds)[k] != 0 : key_occurs(text, key);
        ++k;
        if (!occurs)
            continue;
        std::string replaced;
        std::string line;
        std::string marked;
        if (mark_values)
            marked.assign(value_open).append(value).append(value_close);
        replace_key_into(text, key, mark_values ? std::string_view(marked) : std::string_view(value), replaced);
        text.swap(replaced);
        as_read_back(text);
        changed = true;
        if (replaced_keys)
            (*replaced_keys)[k - 1] = 1;
        line.assign(done).append(key).append("----->").append(value);
        log.diagnostic(line);
    }
    return changed;
}

namespace {

// The steps of text_places in order, each unit's text read afresh at each visit (a merged cell
// met again shows what the last visit left); the steps inside a unit rewritten before are gone
// with what it held. replaced as change_text takes it.
void apply_row(Log& log, office::DocxDocument& document, const replace_dict& row, const Options& options,
               std::vector<char>* replaced)
{
    const TextPlaces places = text_places(document, row, options);
    std::vector<char> rewritten(places.units.size(), 0);
    // With drop_empty_lines, the paragraphs whose text a value went into.
    std::vector<pugi::xml_node> filled;
    for (std::size_t s = 0; s < places.stories.size(); ++s) {
        if (!story_walked(places, s, rewritten))
            continue;
        for (std::size_t i = places.stories[s].first_step; i < places.stories[s].end_step; ++i) {
            const TextPlaces::Step& step = places.steps[i];
            if (step.pane != TextPlaces::Step::none)
                show_info(log, places.lines[step.pane]);
            if (step.unit == TextPlaces::Step::none)
                continue;
            const TextPlaces::Unit& unit = places.units[step.unit];
            std::string text = unit_text(document, unit);
            if (!change_text(log, text, row, places.lines[step.done], nullptr, replaced, options.drop_empty_lines))
                continue;
            set_unit_text(document, unit, text);
            rewritten[step.unit] = 1;
            if (unit.part != 0)
                document.mark_changed(places.parts[unit.part]);
            if (options.drop_empty_lines) {
                const pugi::xml_node first = unit.nodes.front();
                // A cell rewritten is one paragraph.
                filled.push_back(paragraph_of(document, unit.kind == TextPlaces::Unit::Kind::cell
                                                            ? first.child((document.word_prefix(first) + "p").c_str())
                                                            : first));
            }
        }
    }
    if (options.drop_empty_lines)
        drop_empty_lines(document, filled);
}

} // namespace

office::DocxDocument& check_and_change(Log& log, office::DocxDocument& document, const replace_dict& row,
                                       const Options& options)
{
    apply_row(log, document, row, options, nullptr);
    return document;
}

std::vector<char> keys_replaced(const office::DocxDocument& document, const replace_dict& row, const Options& options)
{
    office::DocxDocument copy = document.clone();
    HeldLog quiet(HeldLog::Keep::nothing);
    std::vector<char> replaced(row.size(), 0);
    apply_row(quiet, copy, row, options, &replaced);
    return replaced;
}

} // namespace vandrel
