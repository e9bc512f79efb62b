/*
 * Assembles the user instructions once from fixed lines, the shared rule wording in rules_text.h
 * and the option table, and shows them in the info pane. instructions_text builds the text on its
 * first call and keeps it in a function-local static, which the language initialises exactly once
 * even when several threads call at the same time. Later calls return a view of that one string,
 * and open_shuoming passes it to show_info.
 */
#include "samples/instructions.h"

#include "batch/options.h"
#include "batch/show_info.h"
#include "samples/rules_text.h"

#include <string>

namespace vandrel {

namespace {

std::string build_instructions()
{
    std::string t;
    t += "\n";
    t += "本程序的功能：在Word中批量替换Excel中定义的任意字段。\n";
    t += "使用前需要准备两样东西：\n";
    t += "1、建立Excel替换信息表，字段想要多少就建多少；\n";
    t += "2、建立Word模板，模板中写好需要被替换的字段。\n";
    t += "\n";
    t += "运行模拟：\n";
    t += "比如有一份工资单Word模板，其中有三处需要填写：姓名、表格中的金额、落款日期，"
         "在模板的这三处分别写上“哦名称哦”“哦金额哦”“哦落款日期哦”这样的字段；\n";
    t += "Excel替换信息表的第一行写上 哦名称哦、哦金额哦、哦落款日期哦，下面每一行写上对应的值，"
         "比如 李四、300、5月1日 和 王五、400、5月1日（日期的处理见注意第7条）；\n";
    t += "运行后每一行生成一个新文件，文件名是模板名后面加上该行的名称，比如 Word模板-李四、Word模板-王五。\n";
    t += "\n";
    t += "注意：\n";
    t += "1、字段前后的标识符推荐使用中文字符，比如 哦、啊、擦、额、哈 等，写成 哦XX哦 的样子（原因见第8条），"
         "也可以全部使用西文，比如拼音“##mingcheng##”“##riqi##”；标识符不是必须的，但加上后模板更便于排版；\n";
    t += "2、Excel表格的第一列是每个新文件名的后缀，用序号 1、2、3 等时，生成的文件名为 模板-1、模板-2 这样；\n";
    t += "3、为保证替换准确，只处理一层表格，表格中再嵌套的表格可能无法准确替换；\n";
    t += "4、模板中可以设置格式、颜色和字体，替换不会改变它们；表格中含有字段的单元格替换后合为一段，"
         "用这个单元格第一段和第一处文字的格式；\n";
    t += "5、Excel表格中有而Word模板中没有的字段，不做任何处理；\n";
    t += "6、两个示例文件只是举例，可以自己制作任何符合要求的模板。\n";
    // The A1 and sheet-name rule is printed three times, once after each mark from (*1*) to (*3*),
    // with one line each.
    for (const char* mark : {"(*1*)", "(*2*)", "(*3*)"})
        t += std::string(mark) + " " + std::string(rules::a1_and_sheet) + "\n";
    t += "7、日期和时间需要特殊处理：必须先在Excel中把这些单元格（整列或单个单元格）明确设置为日期/时间格式，"
         "再在本程序中从常用格式列表里选择想要输出的格式；"
         "列表中没有的格式，或者同时需要多种日期格式时，请先在Excel中用TEXT()公式转换好，再以文本形式粘贴过来；\n";
    t += "   特别注意！！！“哦名称哦”这一列会成为文件名的一部分，不能含有文件名不允许的字符，比如冒号、斜杠，"
         "所以这一列不能使用 HH:MM:SS 这样的时间格式！\n";
    t += "8、字段无法识别的情况：\n";
    t += "（1）" + std::string(rules::same_kind) + "；\n";
    t += "（2）" + std::string(rules::mixed_markers) + "\n";
    t += "\n";
    // The three lines of rules::ultimate are joined with no separator here, into one paragraph,
    // while the sample template's text puts each on its own line.
    t += std::string(rules::ultimate[0]) + std::string(rules::ultimate[1]) + std::string(rules::ultimate[2]) + "\n";
    t += "\n";
    t += "9、菜单“选项”中的选项默认都是关闭的，打开后程序会记住，下次启动时在信息栏中列出"
         "（vandrel-batch 用括号中的参数）：\n";
    // One line for each entry of option_entries, in table order, giving the title, the
    // command-line flag and the entry's own instructions. A new option therefore appears here with
    // no change to this file.
    for (const OptionEntry& entry : option_entries)
        t += "   " + std::string(entry.title) + "（" + std::string(entry.flag) + "）：" + std::string(entry.instructions) + "\n";
    return t;
}

} // namespace

std::string_view instructions_text()
{
    // Built on the first call only. The returned view stays valid for the rest of the program
    // because the string is static.
    static const std::string text = build_instructions();
    return text;
}

void open_shuoming(Log& log)
{
    show_info(log, instructions_text());
}

} // namespace vandrel
