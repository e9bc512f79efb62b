// Document names as the file system compares them: on Windows two values that differ only in
// letter case (ASCII or full-width) name one file, so the later row is numbered and the hint
// names both spellings; on Linux they stay two names. Also built for Windows and run under Wine.
#include "batch/output_name.h"
#include "office/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

#ifdef _WIN32
constexpr bool folds_case = true;
#else
constexpr bool folds_case = false;
#endif

} // namespace

TEST(OutputName, LetterCaseAsTheFileSystemComparesNames)
{
    const struct {
        std::vector<std::string_view> values;
        // The names on a file system that folds letter case, and on one that does not.
        std::vector<std::string> folded;
        std::vector<std::string> exact;
    } cases[] = {
        {{"Zhang", "zhang"}, {"Zhang", "zhang(2)"}, {"Zhang", "zhang"}},
        {{"ＡＢＣ", "ａｂｃ", "ＡＢＣ"}, {"ＡＢＣ", "ａｂｃ(2)", "ＡＢＣ(3)"}, {"ＡＢＣ", "ａｂｃ", "ＡＢＣ(2)"}},
        // A number is never one another row's value has in another case.
        {{"a", "A", "A(2)"}, {"a", "A(3)", "A(2)"}, {"a", "A", "A(2)"}},
        {{"Ä", "ä", "Straße", "STRASSE"}, {"Ä", "ä(2)", "Straße", "STRASSE"}, {"Ä", "ä", "Straße", "STRASSE"}},
        // Chinese has no case; a device name is no file name here, the stem comes first.
        {{"张三", "CON", "con", "nul"}, {"张三", "CON", "con(2)", "nul"}, {"张三", "CON", "con", "nul"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vandrel::numbered_names(c.values), folds_case ? c.folded : c.exact) << c.values.front();

    // The reserved name is compared the same way.
    EXPECT_EQ(vandrel::numbered_names({"all", "ALL"}, {"All"}),
              (folds_case ? std::vector<std::string>{"all(2)", "ALL(3)"} : std::vector<std::string>{"all", "ALL"}));
}

TEST(OutputName, TheHintNamesEverySpellingOfAFoldedRepeat)
{
    const vandrel::OutputNaming naming = vandrel::output_naming("C:/报告/模板.docx");
    const std::vector<std::string_view> values{"Zhang", "李四", "zhang", "李四", "ZHANG"};
    const std::vector<std::string> names = vandrel::numbered_names(values);
    const std::string hint = vandrel::repeated_names_hint(naming, values, names);
    const std::string intro = "提示：“哦名称哦”列中有相同的值，为了不互相覆盖，后面的行在文件名后加上了编号：";
    if (folds_case)
        EXPECT_EQ(hint, intro + "“Zhang”、“zhang”、“ZHANG”（文件名不区分大小写，第 2、4、6 行）→ "
                                "模板-Zhang.docx、模板-zhang(2).docx、模板-ZHANG(3).docx；"
                                "“李四”（第 3、5 行）→ 模板-李四.docx、模板-李四(2).docx");
    else
        EXPECT_EQ(hint, intro + "“李四”（第 3、5 行）→ 模板-李四.docx、模板-李四(2).docx");
}

TEST(OutputName, NamesTheFileSystemTakes)
{
    const vandrel::OutputNaming naming = vandrel::output_naming("C:/报告/t.docx");
    for (const std::string_view value : {"CON", "nul", "COM1", "lpt9", "aux"})
        EXPECT_EQ(vandrel::file_name_problem(naming, value), "") << value;
    // 255 UTF-16 units on Windows, 255 bytes elsewhere: "长" is one unit and three bytes. "t-" and
    // ".docx" add 7; the limit is the name's own, wherever the folder lies.
    const auto repeated = [](std::string_view piece, int times) {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += piece;
        return s;
    };
    const std::string windows_refusal = "生成的文件名过长（超过 Windows 文件名的 255 个字符），请缩短这一列的值";
    const std::string bytes_refusal = "生成的文件名过长（超过 255 个字节），请缩短这一列的值";
    const struct {
        std::string value;
        std::string on_windows;
        std::string elsewhere;
    } lengths[] = {
        {repeated("a", 248), "", ""},
        {repeated("a", 249), windows_refusal, bytes_refusal},
        {repeated("长", 100), "", bytes_refusal},
        {repeated("长", 248), "", bytes_refusal},
        {repeated("长", 249), windows_refusal, bytes_refusal},
    };
    for (const auto& c : lengths)
        EXPECT_EQ(vandrel::file_name_problem(naming, c.value), folds_case ? c.on_windows : c.elsewhere)
            << c.value.size() << " bytes";
}

TEST(OutputName, FoldingKeepsWhatHasNoCase)
{
    EXPECT_EQ(vandrel::office::name_as_file_system_compares(""), "");
    EXPECT_EQ(vandrel::office::name_as_file_system_compares("张三(2)-１"), "张三(2)-１");
    EXPECT_EQ(vandrel::office::name_as_file_system_compares("zhang ａｂｃ"), folds_case ? "ZHANG ＡＢＣ" : "zhang ａｂｃ");
}
