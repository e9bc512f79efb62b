// Which number formats are dates, and the format code of each cell style.

#include "office/xlsx_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(XlsxStyles, DateFormatCodes)
{
    // A code counts as a date when a date or time letter is left outside quotes, backslash escapes
    // and brackets: "d", \d, [Red], [$-409] and [>=100] do not count, while elapsed-time brackets
    // such as [h], [hh] and [ss] do; an unclosed quote, General, @ and an empty code are not
    // dates.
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

    // Each id in the first list is expected to be a built-in date or time format, and each in the
    // second, 164 included, is expected not to be.
    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 31, 36, 45, 46, 47, 50, 58})
        EXPECT_TRUE(vandrel::office::is_builtin_date_format(id)) << id;
    for (int id : {0, 1, 2, 9, 10, 11, 12, 13, 23, 26, 37, 44, 48, 49, 59, 164})
        EXPECT_FALSE(vandrel::office::is_builtin_date_format(id)) << id;
}

TEST(XlsxStyles, FormatCodesOncePerCode)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts>"
        "<numFmt numFmtId=\"164\" formatCode=\"General\"/><numFmt numFmtId=\"165\" formatCode=\"0.00&quot;元&quot;\"/>"
        "<numFmt numFmtId=\"2\" formatCode=\"0.000\"/><numFmt numFmtId=\"166\" formatCode=\"\"/></numFmts><cellXfs>"
        "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"3\"/><xf numFmtId=\"165\"/><xf numFmtId=\"3\"/>"
        "<xf numFmtId=\"2\"/><xf numFmtId=\"14\"/><xf numFmtId=\"7\"/><xf numFmtId=\"200\"/><xf numFmtId=\"166\"/>"
        "<xf/></cellXfs></styleSheet>"));
    const vandrel::office::Styles styles(doc.document_element());
    // A declared code wins over its id's built-in one (2 is 0.00 unless declared); dates, ids
    // without a code of their own and an empty code are General.
    EXPECT_EQ(styles.format_codes(), (std::vector<std::string>{"General", "#,##0", "0.00\"元\"", "0.000",
                                                               "\"¥\"#,##0.00;\"¥\"\\-#,##0.00"}));
    // Styles 0, 1 (164 declared as General), 6 (date 14), 8 (undeclared 200), 9 (empty code) and
    // 10 (no id) map to General; both styles with id 3 share index 1, #,##0; 165 is 2, the
    // declared 2 is 3 as 0.000, and built-in 7 is 4.
    const std::size_t expected[] = {0, 0, 1, 2, 1, 3, 0, 4, 0, 0, 0};
    for (std::size_t style = 0; style < std::size(expected); ++style)
        EXPECT_EQ(styles.format_of(style), expected[style]) << style;
    EXPECT_TRUE(styles.is_date(6));
    EXPECT_EQ(styles.format_of(11), 0u);

    // A Styles built without a stylesheet knows only General, so every style maps to index 0.
    const vandrel::office::Styles none;
    EXPECT_EQ(none.format_codes(), std::vector<std::string>{"General"});
    EXPECT_EQ(none.format_of(3), 0u);
}

} // namespace
