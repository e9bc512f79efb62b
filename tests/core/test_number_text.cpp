// Numbers as the table reader writes them.

#include "batch/number_text.h"

#include <gtest/gtest.h>

namespace {

// The cases pin the switch points: 0.0001 stays positional while 0.00001 becomes 1e-05, and
// 9999999999999998 stays positional while 1e16 becomes 1e+16. Whole values keep a trailing .0, and
// -0.0 keeps its sign.
TEST(NumberText, ShortestRoundTripForm)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {3000, "3000.0"},
        {12.5, "12.5"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {1, "1.0"},
        {-3.25, "-3.25"},
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {1234567890.1234567, "1234567890.1234567"},
        {0.0001, "0.0001"},
        {0.000123, "0.000123"},
        {0.00001, "1e-05"},
        {-0.00001234, "-1.234e-05"},
        {1e15, "1000000000000000.0"},
        {9999999999999998, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {123456789012345680, "1.2345678901234568e+17"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    // Each expected text is streamed on failure, so the failing value is named.
    for (const auto& c : cases)
        EXPECT_EQ(vandrel::number_text(c.value), c.text) << c.text;
}

} // namespace
