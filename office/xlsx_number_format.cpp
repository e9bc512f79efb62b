#include "office/xlsx_number_format.h"

#include "office/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace vandrel::office {

namespace {

// Excel takes no longer code; a longer one would make every cell's text as long.
constexpr std::size_t max_code_size = 255;

// The first 15 significant digits of a magnitude, as many as Excel keeps: the number is
// 0.d1d2d3... times ten to the power point. No digits: zero.
struct Digits {
    char digit[15];
    int count = 0;
    int point = 0;
};

Digits digits_of(double value)
{
    Digits d;
    value = std::fabs(value);
    if (value == 0)
        return d;
    char text[40];
    const char* const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14).ptr;
    const char* at = text;
    for (; at < end && *at != 'e'; ++at)
        if (*at != '.' && d.count < 15)
            d.digit[d.count++] = *at;
    if (at == end)
        return Digits();
    ++at;
    int exponent = 0;
    std::from_chars(*at == '+' ? at + 1 : at, end, exponent);
    d.point = exponent + 1;
    while (d.count > 0 && d.digit[d.count - 1] == '0')
        --d.count;
    return d;
}

// d rounded half away from zero to at most n significant digits.
Digits rounded(Digits d, int n)
{
    if (d.count <= n)
        return d;
    const bool up = d.digit[n] >= '5';
    d.count = n;
    if (up) {
        int i = n - 1;
        while (i >= 0 && d.digit[i] == '9')
            --i;
        if (i < 0) {
            d.digit[0] = '1';
            d.count = 1;
            ++d.point;
            return d;
        }
        ++d.digit[i];
        d.count = i + 1;
    }
    while (d.count > 0 && d.digit[d.count - 1] == '0')
        --d.count;
    return d;
}

// A magnitude rounded half away from zero to a number of decimals: the digits before the point
// without leading zeros (none for zero) and exactly that many digits after it.
struct Fixed {
    std::string whole;
    std::string fraction;
};

Fixed fixed(const Digits& d, int decimals)
{
    const int whole_size = std::max(d.point, 0);
    std::string all(static_cast<std::size_t>(whole_size + decimals), '0');
    // Digit j stands at place shift + j of all; the first one past its end decides the rounding.
    const int shift = whole_size - d.point;
    const int size = static_cast<int>(all.size());
    for (int j = 0; j < d.count && shift + j < size; ++j)
        all[static_cast<std::size_t>(shift + j)] = d.digit[j];
    const int next = size - shift;
    bool carry = next >= 0 && next < d.count && d.digit[next] >= '5';
    for (std::size_t i = all.size(); carry && i-- > 0;) {
        if (all[i] == '9') {
            all[i] = '0';
        } else {
            ++all[i];
            carry = false;
        }
    }
    Fixed out;
    out.fraction = all.substr(static_cast<std::size_t>(whole_size));
    all.resize(static_cast<std::size_t>(whole_size));
    if (carry)
        all.insert(all.begin(), '1');
    const auto first = all.find_first_not_of('0');
    out.whole = first == std::string::npos ? std::string() : all.substr(first);
    return out;
}

void append_exponent(std::string& out, int exponent, std::size_t min_digits)
{
    char text[12];
    const auto magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    const char* const end = std::to_chars(text, text + sizeof text, magnitude).ptr;
    const auto size = static_cast<std::size_t>(end - text);
    if (size < min_digits)
        out.append(min_digits - size, '0');
    out.append(text, size);
}

void append_general(std::string& out, const Digits& d)
{
    if (d.count == 0) {
        out += '0';
        return;
    }
    const int exponent = d.point - 1;
    // Positional while it fits in 11 characters, the point among them, and shows no fewer
    // significant digits than the scientific form would: 0.0000001 stays, 1.5E-09 does not.
    if (exponent < 11 && (exponent >= 0 || rounded(d, 6).count <= 10 + exponent)) {
        Fixed f = fixed(d, exponent >= 0 ? std::max(9 - exponent, 0) : 9);
        if (f.whole.size() <= 11) {
            while (!f.fraction.empty() && f.fraction.back() == '0')
                f.fraction.pop_back();
            out += f.whole.empty() ? "0" : f.whole;
            if (!f.fraction.empty())
                out.append(1, '.').append(f.fraction);
            return;
        }
    }
    // d.ddddd, "E", the sign and two exponent digits make 11; a third digit takes a decimal.
    const int decimals = exponent <= -100 || exponent >= 100 ? 4 : 5;
    const Digits m = rounded(d, decimals + 1);
    out += m.digit[0];
    if (m.count > 1)
        out.append(1, '.').append(m.digit + 1, static_cast<std::size_t>(m.count - 1));
    out += m.point - 1 < 0 ? "E-" : "E+";
    append_exponent(out, m.point - 1, 2);
}

