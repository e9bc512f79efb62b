/*
 * Builds the advisory lines shown before a batch runs. template_hints works on a clone of the
 * template with every text part loaded and computes the text places twice, once with the given
 * options and once with all_parts forced on, then compares the runs each reads. Text in runs the
 * batch skips is gathered per paragraph and place, and each key found there becomes a hint naming
 * the places and whether all_parts would reach them. It also hints at keys split across runs,
 * cells of mixed formats, picture keys and unused columns. table_hints checks the data rows:
 * numbers written otherwise than shown, all-empty rows and bad output names.
 */
#include "batch/hints.h"

#include "batch/output_name.h"
#include "batch/picture_placeholders.h"
#include "batch/split_runs.h"
#include "batch/text_places.h"
#include "office/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace vandrel {

using office::decimal;

namespace {

// Where a key is not replaced, in the order a hint names the places.
enum Place : std::size_t {
    // The enumerators index place_names and the per-key flag arrays, and place_count sizes them,
    // so each place needs its name at the same position in place_names.
    hyperlink,
    content_control,
    field,
    revision,
    other_markup,
    text_box,
    nested_table,
    header,
    footer,
    footnote,
    endnote,
    comment,
    place_count
};

constexpr std::array<std::string_view, place_count> place_names = {
    "超链接", "内容控件", "域", "修订标记", "其他特殊标记", "文本框", "嵌套表格", "页眉", "页脚", "脚注", "尾注", "批注"};

// What a text element of a run gives: w:t its characters, w:tab a tab, w:br and w:cr a line feed.
bool text_of(const WordElements& w, pugi::xml_node node, std::string& out)
{
    // Only children of a w:r count; a text element anywhere else gives nothing and returns false.
    const std::string_view name = w.local(node);
    if (name.empty() || !w.is(node.parent(), "r"))
        return false;
    if (name == "t") {
        // All text and CDATA children are joined; an empty w:t still returns true, and gather
        // drops it.
        for (pugi::xml_node d = node.first_child(); d; d = d.next_sibling())
            if (d.type() == pugi::node_pcdata || d.type() == pugi::node_cdata)
                out += d.value();
        return true;
    }
    if (name == "tab") {
        out += '\t';
        return true;
    }
    // A break becomes a line feed in the gathered text, so a key written across a line break does
    // not match there.
    if (name == "br" || name == "cr") {
        out += '\n';
        return true;
    }
    return false;
}

pugi::xml_node paragraph_of(const WordElements& w, pugi::xml_node node)
{
    while (node && !w.is(node, "p"))
        node = node.parent();
    return node;
}

// Texts gathered per paragraph and place, in document order.
struct Texts {
    // Where a text stands (nothing where it is replaced), and whether all_parts would reach it.
    struct Where {
        std::optional<Place> place;
        bool reachable = false;
    };
    struct Piece {
        std::optional<Place> place;
        bool reachable = false;
        std::string text;
    };
    std::vector<Piece> pieces;
    std::unordered_map<pugi::xml_node, std::vector<std::size_t>, office::NodeHash> of_paragraph;

