/*
 * The shortest round-trip digits come from to_chars in scientific form. That text is split into a
 * bare digit string and an exponent, and the number is then laid out either positionally or as a
 * mantissa with a padded exponent.
 */
#include "batch/number_text.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>

namespace vandrel {

std::string number_text(double value)
{
    // The shortest round-trip digits come from to_chars; only their layout is ours.
    char scientific[32];
    const char* const end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                          std::chars_format::scientific).ptr;

    const char* at = scientific;
    const bool negative = *at == '-';
    if (negative)
        ++at;
    char digits[20];
    std::size_t count = 0;
    // The point is skipped, so "1.5e+16" leaves digits "15"; a double needs at most 17 digits.
    for (; *at != 'e'; ++at)
        if (*at != '.')
            digits[count++] = *at;
    ++at;
    int exponent = 0;
    // The "+" is skipped before from_chars reads the exponent: "3e+03" gives 3.
    std::from_chars(*at == '+' ? at + 1 : at, end, exponent);

    // At most 17 digits, 15 zeros after them or 4 before them, a sign, a point and an exponent.
    char out[48];
    std::size_t n = 0;
    if (negative)
        out[n++] = '-';
    if (exponent >= -4 && exponent <= 15) {
        if (exponent >= 0) {
            // Trace for 3000 ("3e+03"): whole is 4, so the digit "3" and three zeros make "3000",
            // and ".0" follows because there are no digits left.
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            for (std::size_t i = 0; i < whole; ++i)
                out[n++] = i < count ? digits[i] : '0';
            out[n++] = '.';
            if (count > whole) {
                std::memcpy(out + n, digits + whole, count - whole);
                n += count - whole;
            } else {
                out[n++] = '0';
            }
        } else {
            // Trace for 0.00123 ("1.23e-03"): "0.", then two zeros for i = -1 and -2, then "123",
            // giving "0.00123".
            out[n++] = '0';
            out[n++] = '.';
            for (int i = -1; i > exponent; --i)
                out[n++] = '0';
            std::memcpy(out + n, digits, count);
            n += count;
        }
        return std::string(out, n);
    }

    out[n++] = digits[0];
    if (count > 1) {
        out[n++] = '.';
        std::memcpy(out + n, digits + 1, count - 1);
        n += count - 1;
    }
    out[n++] = 'e';
    // Trace for 1e-05: a single digit takes no point, then "e-", and a magnitude below 10 gets a
    // "0" pad, giving "1e-05".
    out[n++] = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10)
        out[n++] = '0';
    n = static_cast<std::size_t>(std::to_chars(out + n, out + sizeof out, magnitude).ptr - out);
    return std::string(out, n);
}

} // namespace vandrel
