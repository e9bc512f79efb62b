#pragma once
// Text helpers of the whole core: numbers written without a locale, hexadecimal digits, and
// UTF-8 read and written by one set of rules.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vandrel::office {

// n in decimal digits.
std::string decimal(std::uint64_t n);
// n in decimal digits, with a minus sign when negative.
std::string decimal_signed(std::int64_t n);
// n in upper-case hexadecimal, at least four digits (as in "U+001F").
std::string hex4(std::uint32_t n);
// The value of one hexadecimal digit, or -1.
int hex_digit(char c);

// The length of the well-formed UTF-8 sequence that starts at text[at] (1 to 4 bytes, no
// overlong forms, surrogates or code points beyond U+10FFFF), or 0 when none starts there.
// code_point receives its value when given.
std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t* code_point = nullptr);
// Whether text is well-formed UTF-8 throughout.
bool is_utf8(std::string_view text);
// Appends the UTF-8 form of code_point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// text as a message quotes it: at most max_points characters (more than any file name holds),
// then "…", and a NUL, which would end the message, as U+FFFD.
std::string excerpt(std::string_view text, std::size_t max_points = 256);

// text without the spaces, tabs and line ends around it.
std::string_view trimmed(std::string_view text);

// c in lower case when it is an ASCII capital letter (format codes and the like ignore case).
char ascii_lower(char c);
// Whether text from at begins with word, ASCII letters compared without case.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view word);

} // namespace vandrel::office