    // Texts of one paragraph with the same place and reachability join into one piece, so a key
    // split across several skipped runs of that place is still found. E.g. runs {na and me} inside
    // one hyperlink give the piece {name}. Text under another place starts a new piece and never
    // joins.
    void add(pugi::xml_node paragraph, const Where& where, std::string_view text)
    {
        std::vector<std::size_t>& mine = of_paragraph[paragraph];
        for (const std::size_t i : mine) {
            if (pieces[i].place == where.place && pieces[i].reachable == where.reachable) {
                pieces[i].text.append(text);
                return;
            }
        }
        mine.push_back(pieces.size());
        pieces.push_back({where.place, where.reachable, std::string(text)});
    }
};

// Every text of the runs under root, grouped by paragraph; place(text element) says where
// each one stands.
template <typename PlaceOf>
Texts gather(const WordElements& w, pugi::xml_node root, const PlaceOf& place)
{
    struct Walker : pugi::xml_tree_walker {
        const WordElements& w;
        const PlaceOf& place;
        Texts texts;
        std::string text;
        Walker(const WordElements& names, const PlaceOf& place_of) : w(names), place(place_of) {}
        bool for_each(pugi::xml_node& node) override
        {
            // The buffer is reused for every node, so it is cleared before each element is read.
            text.clear();
            if (text_of(w, node, text) && !text.empty())
                texts.add(paragraph_of(w, node), place(node), text);
            return true;
        }
    } walker(w, place);
    root.traverse(walker);
    return std::move(walker.texts);
}

// Where a text element of the main part stands, when substitution reads only the body: nothing
// in a run of a body paragraph or of a paragraph of a top-level table's cell, else the place.
std::optional<Place> main_place(const WordElements& w, pugi::xml_node body, pugi::xml_node text)
{
    const pugi::xml_node run = text.parent();
    bool in_box = false;
    std::size_t tables = 0;
    std::optional<Place> markup;
    // Walks up to body: every text box and table on the way counts, but only the nearest
    // hyperlink, content control, field or revision sets markup, since once it is set later names
    // are skipped.
    for (pugi::xml_node a = run.parent(); a && a != body; a = a.parent()) {
        const std::string_view name = w.local(a);
        if (name == "txbxContent")
            in_box = true;
        else if (name == "tbl")
            ++tables;
        else if (markup)
            continue;
        else if (name == "hyperlink")
            markup = hyperlink;
        else if (name == "sdt")
            markup = content_control;
        else if (name == "fldSimple")
            markup = field;
        else if (name == "ins" || name == "moveTo" || name == "moveFrom")
            markup = revision;
    }
    // A text box outranks a nested table, which outranks markup. E.g. a run in a hyperlink inside
    // a table inside another table's cell reports nested_table.
    if (in_box)
        return text_box;
    if (tables > 1)
        return nested_table;
    // A run counts as read only if its parent is the paragraph itself, either a body paragraph or
    // a paragraph of a cell in a row of a table directly under body. A run wrapped in a hyperlink
    // has that wrapper as parent and falls through to markup.
    const pugi::xml_node p = run.parent();
    if (w.is(p, "p")) {
        const pugi::xml_node tc = p.parent();
        if (tc == body)
            return std::nullopt;
        if (w.is(tc, "tc") && w.is(tc.parent(), "tr") && w.is(tc.parent().parent(), "tbl") &&
            tc.parent().parent().parent() == body)
            return std::nullopt;
    }
    return markup.value_or(other_markup);
}

// Where a text element stands that the walk does not read, with every option on: the first
// field or tracked change above it, else other markup.
Place unread_place(const WordElements& w, pugi::xml_node root, pugi::xml_node text)
{
    // Used when all_parts is on, so parts and boxes are read and only the nearest field or
    // tracked-change ancestor explains why the text is skipped.
    for (pugi::xml_node a = text.parent(); a && a != root; a = a.parent()) {
        const std::string_view name = w.local(a);
        if (name == "fldSimple")
            return field;
        if (name == "ins" || name == "moveTo" || name == "moveFrom")
            return revision;
    }
    return other_markup;
}

// Where a key in a text part stands, as the hints name it.
Place place_of_part(office::PartKind kind)
{
    // Comments, and any kind this switch does not name, map to comment.
    switch (kind) {
    case office::PartKind::header:
        return header;
    case office::PartKind::footer:
        return footer;
    case office::PartKind::footnotes:
        return footnote;
    case office::PartKind::endnotes:
        return endnote;
    case office::PartKind::comments:
        break;
    }
    return comment;
}

// The runs whose text the walk reads: those of its run units and the cells' own runs.
std::unordered_set<pugi::xml_node, office::NodeHash> read_runs(const office::DocxDocument& document,
                                                              const TextPlaces& places)
{
    std::unordered_set<pugi::xml_node, office::NodeHash> out;
    for (const TextPlaces::Unit& unit : places.units) {
        // A non-cell unit's nodes are its runs; a cell unit's first node is the cell, whose text
        // comes from the runs of its direct w:p children.
        if (unit.kind != TextPlaces::Unit::Kind::cell) {
            out.insert(unit.nodes.begin(), unit.nodes.end());
            continue;
        }
        const WordElements w{document.word_prefix(unit.nodes.front())};
        for (pugi::xml_node p = unit.nodes.front().first_child(); p; p = p.next_sibling())
            if (w.is(p, "p"))
                for (const pugi::xml_node run : document.runs(p))
                    out.insert(run);
    }
    return out;
}

// The hint for key, which paragraph m of place ("" for the body) holds only across runs.
std::string split_hint(const std::string& place, std::size_t m, const std::string& key, const Options& options,
                       bool while_editing, bool joinable, bool format)
{
    const std::string head = "提示：" + place + "第 " + decimal(m) + " 段中的“" + key + "”不会被替换：";
    // With joining on the key is still split, so the reason is either a format difference between
    // its runs or non-text content between them.
    if (options.join_split_keys) {
        if (format)
            return head + "打开了“识别被拆开的字段”，但它的字符分在了格式不同的几段文字里（字体、颜色或语言不同），"
                          "不能合在一起；请在 Word 中把整个关键字设成同一格式";
        return head + "它的字符之间夹着图片、域、分页符或其他不是文字的内容，不能合在一起；"
                      "请删掉这个关键字后一次输入完整（或以纯文本粘贴进来）";
    }
    // Every occurrence was split by editing or content only, so the key must be retyped; joining
    // is suggested only when each split was by editing alone.
    if (while_editing)
        return head +
               "Word 在编辑时把它的字符分成了几段（不是因为格式不同），"
               "请删掉这个关键字后一次输入完整（或以纯文本粘贴进来）" +
               (joinable ? "；也" + option_advice(&Options::join_split_keys) : "");
    return head +
           "它的字符分在了格式不同的几段文字里（字体、颜色或语言不同），"
           "请把整个关键字设成同一格式（见说明文档注意第8条）";
}

// The split hints of the paragraphs the walk reads, paragraph by paragraph.
void add_split_hints(const office::DocxDocument& document, const TextPlaces& places, const std::vector<char>& keyed,
                     const replace_dict& header, const Options& options, std::vector<std::string>& hints)
{
    for (const TextPlaces::Paragraph& paragraph : places.paragraphs) {
        // Only stories the walk reads, as story_walked decides from keyed, get split hints.
        if (!story_walked(places, paragraph.story, keyed))
            continue;
        std::vector<std::string> texts;
        // The runs in order, and where each run's text ends in the joined text.
        std::vector<pugi::xml_node> runs;
        std::vector<std::size_t> ends;
        std::string joined;
        // ends[i] is the length of joined after run i; e.g. runs {na and me} give ends 3 and 6.
        for (const std::size_t u : paragraph.units) {
            texts.push_back(unit_text(document, places.units[u]));
            for (const pugi::xml_node run : places.units[u].nodes) {
                joined += document.run_text(run);
                runs.push_back(run);
                ends.push_back(joined.size());
            }
        }
        const WordElements w{document.word_prefix(runs.front())};
        for (const auto& item : header) {
            const std::string& key = item.first;
            // An empty key would match at every position, so it is skipped.
            if (key.empty() || joined.find(key) == std::string::npos)
                continue;
            bool whole = false;
            for (const std::string& text : texts)
                whole = whole || text.find(key) != std::string::npos;
            // A key whole within one unit's text is replaced, so only keys found solely across
            // units are hinted.
            if (whole)
                continue;
            bool while_editing = true;
            bool joinable = true;
            bool format = false;
            // Each non-overlapping occurrence is mapped to its first and last run. For {name} at 0
            // with ends 3 and 6, first stays at run 0 since 3 > 0. last moves to run 1 since 3 <
            // 6, and stops there since 6 is not below 6.
            for (std::size_t at = joined.find(key); at != std::string::npos; at = joined.find(key, at + key.size())) {
                std::size_t first = 0;
                while (ends[first] <= at)
                    ++first;
                std::size_t last = first;
                while (ends[last] < at + key.size())
                    ++last;
                const RunSplit split = run_split(w, runs[first], runs[last]);
                // while_editing and joinable hold only if every occurrence agrees; format holds if
                // any occurrence splits by format.
                while_editing = while_editing && (split == RunSplit::editing || split == RunSplit::content);
                joinable = joinable && split == RunSplit::editing;
                format = format || split == RunSplit::format;
            }
            hints.push_back(split_hint(paragraph.place, paragraph.number, key, options, while_editing, joinable, format));
        }
    }
}

// The hints of the tables the walk reads, table by table: a cell that holds a key is written
// anew in the format of its first piece of text, so the formats of the others go.
void add_cell_format_hints(const office::DocxDocument& document, const TextPlaces& places,
                           const std::vector<char>& keyed, const replace_dict& header, std::vector<std::string>& hints)
{
    for (const TextPlaces::Table& table : places.tables) {
        if (!story_walked(places, table.story, keyed))
            continue;
        std::string keys;
        std::string first_text;
        for (const std::size_t u : table.cells) {
            const pugi::xml_node cell = places.units[u].nodes.front();
            const WordElements w{document.word_prefix(cell)};
            std::vector<pugi::xml_node> runs;
            for (pugi::xml_node p = cell.first_child(); p; p = p.next_sibling())
                if (w.is(p, "p"))
                    for (const pugi::xml_node run : document.runs(p))
                        if (!document.run_text(run).empty())
                            runs.push_back(run);
            // Runs with empty text are left out; a cell whose text runs all match the first one's
            // format, or that has no such runs, gives no hint.
            if (std::all_of(runs.begin(), runs.end(), [&](pugi::xml_node r) { return formatted_alike(w, runs.front(), r); }))
                continue;
            const std::string text = unit_text(document, places.units[u]);
            for (const auto& item : header) {
                const std::string quoted = "“" + item.first + "”";
                // Each key is listed once per table, in the order the cells first hold it.
                if (item.first.empty() || text.find(item.first) == std::string::npos ||
                    keys.find(quoted) != std::string::npos)
                    continue;
                keys += (keys.empty() ? "" : "、") + quoted;
                // The hint quotes the first text run of the first cell that added a key.
                if (first_text.empty())
                    first_text = document.run_text(runs.front());
            }
        }
        if (!keys.empty())
            hints.push_back("提示：" + table.place + "第 " + decimal(table.number) + " 个表格中含" + keys +
                            "的单元格里的文字有几种格式，替换后整个单元格都会是第一段文字（“" + first_text +
                            "”）的格式；要保留格式，请把关键字单独放在一个单元格中，或把单元格里的文字设成同一格式");
    }
}

} // namespace