// Copies the UTF-8 character at code[at] to out (when out is given) and returns the place
// after it.
std::size_t take_character(std::string_view code, std::size_t at, std::string* out)
{
    std::size_t end = at + 1;
    while (end < code.size() && (static_cast<unsigned char>(code[end]) & 0xC0) == 0x80)
        ++end;
    if (out)
        out->append(code.substr(at, end - at));
    return end;
}

// The numerals of each style, zero first, and its units of ten, a hundred and a thousand.
struct NumeralSet {
    std::string_view digit[10];
    std::string_view unit[3];
};

const NumeralSet& numeral_set(Numerals numerals)
{
    static const NumeralSet sets[] = {
        {{"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"}, {"十", "百", "千"}},
        {{"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"}, {"拾", "佰", "仟"}},
        {{"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"}, {"十", "百", "千"}},
    };
    return sets[numerals == Numerals::dbnum2 ? 1 : numerals == Numerals::dbnum3 ? 2 : 0];
}

// digits (no leading zero, at most four) with their units; a zero before a later digit is
// written once.
void append_thousands(std::string& out, std::string_view digits, const NumeralSet& set)
{
    bool zero = false;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int d = digits[i] - '0';
        if (d == 0) {
            zero = true;
            continue;
        }
        if (zero)
            out += set.digit[0];
        zero = false;
        out += set.digit[d];
        const std::size_t place = digits.size() - 1 - i;
        if (place > 0)
            out += set.unit[place - 1];
    }
}

// digits without leading zeros and not zero: below 亿 in groups of four under 万, above it the
// part above 亿 in the same way, so 10^12 is 一万亿.
void append_number(std::string& out, std::string_view digits, const NumeralSet& set)
{
    const std::size_t size = digits.size();
    const std::size_t split = size > 8 ? 8 : size > 4 ? 4 : 0;
    if (split == 0) {
        append_thousands(out, digits, set);
        return;
    }
    std::string_view low = digits.substr(size - split);
    append_number(out, digits.substr(0, size - split), set);
    out += split == 8 ? "亿" : "万";
    const std::size_t first = low.find_first_not_of('0');
    if (first == std::string_view::npos)
        return;
    if (first > 0)
        out += set.digit[0];
    low.remove_prefix(first);
    if (split == 8)
        append_number(out, low, set);
    else
        append_thousands(out, low, set);
}

// The place of the next c in code outside quoted text and escapes, or npos.
std::size_t find_unquoted(std::string_view code, char c, std::size_t from = 0)
{
    for (std::size_t i = from; i < code.size(); ++i) {
        if (code[i] == c)
            return i;
        if (code[i] == '"') {
            i = code.find('"', i + 1);
            if (i == std::string_view::npos)
                return i;
        } else if (code[i] == '\\' || code[i] == '_' || code[i] == '*') {
            ++i;
        }
    }
    return std::string_view::npos;
}

enum class Part : unsigned char { whole, decimals, exponent, numerator, denominator };

enum class Op : unsigned char { none, less, less_equal, greater, greater_equal, equal, not_equal };

// A piece of a section as it was read, before its digits are sorted into parts.
struct Token {
    enum Kind : unsigned char { literal, placeholder, point, comma, percent, exponent, slash, general, digit } kind;
    std::string text;
};

// A piece of a section as it is written out.
struct Item {
    enum Kind : unsigned char { literal, digit, point, exponent, slash, denominator, general } kind;
    Part part = Part::whole;
    // A digit's place among the placeholders of its part, from the left.
    std::size_t index = 0;
    std::string text;
};

} // namespace

