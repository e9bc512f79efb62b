// The core's text helpers: numbers without a locale, hexadecimal, and the one set of UTF-8 rules
// that the document checks, the zip names and the substitution share.

#include "office/text.h"

#include <gtest/gtest.h>

namespace vandrel::office {
namespace {

TEST(Text, DecimalAndHex)
{
    EXPECT_EQ(decimal(0), "0");
    EXPECT_EQ(decimal(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(decimal_signed(-42), "-42");
    EXPECT_EQ(hex4(0x1F), "001F");
    EXPECT_EQ(hex4(0xABCDE), "ABCDE");
    EXPECT_EQ(hex_digit('7'), 7);
    EXPECT_EQ(hex_digit('f'), 15);
    EXPECT_EQ(hex_digit('F'), 15);
    EXPECT_EQ(hex_digit('g'), -1);
}

TEST(Text, Utf8SequencesAreWellFormedOrNone)
{
    const struct {
        std::string text;
        std::size_t length;
        char32_t code_point;
    } cases[] = {
        {"a", 1, U'a'},
        {"\xC2\x80", 2, 0x80},
        {"\xDF\xBF", 2, 0x7FF},
        {"哦", 3, U'哦'},
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC0\xAF", 0, 0},             // overlong
        {"\xE0\x80\xAF", 0, 0},         // overlong
        {"\xED\xA0\x80", 0, 0},         // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},     // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\x80", 0, 0},                 // a continuation byte alone
        {"\xE5\x93", 0, 0},             // cut short
        {"\xE5\x41\x41", 0, 0},         // broken by ASCII
    };
    for (const auto& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(utf8_sequence(c.text, 0, &cp), c.length) << c.text;
        if (c.length != 0) {
            EXPECT_EQ(cp, c.code_point) << c.text;
        }
        EXPECT_EQ(is_utf8(c.text), c.length != 0) << c.text;
    }
    EXPECT_TRUE(is_utf8(""));
    EXPECT_FALSE(is_utf8("工资条\xFF"));
}

TEST(Text, AppendUtf8RoundTripsAtEveryLengthBoundary)
{
    for (const char32_t cp : {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xFFFF', U'\U00010000', U'\U0010FFFF'}) {
        std::string text;
        append_utf8(text, cp);
        char32_t back = 0;
        ASSERT_EQ(utf8_sequence(text, 0, &back), text.size());
        EXPECT_EQ(back, cp);
    }
}

} // namespace
} // namespace vandrel::office