std::vector<std::string> template_hints(const office::DocxDocument& document, const replace_dict& header,
                                        const Options& options)
{
    // A copy whose text parts are all read, whether the batch reads them or not: the hints say
    // what the option that reaches them would do.
    office::DocxDocument copy = document.clone();
    copy.load_text_parts();
    const TextPlaces places = text_places(copy, header, options);
    Options every_part = options;
    every_part.all_parts = true;
    // The second place set, with all_parts forced on, tells which skipped runs that option would
    // reach.
    const TextPlaces reachable = text_places(copy, header, every_part);
    const auto read = read_runs(copy, places);
    const auto would_read = read_runs(copy, reachable);

    std::vector<std::string> hints;
    const std::vector<char> keyed = keyed_units(copy, places, header);
    add_split_hints(copy, places, keyed, header, options, hints);
    add_cell_format_hints(copy, places, keyed, header, hints);

    // Each place a key is found in, whether the option would reach it there, and whether the
    // key is found at all.
    std::vector<std::array<bool, place_count>> places_of(header.size());
    std::vector<std::array<bool, place_count>> reached_at(header.size());
    std::vector<char> found(header.size(), 0);
    const auto look_in = [&](const Texts& texts) {
        std::size_t k = 0;
        for (const auto& item : header) {
            const std::string& key = item.first;
            for (const Texts::Piece& piece : texts.pieces) {
                if (key.empty() || piece.text.find(key) == std::string::npos)
                    continue;
                found[k] = 1;
                // A piece with no place is text the walk reads, so it only marks the key as found.
                if (piece.place) {
                    places_of[k][*piece.place] = true;
                    // A key is reachable at a place if any of its pieces there is.
                    reached_at[k][*piece.place] = reached_at[k][*piece.place] || piece.reachable;
                }
            }
            ++k;
        }
    };
    const auto place_in = [&](const WordElements& w, pugi::xml_node root, std::optional<Place> part_place) {
        return [&, w, root, part_place](pugi::xml_node text) -> Texts::Where {
            const pugi::xml_node run = text.parent();
            if (read.count(run))
                return {std::nullopt, false};
            const bool would = would_read.count(run) != 0;
            // With all_parts already on nothing more is reachable. A comment part is named as
            // such; any other skipped text is named by its field or revision, else other markup.
            if (options.all_parts)
                return {part_place == comment ? part_place : unread_place(w, root, text), false};
            // With it off, a text part is named by its kind and a main-part text by main_place,
            // marked reachable when the all_parts walk reads its run.
            return {part_place ? part_place : main_place(w, root, text), would};
        };
    };
    const pugi::xml_node body = copy.body();
    const WordElements w{office::name_prefix(body)};
    look_in(gather(w, body, place_in(w, body, std::nullopt)));
    // A key may stand across the paragraphs of a cell, whose text joins them.
    for (const TextPlaces::Unit& unit : places.units) {
        const std::string text = unit_text(copy, unit);
        std::size_t k = 0;
        for (const auto& item : header) {
            // Only found is set here, so a key joined across the paragraphs of a cell adds no
            // place.
            found[k] = found[k] || text.find(item.first) != std::string::npos;
            ++k;
        }
    }
    for (const office::TextPart& part : copy.text_parts()) {
        const pugi::xml_node root = copy.part_root(part.name);
        // A text part without a root is skipped.
        if (!root)
            continue;
        const WordElements part_names{office::name_prefix(root)};
        look_in(gather(part_names, root, place_in(part_names, root, place_of_part(part.kind))));
    }

    // A key that only a picture's alt text names is used by the pictures, or would be.
    const std::vector<std::string> pictured = keys_of_pictures(copy, header);
    // Keys named by picture alt text get one hint when the pictures option is off.
    if (!pictured.empty() && !options.pictures) {
        std::string keys;
        for (const std::string& key : pictured)
            keys += (keys.empty() ? "“" : "、“") + key + "”";
        hints.push_back("提示：模板中替换文字为" + keys + "的图片不会换成各行的图片；" + option_advice(&Options::pictures));
    }
    // A placeholder beyond the body paragraphs and top-level tables is reached with all parts
    // only: until then it stays the template's picture.
    if (options.pictures && !options.all_parts) {
        std::unordered_map<std::string, office::PartKind> kinds;
        for (const office::TextPart& part : copy.text_parts())
            kinds.emplace(part.name, part.kind);
        std::vector<std::pair<std::string, std::array<bool, place_count>>> left;
        for (const KeyedPicture& picture : keyed_pictures(copy, header)) {
            // Body pictures are replaced; the rest are grouped by key in first-seen order, each
            // with the set of places it stands in.
            if (picture.in_body)
                continue;
            // A main-part picture is placed by main_place from its drawing, and one in a text part
            // by that part's kind.
            const Place place = picture.part == copy.main_part()
                                    ? main_place(w, body, picture.drawing).value_or(other_markup)
                                    : place_of_part(kinds.at(picture.part));
            auto at = std::find_if(left.begin(), left.end(), [&](const auto& l) { return l.first == picture.key; });
            if (at == left.end())
                at = left.insert(left.end(), {picture.key, {}});
            at->second[place] = true;
        }
        for (const auto& [key, at] : left) {
            std::string where;
            for (std::size_t p = 0; p < place_count; ++p)
                if (at[p])
                    where += (where.empty() ? "" : "、") + std::string(place_names[p]);
            hints.push_back("提示：" + where + "中替换文字为“" + key +
                            "”的图片不会换成各行的图片，会保持模板中的样子：只有正文段落和正文表格中的图片会被换掉；" +
                            option_advice(&Options::all_parts));
        }
    }
    std::size_t k = 0;
    std::string unused;
    for (const auto& item : header) {
        const std::string& key = item.first;
        std::string where;
        std::string reach;
        bool all_reached = true;
        for (std::size_t p = 0; p < place_count; ++p) {
            if (!places_of[k][p])
                continue;
            where += (where.empty() ? "" : "、") + std::string(place_names[p]);
            if (reached_at[k][p])
                reach += (reach.empty() ? "" : "、") + std::string(place_names[p]);
            else
                all_reached = false;
        }
        // With all_parts on, the places left are markup and comments, which no option reaches.
        if (!where.empty() && options.all_parts)
            hints.push_back("提示：" + where + "中的“" + key +
                            "”不会被替换：批注、域、修订标记和其他特殊标记中的关键字不会被替换，"
                            "打开“同时替换页眉页脚、文本框等”时也一样");
        else if (!where.empty())
            hints.push_back("提示：" + where + "中的“" + key + "”不会被替换：只有正文段落和正文表格中的关键字会被替换" +
                            (reach.empty()  ? ""
                             : all_reached ? "；" + option_advice(&Options::all_parts)
                                           : "；要替换" + reach + "中的，" + option_advice(&Options::all_parts)));
        // A key counts as unused only if it is nonempty, found in no text (read or not), not
        // name_key and named by no picture.
        if (!key.empty() && !found[k] && key != name_key &&
            std::find(pictured.begin(), pictured.end(), key) == pictured.end())
            unused += (unused.empty() ? "“" : "、“") + key + "”";
        ++k;
    }
    if (!unused.empty())
        hints.push_back("提示：模板中没有这些关键字，它们所在的列不会被用到（是否写错了？）：" + unused);
    return hints;
}