struct NumberFormat::Section {
    std::vector<Item> items;
    Op op = Op::none;
    double limit = 0;
    // The placeholder characters of each part, left to right.
    std::string whole, decimals, exponent, numerator, denominator;
    // A fraction's denominator as written, as in ?/8; 0 when it is found.
    double fixed_denominator = 0;
    // The power of ten the number is shown at: 2 for each %, -3 for each scaling comma.
    int scale = 0;
    bool grouping = false;
    bool scientific = false;
    bool fraction = false;
    // [DBNum1] and the like: the number's digits are written in Chinese numerals.
    Numerals numerals = Numerals::digits;

    bool holds(double value) const
    {
        switch (op) {
        case Op::none: return true;
        case Op::less: return value < limit;
        case Op::less_equal: return value <= limit;
        case Op::greater: return value > limit;
        case Op::greater_equal: return value >= limit;
        case Op::equal: return value == limit;
        case Op::not_equal: return value != limit;
        }
        return true;
    }
    // A first section for negative numbers alone writes their sign itself, as [<0]"负"0 does.
    bool for_negatives() const { return limit == 0 && (op == Op::less || op == Op::less_equal); }

    void write(double magnitude, std::string& out) const;

private:
    // Where a piece of the number stands in the text written: a whole number (the whole digits,
    // an exponent), digits one by one (the decimals), or General's text.
    struct Span {
        enum Kind : unsigned char { number, digits, general } kind;
        std::size_t begin, end;
    };
    void write_digits(double magnitude, std::string& out, std::vector<Span>* spans) const;
    void write_whole(std::string& out, const std::string& digits, const std::string& placeholders, std::size_t index,
                     bool group) const;
    void write_fraction(double magnitude, std::string& out) const;
};

