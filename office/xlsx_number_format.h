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

// The numerals a format code asks for with [DBNum1], [DBNum2] or [DBNum3] (Excel's
// Chinese numerals), or the digits 0-9.
enum class Numerals : unsigned char { digits, dbnum1, dbnum2, dbnum3 };

// The numerals of a bracketed part of a format code (what stands between [ and ]): [DBNum2]
// gives dbnum2, anything else digits.
Numerals numerals_tag(std::string_view inside);
// What a bracketed [$…] part writes: the currency symbol before its locale ("¥" of [$¥-804],
// "USD" of [$USD]); nothing for a pure locale tag such as [$-804] or [$-zh-CN].
std::string_view currency_tag(std::string_view inside);
// Whether a bracketed [$…] part names a Chinese locale: [$-804], [$-404], [$-zh-CN] and the like.
bool chinese_locale_tag(std::string_view inside);

// A whole number given in decimal digits, as Excel writes it in numerals: 12345 is
// 一万二千三百四十五, 壹万贰仟叁佰肆拾伍 or １万２千３百４十５; 10005 is 一万〇五 (壹万零伍);
// 12 is 十二 (壹拾贰); past 亿 the units repeat (一万亿). Leading zeros are dropped; no digits
// at all give nothing. Under digits, the digits unchanged.
std::string chinese_number(std::string_view digits, Numerals numerals);
// text with each digit 0-9 written as one numeral, as Excel writes years and decimals: 2021 is
// 二〇二一 (贰零贰壹, ２０２１).
std::string chinese_digits(std::string_view text, Numerals numerals);

// The ;-separated sections of a code, at most four, quoted text and escapes kept whole.
std::vector<std::string_view> code_sections(std::string_view code);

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

    // value as Excel in Simplified Chinese shows it in a cell wide enough for it. value must be
    // finite.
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
