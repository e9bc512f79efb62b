/*
 * Writes integers through std::to_chars, so no locale can change the digits, and reads and writes
 * UTF-8 by one rule. utf8_sequence decides which byte runs are well-formed, and is_utf8 and
 * excerpt both walk text with it, so they agree on every sequence. The rest are small ASCII-only
 * helpers for trimming and case-blind matching that DateTimeFormat's parser uses.
 */
#include "office/text.h"

#include <algorithm>
#include <charconv>

namespace vandrel::office {

std::string decimal(std::uint64_t n)
{
    // 24 bytes hold the 20 digits of the largest 64-bit value, so to_chars never runs out of room
    // and its end pointer always marks the digits written.
    char digits[24];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

std::string decimal_signed(std::int64_t n)
{
    char digits[24];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

std::string hex4(std::uint32_t n)
{
    // Nine bytes hold the eight hexadecimal digits of any 32-bit value.
    char digits[9];
    const auto end = std::to_chars(digits, digits + sizeof digits, n, 16).ptr;
    std::string out(digits, end);
    for (char& c : out)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    // to_chars writes no leading zeros, so short results are padded on the left: 0x1F gives "1F",
    // then "001F"; values of five digits or more keep them all.
    return std::string(out.size() < 4 ? 4 - out.size() : 0, '0') + out;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t* code_point)
{
    // at must be below text.size(): the lead byte is read before any bound is checked.
    const auto c = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (c < 0x80) {
        length = 1, cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
        length = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of text is refused rather than read past it.
    if (at + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // min rejects overlong forms the lead-byte ranges let through: E0 80 80 decodes to 0, below
    // 0x800. The upper bound catches F4 90 and above.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (code_point)
        *code_point = cp;
    return length;
}

bool is_utf8(std::string_view text)
{
    // Steps by each sequence's length; an empty text counts as UTF-8.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t code)
{
    // The range picks the shortest form: 0x4E2D is below 0x10000 and takes three bytes, E4 B8 AD.
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string_view trimmed(std::string_view text)
{
    // An empty or all-blank text gives an empty view; otherwise the view points into text's own
    // storage.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view word)
{
    // at is checked against the size first, so an at past the end gives false instead of an
    // underflowed subtraction.
    if (at > text.size() || text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii_lower(text[at + i]) != ascii_lower(word[i]))
            return false;
    return true;
}

std::string excerpt(std::string_view text, std::size_t max_points)
{
    std::string out;
    std::size_t points = 0;
    for (std::size_t i = 0; i < text.size(); ++points) {
        // The limit is checked before each character, so text of exactly max_points characters
        // gets no "…"; only one more character adds it.
        if (points == max_points)
            return out + "…";
        // A byte that starts no well-formed sequence is copied alone and counted as one character,
        // so malformed input still moves the loop on.
        const std::size_t length = std::max<std::size_t>(utf8_sequence(text, i), 1);
        if (text[i] == '\0')
            out += "\uFFFD";
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace vandrel::office
