#include "batch/number_text.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace vandrel {

std::string number_text(double value)
{
    // The shortest round-trip digits come from to_chars; only their layout is ours.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    std::size_t at = 0;
    const bool negative = scientific[at] == '-';
    if (negative)
        ++at;
    const auto e = scientific.find('e', at);
    std::string digits;
    for (std::size_t i = at; i < e; ++i)
        if (scientific[i] != '.')
            digits.push_back(scientific[i]);
    int exponent = 0;
    const char* exponent_from = scientific.data() + e + 1;
    if (*exponent_from == '+')
        ++exponent_from;
    std::from_chars(exponent_from, scientific.data() + scientific.size(), exponent);

    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent <= 15) {
        if (exponent >= 0) {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out += digits;
                out.append(whole - digits.size(), '0');
                out += ".0";
            } else {
                out.append(digits, 0, whole);
                out += '.';
                out.append(digits, whole);
            }
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return out;
    }

    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10)
        out += '0';
    char exponent_buffer[8];
    out.append(exponent_buffer, std::to_chars(exponent_buffer, exponent_buffer + sizeof exponent_buffer, magnitude).ptr);
    return out;
}

} // namespace vandrel
