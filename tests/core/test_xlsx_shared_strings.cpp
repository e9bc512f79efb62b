// The text of shared strings: the _xHHHH_ escapes.

#include "office/xlsx_shared_strings.h"

#include <gtest/gtest.h>

namespace {

TEST(XlsxSharedStrings, Escapes)
{
    // _x005F_ stands for an underscore, so _x005F_x000D_ keeps a literal _x000D_; a lone
    // surrogate, short or non-hex digits and a missing leading underscore stay as stored, and hex
    // may be lowercase.
    struct Case {
        const char* stored;
        const char* text;
    } cases[] = {
        {"a_x000D_b", "a\rb"},
        {"_x005F_x000D_", "_x000D_"},
        {"_x005F_", "_"},
        {"_x4E2D__x6587_", "中文"},
        {"_x00e9_", "é"},
        {"_xD83D__xDE00_", "😀"},
        {"_xD83D_", "_xD83D_"},
        {"_x00_", "_x00_"},
        {"_x00G0_", "_x00G0_"},
        {"x000D_", "x000D_"},
        {"__x0041_", "_A"},
        {"no escapes", "no escapes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vandrel::office::decode_escapes(c.stored), c.text) << c.stored;
}

} // namespace
