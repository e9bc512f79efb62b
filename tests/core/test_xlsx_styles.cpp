// Which number formats are dates.

#include "office/xlsx_styles.h"

#include <gtest/gtest.h>

namespace {

TEST(XlsxStyles, DateFormatCodes)
{
    struct Case {
        const char* code;
        bool date;
    } cases[] = {
        {"yyyy\\-mm\\-dd", true},
        {"yyyy/m/d", true},
        {"yyyy\"年\"m\"月\"d\"日\"", true},
        {"[$-409]mmmm d, yyyy", true},
        {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", true},
        {"hh:mm:ss AM/PM", true},
        {"h:mm a/p", true},
        {"[h]:mm", true},
        {"[hh]:mm:ss", true},
        {"[ss]", true},
        {"mm:ss.0", true},
        {"yyyy-mm-dd;@", true},
        {"\"上午/下午 \"hh\"時\"mm\"分\"ss\"秒 \"", true},
        {"General", false},
        {"0.00\"d\"", false},
        {"[Red]0.00", false},
        {"#,##0", false},
        {"0.00E+00", false},
        {"0.00%", false},
        {"\"TRUE\";\"TRUE\";\"FALSE\"", false},
        {"0\\d", false},
        {"#,##0_);[Red](#,##0)", false},
        {"0* \"h\"", false},
        {"[>=100]0;[Blue]0.0", false},
        {"[DBNum1][$-804]General", false},
        {"@", false},
        {"", false},
        {"\"unclosed d", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vandrel::office::is_date_format_code(c.code), c.date) << c.code;

    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 31, 36, 45, 46, 47, 50, 58})
        EXPECT_TRUE(vandrel::office::is_builtin_date_format(id)) << id;
    for (int id : {0, 1, 2, 9, 10, 11, 12, 13, 23, 26, 37, 44, 48, 49, 59, 164})
        EXPECT_FALSE(vandrel::office::is_builtin_date_format(id)) << id;
}

} // namespace