namespace {

// Reads one section of a code (without its ;) into tokens; the bracketed condition goes to
// section.
std::vector<Token> tokens_of(std::string_view code, NumberFormat::Section& section)
{
    std::vector<Token> tokens;
    const auto literal = [&](std::string_view text) {
        if (!tokens.empty() && tokens.back().kind == Token::literal)
            tokens.back().text += text;
        else
            tokens.push_back({Token::literal, std::string(text)});
    };
    std::string scratch;
    for (std::size_t i = 0; i < code.size();) {
        const char c = code[i];
        switch (c) {
        case '"': {
            const std::size_t close = code.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? code.size() : close;
            literal(code.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        case '\\':
        case '_':
        case '*':
            if (i + 1 >= code.size()) {
                ++i;
                continue;
            }
            // An escaped character is itself; the width of a character is a space; a fill
            // character has no width to fill outside a cell.
            scratch.clear();
            i = take_character(code, i + 1, &scratch);
            if (c == '\\')
                literal(scratch);
            else if (c == '_')
                literal(" ");
            continue;
        case '[': {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) {
                literal("[");
                ++i;
                continue;
            }
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            i = close + 1;
            if (const Numerals numerals = numerals_tag(inside); numerals != Numerals::digits) {
                section.numerals = numerals;
            } else if (!inside.empty() && inside[0] == '$') {
                literal(currency_tag(inside));
            } else if (!inside.empty() && (inside[0] == '<' || inside[0] == '>' || inside[0] == '=')) {
                std::size_t at = 1;
                Op op = inside[0] == '<' ? Op::less : inside[0] == '>' ? Op::greater : Op::equal;
                if (at < inside.size() && inside[at] == '=' && op != Op::equal) {
                    op = op == Op::less ? Op::less_equal : Op::greater_equal;
                    ++at;
                } else if (at < inside.size() && inside[at] == '>' && op == Op::less) {
                    op = Op::not_equal;
                    ++at;
                }
                while (at < inside.size() && inside[at] == ' ')
                    ++at;
                double limit = 0;
                const auto result = std::from_chars(inside.data() + at, inside.data() + inside.size(), limit);
                if (result.ec == std::errc() && std::isfinite(limit)) {
                    section.op = op;
                    section.limit = limit;
                }
            }
            // Colours and the like change nothing in the text.
            continue;
        }
        case '0':
        case '#':
        case '?':
            tokens.push_back({Token::placeholder, std::string(1, c)});
            break;
        case '.':
            tokens.push_back({Token::point, "."});
            break;
        case ',':
            tokens.push_back({Token::comma, ","});
            break;
        case '%':
            tokens.push_back({Token::percent, "%"});
            break;
        case '/':
            tokens.push_back({Token::slash, "/"});
            break;
        case 'E':
        case 'e':
            if (i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
                tokens.push_back({Token::exponent, std::string(code.substr(i, 2))});
                i += 2;
                continue;
            }
            literal(code.substr(i, 1));
            break;
        case '@':
            tokens.push_back({Token::general, {}});
            break;
        default:
            if (c >= '1' && c <= '9') {
                tokens.push_back({Token::digit, std::string(1, c)});
                break;
            }
            if ((c == 'G' || c == 'g') && starts_with_nocase(code, i, "general")) {
                tokens.push_back({Token::general, {}});
                i += 7;
                continue;
            }
            scratch.clear();
            i = take_character(code, i, &scratch);
            literal(scratch);
            continue;
        }
        ++i;
    }
    return tokens;
}

void add_literal(std::vector<Item>& items, std::string_view text)
{
    if (!items.empty() && items.back().kind == Item::literal)
        items.back().text += text;
    else
        items.push_back({Item::literal, Part::whole, 0, std::string(text)});
}

// Sorts the tokens of a section into the parts of its number: the whole digits, the decimals,
// the exponent, or a fraction's whole digits, numerator and denominator.
void read_section(std::string_view code, NumberFormat::Section& section)
{
    std::vector<Token> tokens = tokens_of(code, section);
    const std::size_t n = tokens.size();
    const auto is = [&](std::size_t i, Token::Kind kind) { return i < n && tokens[i].kind == kind; };

    // A fraction: a slash right after a placeholder and right before one or a digit.
    std::size_t slash = n;
    std::size_t exponent = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (exponent == n && is(i, Token::exponent) && is(i + 1, Token::placeholder)) {
            bool digits_before = false;
            for (std::size_t j = 0; j < i; ++j)
                digits_before = digits_before || tokens[j].kind == Token::placeholder;
            if (digits_before)
                exponent = i;
        }
        if (slash == n && exponent == n && is(i, Token::slash) && i > 0 && is(i - 1, Token::placeholder) &&
            (is(i + 1, Token::placeholder) || is(i + 1, Token::digit)))
            slash = i;
    }
    std::size_t numerator_start = slash;
    if (slash < n) {
        section.fraction = true;
        while (numerator_start > 0 && tokens[numerator_start - 1].kind == Token::placeholder)
            --numerator_start;
    }
    section.scientific = exponent < n;

    Part part = Part::whole;
    bool point_seen = false;
    const auto placeholder_part = [&](std::size_t i) {
        if (!section.fraction || i < numerator_start)
            return part;
        return i < slash ? Part::numerator : Part::denominator;
    };
    for (std::size_t i = 0; i < n; ++i) {
        Token& token = tokens[i];
        switch (token.kind) {
        case Token::literal:
            add_literal(section.items, token.text);
            break;
        case Token::placeholder: {
            const Part p = placeholder_part(i);
            std::string& places = p == Part::whole        ? section.whole
                                  : p == Part::decimals   ? section.decimals
                                  : p == Part::exponent   ? section.exponent
                                  : p == Part::numerator  ? section.numerator
                                                          : section.denominator;
            section.items.push_back({Item::digit, p, places.size(), {}});
            places += token.text;
            break;
        }
        case Token::digit:
            if (section.fraction && i == slash + 1) {
                // ?/10: the zero is a digit of the denominator here, not a placeholder.
                std::string written;
                const auto denominator_digit = [&](const Token& t) {
                    return t.kind == Token::digit || (t.kind == Token::placeholder && t.text == "0");
                };
                for (; i < n && denominator_digit(tokens[i]); ++i)
                    if (written.size() < 9)
                        written += tokens[i].text;
                --i;
                std::from_chars(written.data(), written.data() + written.size(), section.fixed_denominator);
                section.items.push_back({Item::denominator, Part::denominator, 0, written});
            } else {
                add_literal(section.items, token.text);
            }
            break;
        case Token::point:
            if (!point_seen && !section.fraction && part == Part::whole) {
                point_seen = true;
                part = Part::decimals;
                section.items.push_back({Item::point, part, 0, "."});
            } else {
                add_literal(section.items, ".");
            }
            break;
        case Token::comma: {
            std::size_t last = i;
            while (last + 1 < n && tokens[last + 1].kind == Token::comma)
                ++last;
            const bool after_digit = i > 0 && tokens[i - 1].kind == Token::placeholder && part != Part::exponent;
            if (after_digit && part == Part::whole && !section.fraction && is(last + 1, Token::placeholder))
                section.grouping = true;
            else if (after_digit && !section.fraction)
                section.scale -= 3 * static_cast<int>(last - i + 1);
            else
                for (std::size_t k = i; k <= last; ++k)
                    add_literal(section.items, ",");
            i = last;
            break;
        }
        case Token::percent:
            section.scale += 2;
            add_literal(section.items, "%");
            break;
        case Token::exponent:
            if (i == exponent) {
                part = Part::exponent;
                section.items.push_back({Item::exponent, part, 0, token.text});
            } else {
                add_literal(section.items, token.text);
            }
            break;
        case Token::slash:
            if (i == slash)
                section.items.push_back({Item::slash, Part::denominator, 0, "/"});
            else
                add_literal(section.items, "/");
            break;
        case Token::general:
            section.items.push_back({Item::general, part, 0, {}});
            break;
        }
    }
}

// The closest fraction p/q to x (from 0 up to 1) with q at most max_denominator, from the
// continued fraction of x and its semiconvergents.
std::pair<double, double> closest_fraction(double x, double max_denominator)
{
    double p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = x;
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(rest);
        const double q2 = q0 + a * q1;
        if (q2 > max_denominator) {
            const double k = std::floor((max_denominator - q0) / q1);
            const double ps = p0 + k * p1, qs = q0 + k * q1;
            return std::fabs(ps / qs - x) < std::fabs(p1 / q1 - x) ? std::pair(ps, qs) : std::pair(p1, q1);
        }
        const double p2 = p0 + a * p1;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        const double left = rest - a;
        if (left < 1e-12 || std::fabs(p1 / q1 - x) < 1e-15)
            break;
        rest = 1 / left;
    }
    return {p1, q1};
}