std::vector<std::string> table_hints(const replace_dict_list& table, const std::vector<NumberShownOtherwise>& otherwise,
                                     const std::vector<char>& replaced, const OutputNaming& naming,
                                     const std::vector<std::string>& names, bool keep_going,
                                     const std::vector<bool>& chosen)
{
    // An empty chosen means every row is made; otherwise row i is made only if chosen has a true
    // entry for it.
    const auto made = [&](std::size_t i) { return chosen.empty() || (i < chosen.size() && chosen[i]); };
    std::vector<std::string> hints;
    if (table.empty())
        return hints;
    std::string numbers;
    for (const NumberShownOtherwise& column : otherwise) {
        std::size_t k = 0;
        bool used = column.key == name_key;
        for (const auto& item : table.front()) {
            // A column counts when it is name_key or a key of the first row whose position k is
            // marked in replaced, so replaced follows that row's order.
            used = used || (item.first == column.key && k < replaced.size() && replaced[k]);
            ++k;
        }
        if (used)
            numbers += (numbers.empty() ? "“" : "、“") + column.key + "”列的数字 " + column.shown + " 会写成 " +
                       column.written;
    }
    if (!numbers.empty())
        hints.push_back("提示：" + numbers + "（Excel 中显示的是前者）；要按 Excel 中显示的样子写入，" +
                        option_advice(&Options::excel_number_formats) + "，或在 Excel 中把这些数字作为文本输入");

    std::string empty_rows;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const replace_dict& row = table[i];
        if (!made(i) || !std::all_of(row.begin(), row.end(), [](const auto& item) { return item.second.empty(); }))
            continue;
        // Row index i is reported as row i + 2, so index 0 is row 2.
        empty_rows += (empty_rows.empty() ? "第 " : "、第 ") + decimal(i + 2) + " 行";
        // The output name is shown when names has an entry for the row: stem, a dash, the row's
        // name and .docx.
        if (i < names.size())
            empty_rows += " → " + naming.stem + "-" + names[i] + ".docx";
    }
    if (!empty_rows.empty())
        hints.push_back("提示：工作表“替换信息”中有空行（每个单元格都为空），每一行都会生成一个所有字段都替换为空的文档：" +
                        empty_rows + "；如不需要，请在 Excel 中删除这些行");

    std::string bad_names;
    std::size_t first_bad = 0;
    // Names are checked only with keep_going off. The scan stops at the first row without
    // name_key, and rows not made report no problem.
    for (std::size_t i = 0; !keep_going && i < names.size() && i < table.size(); ++i) {
        const std::string* value = table[i].find(name_key);
        if (!value)
            break;
        const std::string problem = made(i) ? row_name_problem(naming, *value, names[i]) : std::string();
        if (problem.empty())
            continue;
        // first_bad keeps the row number of the first problem, where the hint says the batch
        // stops.
        if (bad_names.empty())
            first_bad = i + 2;
        bad_names += (bad_names.empty() ? "第 " : "；第 ") + decimal(i + 2) + " 行" + problem;
    }
    if (!bad_names.empty())
        hints.push_back("提示：" + bad_names + "。批处理会在第 " + decimal(first_bad) +
                        " 行停止（它前面的行照常生成），请在 Excel 中改正这些值后再开始；要跳过这些行、生成其余的行，" +
                        option_advice(&Options::keep_going));
    return hints;
}

} // namespace vandrel
