// "只生成部分行": the list as the user writes it, and what it chooses of a sheet.

#include "batch/row_selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vandrel::RowSelection;
using vandrel::RowSelectionError;

// Data indexes count from sheet row 2, because row 1 holds the field names. For example,
// "2-3,5,6-6" over 5 data rows picks sheet rows 2, 3, 5 and 6, which are indexes 0, 1, 3 and 4. A
// range with an open end, such as "5-", runs to sheet row 6, the last of 5 data rows.
TEST(RowSelection, ChoosesSheetRowsInOrderOnce)
{
    const struct {
        const char* list;
        std::size_t data_rows;
        std::vector<std::size_t> chosen;
    } cases[] = {
        {"2", 5, {0}},
        {"2-4", 5, {0, 1, 2}},
        {"2-3,5,6-6", 5, {0, 1, 3, 4}},
        // Written out of order, overlapping, repeated: sheet order, each row once.
        {"6,2-4,3-5,4", 5, {0, 1, 2, 3, 4}},
        {" 3 , 5 ", 5, {1, 3}},
        // As typed with a Chinese input method.
        {"2，4、6", 5, {0, 2, 4}},
        // To the sheet's end.
        {"5-", 5, {3, 4}},
        {"3-,2", 5, {0, 1, 2, 3, 4}},
        {"6-", 5, {4}},
        // The sheet's last row.
        {"6", 5, {4}},
    };
    for (const auto& c : cases) {
        const RowSelection selection = RowSelection::parse(c.list);
        EXPECT_FALSE(selection.all()) << c.list;
        EXPECT_EQ(selection.data_rows(c.data_rows), c.chosen) << c.list;
        // text() returns the list exactly as written, with its spaces and full-width separators
        // kept, not rebuilt from the chosen rows.
        EXPECT_EQ(selection.text(), c.list);
    }
    // Only a default-built selection reports all() and takes every data row; a parsed list never
    // does, even when it covers them all.
    EXPECT_EQ(RowSelection().data_rows(3), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(RowSelection().all());
}

// parse refuses bad input by throwing RowSelectionError. The message quotes only the faulty item
// when it is not a row number, and "" for an empty item between two commas. It quotes the whole
// item when row 0 or 1 is named or a range runs backwards. Full-width digits, signs, decimals and
// numbers too large to hold count as not a row number.
TEST(RowSelection, SaysWhatIsWrongWithASpec)
{
    const struct {
        const char* list;
        const char* message;
    } cases[] = {
        {"", "没有给出要生成的行（例如 2-50,75,80-90）"},
        {"  ", "没有给出要生成的行（例如 2-50,75,80-90）"},
        {"1", "“1”：第 1 行是各列的字段名，数据从第 2 行开始"},
        {"1-5", "“1-5”：第 1 行是各列的字段名，数据从第 2 行开始"},
        {"0", "“0”：行号从 1 开始，数据从第 2 行开始"},
        {"50-2", "“50-2”：范围的起始行大于结束行，请写成 2-50"},
        {"2-5,x", "“x”不是行号或行号范围（例如 2-50,75,80-90）"},
        {"2,,5", "“”不是行号或行号范围（例如 2-50,75,80-90）"},
        {"2-5-7", "“2-5-7”不是行号或行号范围（例如 2-50,75,80-90）"},
        {"-5", "“-5”不是行号或行号范围（例如 2-50,75,80-90）"},
        {"+3", "“+3”不是行号或行号范围（例如 2-50,75,80-90）"},
        {"2.5", "“2.5”不是行号或行号范围（例如 2-50,75,80-90）"},
        {"２", "“２”不是行号或行号范围（例如 2-50,75,80-90）"},
        {"99999999999999999999999", "“99999999999999999999999”不是行号或行号范围（例如 2-50,75,80-90）"},
    };
    for (const auto& c : cases) {
        try {
            RowSelection::parse(c.list);
            ADD_FAILURE() << "accepted: " << c.list;
        } catch (const RowSelectionError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.list;
        }
    }
}

// The sheet's size is not known when the list is parsed, so a row past the end is only found by
// data_rows. The message gives the last sheet row (data rows + 1), the first row named that is
// missing, and the whole list. In "9,3", row 9 is named even though row 3 fits, and with 0 data
// rows the sheet ends at row 1.
TEST(RowSelection, ARowPastTheSheetsEndIsNamed)
{
    const struct {
        const char* list;
        std::size_t data_rows;
        const char* message;
    } cases[] = {
        {"2-7", 5, "工作表“替换信息”只到第 6 行，没有第 7 行（要生成的行：2-7）"},
        {"9,3", 5, "工作表“替换信息”只到第 6 行，没有第 9 行（要生成的行：9,3）"},
        {"7-", 5, "工作表“替换信息”只到第 6 行，没有第 7 行（要生成的行：7-）"},
        {"2", 0, "工作表“替换信息”只到第 1 行，没有第 2 行（要生成的行：2）"},
    };
    for (const auto& c : cases) {
        const RowSelection selection = RowSelection::parse(c.list);
        try {
            selection.data_rows(c.data_rows);
            ADD_FAILURE() << "accepted: " << c.list;
        } catch (const RowSelectionError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.list;
        }
    }
}

} // namespace