std::string whole_text(double value)
{
    return fixed(digits_of(value), 0).whole;
}

} // namespace

void NumberFormat::Section::write_whole(std::string& out, const std::string& digits, const std::string& placeholders,
                                        std::size_t index, bool group) const
{
    // Right-aligned: the digits beyond the placeholders all go to the first one.
    const std::size_t count = placeholders.size();
    const std::size_t size = digits.size();
    const std::size_t from_right = count - 1 - index;
    const auto put = [&](char digit, std::size_t place) {
        out += digit;
        if (group && place > 0 && place % 3 == 0)
            out += ',';
    };
    if (index == 0)
        for (std::size_t i = 0; i + count < size; ++i)
            put(digits[i], size - 1 - i);
    if (from_right < size)
        put(digits[size - 1 - from_right], from_right);
    else if (placeholders[index] == '0')
        put('0', from_right);
    else if (placeholders[index] == '?')
        out += ' ';
}

void NumberFormat::Section::write_fraction(double magnitude, std::string& out) const
{
    const double value = magnitude * std::pow(10.0, scale);
    if (!std::isfinite(value)) {
        append_general(out, digits_of(magnitude));
        return;
    }
    const bool has_whole = !whole.empty();
    double integer = has_whole ? std::floor(value) : 0;
    const double part = value - integer;
    double above = 0, below = 1;
    if (fixed_denominator > 0) {
        below = fixed_denominator;
        above = std::floor(part * below + 0.5);
    } else {
        const double largest = std::pow(10.0, static_cast<double>(std::min<std::size_t>(denominator.size(), 9))) - 1;
        const auto [p, q] = closest_fraction(value >= 1e15 ? 0 : part - std::floor(part), largest);
        above = p + std::floor(part) * q;
        below = q;
    }
    if (!std::isfinite(above)) {
        append_general(out, digits_of(magnitude));
        return;
    }
    if (has_whole && above >= below) {
        integer += 1;
        above -= below;
    }
    // A fraction of nothing beside whole digits leaves its room blank.
    const bool blank = has_whole && above == 0;
    const std::string whole_digits = blank && integer == 0 ? std::string("0") : whole_text(integer);
    std::string numerator_digits = whole_text(above);
    if (numerator_digits.empty())
        numerator_digits.push_back('0');
    const std::string denominator_digits = whole_text(below);

    for (const Item& item : items) {
        switch (item.kind) {
        case Item::literal:
            out += item.text;
            break;
        case Item::digit:
            if (item.part == Part::whole) {
                write_whole(out, whole_digits, whole, item.index, grouping);
            } else if (blank) {
                const std::string& places = item.part == Part::numerator ? numerator : denominator;
                if (places[item.index] == '?')
                    out += ' ';
            } else if (item.part == Part::numerator) {
                write_whole(out, numerator_digits, numerator, item.index, false);
            } else if (item.index < denominator_digits.size()) {
                // Left-aligned; a denominator is never longer than its placeholders.
                out += denominator_digits[item.index];
            } else if (denominator[item.index] != '#') {
                out += denominator[item.index] == '0' ? '0' : ' ';
            }
            break;
        case Item::slash:
            if (!blank)
                out += '/';
            else if (numerator.find('?') != std::string::npos || denominator.find('?') != std::string::npos)
                out += ' ';
            break;
        case Item::denominator:
            if (!blank)
                out += item.text;
            break;
        case Item::general:
            append_general(out, digits_of(magnitude));
            break;
        default:
            out += item.text;
            break;
        }
    }
}

