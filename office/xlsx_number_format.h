#pragma once
// Number format codes: how Excel shows a number under the format code of its cell's style.

#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

// The code of a built-in number format id that a workbook uses without declaring it, as Excel
// in Simplified Chinese (zh-CN) has it: ¥ for the currency ids 5-8 and 41-44. An id without a
// number code of its own is General; so are the date and time ids, whose cells are dates.
std::string_view builtin_format_code(int id);

// value as Excel's General shows it in a cell of standard width: at most 11 characters beside
// the minus sign, so 3000 gives "3000", 0.1+0.2 "0.3" and 123456789012 "1.23457E+11". Like
// Excel, it takes 15 significant digits of value. value must be finite.
std::string general_number_text(double value);

// A format code read once, to be applied to every number of its cells.
class NumberFormat {
public:
    // General.
    NumberFormat();
    // Reads code leniently: what Excel would refuse is read as literal text, never refused. A
    // code longer than Excel takes (255 characters) is General.
    explicit NumberFormat(std::string_view code);
    // Copies and moves, made where a Section is complete.
    NumberFormat(const NumberFormat&);
    NumberFormat(NumberFormat&&) noexcept;
    NumberFormat& operator=(const NumberFormat&);
    NumberFormat& operator=(NumberFormat&&) noexcept;
    ~NumberFormat();

    // value as Excel shows it in a cell wide enough for it. value must be finite.
    std::string format(double value) const;

    // One ;-separated section of the code that numbers are shown in.
    struct Section;

private:
    // At most three: positive, negative, zero; the text section is not kept.
    std::vector<Section> sections_;
    // Whether the first or the second section carries a condition such as [<100].
    bool conditional_ = false;
};

} // namespace vandrel::office
