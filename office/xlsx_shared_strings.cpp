#include "office/xlsx_shared_strings.h"

#include "office/text.h"
#include "office/xlsx_package.h"
#include "office/xlsx_pieces.h"

namespace vandrel::office {

namespace {

// The code unit of an escape _xHHHH_ starting at text[at], or -1.
long escape_at(std::string_view text, std::size_t at)
{
    if (text.size() - at < 7 || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return -1;
    long value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

void append_decoded(std::string& out, std::string_view text)
{
    std::size_t at = text.find("_x");
    if (at == std::string_view::npos) {
        out += text;
        return;
    }
    out += text.substr(0, at);
    while (at < text.size()) {
        const long unit = escape_at(text, at);
        if (unit < 0) {
            out.push_back(text[at++]);
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Characters outside the BMP are escaped as a UTF-16 pair of escapes.
            const long low = escape_at(text, at + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                at += 14;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Half a pair is no character: keep the text as written.
            out.append(text.substr(at, 7));
        } else {
            append_utf8(out, static_cast<char32_t>(unit));
        }
        at += 7;
    }
}

std::string decode_escapes(std::string_view text)
{
    std::string out;
    append_decoded(out, text);
    return out;
}

void append_element_text(pugi::xml_node element, std::string& out)
{
    // A parser told to embed character data keeps it in the element itself.
    out += element.value();
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
}

namespace {

// Appends the text of a string item to out.
void append_item_text(pugi::xml_node item, std::string& out)
{
    // Escapes are decoded per text element: one never spans two runs.
    std::string raw;
    const auto add = [&](pugi::xml_node t) {
        if (!t.first_child()) {
            // The usual case: the text is embedded in the element, or there is none.
            append_decoded(out, t.value());
            return;
        }
        raw.clear();
        append_element_text(t, raw);
        append_decoded(out, raw);
    };
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (is_element(child, "t"))
            add(child);
        else if (is_element(child, "r"))
            add(child_element(child, "t"));
    }
}

} // namespace

std::string string_item_text(pugi::xml_node item)
{
    std::string out;
    append_item_text(item, out);
    return out;
}

SharedStrings::SharedStrings(const ZipReader& package, const std::string& part)
{
    // A string of spaces alone is still text; texts embedded in their elements halve the nodes
    // of a large table.
    parse_in_pieces(
        package, part, "sst", "si", 0, pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata_single,
        [&](pugi::xml_node parent) {
            for (pugi::xml_node item = parent.first_child(); item; item = item.next_sibling()) {
                if (is_element(item, "si")) {
                    append_item_text(item, texts_);
                    ends_.push_back(texts_.size());
                }
            }
        },
        [&] {
            texts_.clear();
            ends_.clear();
        });
}

} // namespace vandrel::office