void NumberFormat::Section::write(double magnitude, std::string& out) const
{
    // Fractions and scientific numbers keep their digits, as in Calc.
    if (fraction) {
        write_fraction(magnitude, out);
        return;
    }
    if (numerals == Numerals::digits || scientific) {
        write_digits(magnitude, out, nullptr);
        return;
    }
    std::string plain;
    std::vector<Span> spans;
    write_digits(magnitude, plain, &spans);
    // Grouping commas and the room of ? have no place among numerals with units.
    const auto number = [&](std::string_view text) {
        std::string digits;
        for (const char c : text)
            if (c >= '0' && c <= '9')
                digits += c;
        out += chinese_number(digits, numerals);
    };
    std::size_t at = 0;
    for (const Span& span : spans) {
        out.append(plain, at, span.begin - at);
        const std::string_view text = std::string_view(plain).substr(span.begin, span.end - span.begin);
        if (span.kind == Span::number) {
            number(text);
        } else if (span.kind == Span::digits) {
            out += chinese_digits(text, numerals);
        } else {
            // 123.45 or 1.23457E+11: the whole part, the decimals, the exponent.
            const std::size_t point = text.find('.');
            const std::size_t e = text.find('E');
            number(text.substr(0, std::min(point, e)));
            if (point != std::string_view::npos)
                out.append(1, '.').append(chinese_digits(text.substr(point + 1, e == std::string_view::npos ? e : e - point - 1), numerals));
            if (e != std::string_view::npos) {
                out.append(text.substr(e, 2));
                number(text.substr(e + 2));
            }
        }
        at = span.end;
    }
    out.append(plain, at);
}

void NumberFormat::Section::write_digits(double magnitude, std::string& out, std::vector<Span>* spans) const
{
    Digits d = digits_of(magnitude);
    if (d.count > 0)
        d.point += scale;
    const int decimal_count = static_cast<int>(decimals.size());
    int power = 0;
    Fixed f;
    if (scientific) {
        // The exponent is a multiple of the whole placeholders: ##0.0E+0 is engineering.
        const int step = std::max(static_cast<int>(whole.size()), 1);
        if (d.count > 0) {
            const int first = d.point - 1;
            power = (first >= 0 ? first / step : -((-first + step - 1) / step)) * step;
            Digits mantissa = d;
            mantissa.point = d.point - power;
            f = fixed(mantissa, decimal_count);
            if (static_cast<int>(f.whole.size()) > step) {
                power += step;
                mantissa.point -= step;
                f = fixed(mantissa, decimal_count);
            }
        } else {
            f = fixed(d, decimal_count);
        }
    } else {
        f = fixed(d, decimal_count);
    }

    // Trailing zeros of the decimals: kept under 0, blank under ?, gone under #.
    std::size_t shown = f.fraction.size();
    while (shown > 0 && f.fraction[shown - 1] == '0' && decimals[shown - 1] != '0')
        --shown;
    const std::string exponent_digits = [&] {
        std::string text;
        append_exponent(text, power, 0);
        return text == "0" ? std::string() : text;
    }();

    // Neighbouring pieces of one kind make one span.
    const auto mark = [&](Span::Kind kind, std::size_t begin) {
        if (!spans || begin == out.size())
            return;
        if (!spans->empty() && spans->back().kind == kind && spans->back().end == begin)
            spans->back().end = out.size();
        else
            spans->push_back({kind, begin, out.size()});
    };
    for (const Item& item : items) {
        const std::size_t begin = out.size();
        switch (item.kind) {
        case Item::point:
            // .000 still shows the whole digits.
            if (whole.empty()) {
                out += f.whole;
                mark(Span::number, begin);
            }
            out += item.text;
            break;
        case Item::literal:
            out += item.text;
            break;
        case Item::digit:
            if (item.part == Part::whole) {
                write_whole(out, f.whole, whole, item.index, grouping);
                mark(Span::number, begin);
            } else if (item.part == Part::decimals) {
                out += item.index < shown ? std::string(1, f.fraction[item.index])
                       : decimals[item.index] == '?' ? std::string(" ")
                                                     : std::string();
                mark(Span::digits, begin);
            } else {
                write_whole(out, exponent_digits, exponent, item.index, false);
            }
            break;
        case Item::exponent:
            out += item.text[0];
            if (power < 0)
                out += '-';
            else if (item.text[1] == '+')
                out += '+';
            break;
        case Item::general:
            if (spans) {
                // Numerals are not cut to a cell's width: every digit Excel keeps is written.
                Fixed all = fixed(d, std::max(0, 15 - d.point));
                while (!all.fraction.empty() && all.fraction.back() == '0')
                    all.fraction.pop_back();
                out += all.whole.empty() ? "0" : all.whole;
                if (!all.fraction.empty())
                    out.append(1, '.').append(all.fraction);
            } else {
                append_general(out, d);
            }
            mark(Span::general, begin);
            break;
        default:
            out += item.text;
            break;
        }
    }
}

Numerals numerals_tag(std::string_view inside)
{
    if (inside.size() == 6 && starts_with_nocase(inside, 0, "dbnum") && inside[5] >= '1' && inside[5] <= '3')
        return static_cast<Numerals>(inside[5] - '0');
    // A locale id with its numerals in the top byte, as Calc saves [DBNum1]-[DBNum3] of a Chinese
    // locale: [$-1E000804], [$-1F000804], [$-20000804].
    const std::size_t dash = inside.find('-');
    if (inside.empty() || inside[0] != '$' || dash == std::string_view::npos || inside.size() - dash != 9)
        return Numerals::digits;
    const int high = hex_digit(inside[dash + 1]) * 16 + hex_digit(inside[dash + 2]);
    if (!chinese_locale_tag(inside) || high < 0x1E || high > 0x20)
        return Numerals::digits;
    return static_cast<Numerals>(high - 0x1E + 1);
}

std::string_view currency_tag(std::string_view inside)
{
    if (inside.empty() || inside[0] != '$')
        return {};
    inside.remove_prefix(1);
    return inside.substr(0, inside.find('-'));
}

bool chinese_locale_tag(std::string_view inside)
{
    if (inside.empty() || inside[0] != '$')
        return false;
    const std::size_t dash = inside.find('-');
    if (dash == std::string_view::npos)
        return false;
    const std::string_view locale = inside.substr(dash + 1);
    if (starts_with_nocase(locale, 0, "zh"))
        return true;
    // A Windows locale id, perhaps with a calendar and numerals above it: its lowest byte 04
    // is Chinese (804 zh-CN, 404 zh-TW, C04 zh-HK, 1004 zh-SG, 1404 zh-MO).
    if (locale.size() < 3 || locale.size() > 8)
        return false;
    for (const char c : locale)
        if (hex_digit(c) < 0)
            return false;
    return locale.substr(locale.size() - 2) == "04";
}

std::string chinese_number(std::string_view digits, Numerals numerals)
{
    if (numerals == Numerals::digits)
        return std::string(digits);
    const std::size_t first = digits.find_first_not_of('0');
    const NumeralSet& set = numeral_set(numerals);
    if (first == std::string_view::npos)
        return digits.empty() ? std::string() : std::string(set.digit[0]);
    std::string out;
    digits.remove_prefix(first);
    append_number(out, digits, set);
    // Ten to nineteen lead with 十, not 一十 (壹拾 keeps its 壹).
    const std::string_view one_ten = numerals == Numerals::dbnum1 ? "一十" : "１十";
    if (numerals != Numerals::dbnum2 && std::string_view(out).starts_with(one_ten))
        out.erase(0, one_ten.size() - std::string_view("十").size());
    return out;
}

std::string chinese_digits(std::string_view text, Numerals numerals)
{
    if (numerals == Numerals::digits)
        return std::string(text);
    const NumeralSet& set = numeral_set(numerals);
    std::string out;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            out += set.digit[c - '0'];
        else
            out += c;
    }
    return out;
}

std::vector<std::string_view> code_sections(std::string_view code)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = find_unquoted(code, ';', at);
        parts.push_back(code.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos || parts.size() == 4)
            return parts;
        at = end + 1;
    }
}

std::string_view builtin_format_code(int id)
{
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"¥\"#,##0;\"¥\"\\-#,##0";
    case 6: return "\"¥\"#,##0;[Red]\"¥\"\\-#,##0";
    case 7: return "\"¥\"#,##0.00;\"¥\"\\-#,##0.00";
    case 8: return "\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 41: return "_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ";
    case 42: return "_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ";
    case 43: return "_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ";
    case 44: return "_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "General";
    }
}

std::string general_number_text(double value)
{
    std::string out;
    if (value < 0)
        out += '-';
    append_general(out, digits_of(value));
    return out;
}

NumberFormat::NumberFormat() = default;
NumberFormat::NumberFormat(const NumberFormat&) = default;
NumberFormat::NumberFormat(NumberFormat&&) noexcept = default;
NumberFormat& NumberFormat::operator=(const NumberFormat&) = default;
NumberFormat& NumberFormat::operator=(NumberFormat&&) noexcept = default;
NumberFormat::~NumberFormat() = default;

NumberFormat::NumberFormat(std::string_view code)
{
    if (code.empty() || code.size() > max_code_size || (code.size() == 7 && starts_with_nocase(code, 0, "general")))
        return;
    std::vector<std::string_view> parts = code_sections(code);
    // The last of fewer than four sections is for text when it holds @; the fourth always is.
    if (parts.size() == 4 || find_unquoted(parts.back(), '@') != std::string_view::npos)
        parts.pop_back();
    sections_.resize(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
        read_section(parts[i], sections_[i]);
    conditional_ = (!sections_.empty() && sections_[0].op != Op::none) || (sections_.size() > 1 && sections_[1].op != Op::none);
}

std::string NumberFormat::format(double value) const
{
    std::string out;
    const bool negative = value < 0;
    const Section* section = nullptr;
    // Whether the section is given the sign or writes its own.
    bool signed_section = false;
    const std::size_t count = sections_.size();
    if (count == 0) {
        signed_section = true;
    } else if (!conditional_) {
        if (count == 1 || value > 0 || (value == 0 && count == 2)) {
            section = &sections_[0];
            signed_section = count == 1;
        } else {
            section = &sections_[value < 0 ? 1 : 2];
        }
    } else if (sections_[0].holds(value)) {
        section = &sections_[0];
        signed_section = !sections_[0].for_negatives();
    } else if (count == 1) {
        // No section takes the number: General, as Calc shows it.
        signed_section = true;
    } else if (sections_[1].holds(value)) {
        section = &sections_[1];
    } else if (count > 2) {
        section = &sections_[2];
    }
    if (negative && signed_section)
        out += '-';
    if (section)
        section->write(std::fabs(value), out);
    else
        append_general(out, digits_of(value));
    return out;
}

} // namespace vandrel::office
