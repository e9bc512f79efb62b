#include "batch/hints.h"

#include "batch/output_name.h"
#include "office/failure.h"
#include "office/opc_relationships.h"
#include "office/text.h"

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

// The WordprocessingML element names of one part, by the prefix its root element carries.
struct Names {
    std::string prefix;

    explicit Names(pugi::xml_node root)
    {
        const std::string_view name = root.name();
        const std::size_t colon = name.find(':');
        if (colon != std::string_view::npos)
            prefix = std::string(name.substr(0, colon + 1));
    }
    // The local name of a WordprocessingML element, empty for anything else.
    std::string_view local(pugi::xml_node node) const
    {
        if (node.type() != pugi::node_element)
            return {};
        const std::string_view name = node.name();
        return name.starts_with(prefix) ? name.substr(prefix.size()) : std::string_view();
    }
    bool is(pugi::xml_node node, std::string_view local_name) const
    {
        return !local_name.empty() && local(node) == local_name;
    }
};

// What a text element of a run gives: w:t its characters, w:tab a tab, w:br and w:cr a line feed.
bool text_of(const Names& w, pugi::xml_node node, std::string& out)
{
    const std::string_view name = w.local(node);
    if (name.empty() || !w.is(node.parent(), "r"))
        return false;
    if (name == "t") {
        for (pugi::xml_node d = node.first_child(); d; d = d.next_sibling())
            if (d.type() == pugi::node_pcdata || d.type() == pugi::node_cdata)
                out += d.value();
        return true;
    }
    if (name == "tab") {
        out += '\t';
        return true;
    }
    if (name == "br" || name == "cr") {
        out += '\n';
        return true;
    }
    return false;
}

pugi::xml_node paragraph_of(const Names& w, pugi::xml_node node)
{
    while (node && !w.is(node, "p"))
        node = node.parent();
    return node;
}

// Texts gathered per paragraph and place, in document order.
struct Texts {
    struct Piece {
        std::optional<Place> place;
        std::string text;
    };
    std::vector<Piece> pieces;
    std::unordered_map<pugi::xml_node, std::vector<std::size_t>, office::NodeHash> of_paragraph;

    void add(pugi::xml_node paragraph, std::optional<Place> place, std::string_view text)
    {
        std::vector<std::size_t>& mine = of_paragraph[paragraph];
        for (const std::size_t i : mine) {
            if (pieces[i].place == place) {
                pieces[i].text.append(text);
                return;
            }
        }
        mine.push_back(pieces.size());
        pieces.push_back({place, std::string(text)});
    }
};

// Every text of the runs under root, grouped by paragraph; place(text element) says where
// each one stands (nothing where it is replaced).
template <typename PlaceOf>
Texts gather(const Names& w, pugi::xml_node root, const PlaceOf& place)
{
    struct Walker : pugi::xml_tree_walker {
        const Names& w;
        const PlaceOf& place;
        Texts texts;
        std::string text;
        Walker(const Names& names, const PlaceOf& place_of) : w(names), place(place_of) {}
        bool for_each(pugi::xml_node& node) override
        {
            text.clear();
            if (text_of(w, node, text) && !text.empty())
                texts.add(paragraph_of(w, node), place(node), text);
            return true;
        }
    } walker(w, place);
    root.traverse(walker);
    return std::move(walker.texts);
}

// Where a text element of the main part stands: nothing in a run that substitution reads (a
// run of a body paragraph, or of a paragraph of a top-level table's cell), else the place.
std::optional<Place> main_place(const Names& w, pugi::xml_node body, pugi::xml_node text)
{
    const pugi::xml_node run = text.parent();
    bool in_box = false;
    std::size_t tables = 0;
    std::optional<Place> markup;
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
    if (in_box)
        return text_box;
    if (tables > 1)
        return nested_table;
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

// The parts beside the main part that hold text, with the place each is: those the main part's
// relationships name, or (without relationships) those named as Word names them.
std::vector<std::pair<std::string, Place>> other_parts(const office::DocxDocument& document)
{
    const std::vector<std::string> names = document.part_names();
    const std::unordered_set<std::string> present(names.begin(), names.end());
    const auto place_of_kind = [](std::string_view kind) -> std::optional<Place> {
        if (kind == "header")
            return header;
        if (kind == "footer")
            return footer;
        if (kind == "footnotes")
            return footnote;
        if (kind == "endnotes")
            return endnote;
        if (kind == "comments")
            return comment;
        return std::nullopt;
    };
    std::vector<std::pair<std::string, Place>> out;
    const std::string rels = office::relationships_part(document.main_part());
    if (present.count(rels)) {
        pugi::xml_document xml;
        try {
            const std::string bytes = document.part(rels);
            if (!xml.load_buffer(bytes.data(), bytes.size()))
                return out;
        } catch (const Failure&) {
            return out;
        }
        std::unordered_set<std::string> seen;
        for (office::Relationship& r : office::relationships_in(xml.document_element(), document.main_part())) {
            const std::optional<Place> place = place_of_kind(r.kind);
            if (place && !r.external && present.count(r.target) && seen.insert(r.target).second)
                out.emplace_back(std::move(r.target), *place);
        }
        return out;
    }
    for (const std::string& name : names) {
        if (!name.ends_with(".xml"))
            continue;
        if (name.starts_with("word/header"))
            out.emplace_back(name, header);
        else if (name.starts_with("word/footer"))
            out.emplace_back(name, footer);
        else if (name == "word/footnotes.xml")
            out.emplace_back(name, footnote);
        else if (name == "word/endnotes.xml")
            out.emplace_back(name, endnote);
        else if (name == "word/comments.xml")
            out.emplace_back(name, comment);
    }
    return out;
}

// A run's properties without Word's revision ids: the same text typed at two sittings differs
// only in those.
std::string plain_properties(const Names& w, pugi::xml_node run)
{
    std::string out;
    for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
        if (!w.is(c, "rPr"))
            continue;
        pugi::xml_document copy;
        pugi::xml_node properties = copy.append_copy(c);
        struct Strip : pugi::xml_tree_walker {
            bool for_each(pugi::xml_node& node) override
            {
                for (pugi::xml_attribute a = node.first_attribute(); a;) {
                    const pugi::xml_attribute next = a.next_attribute();
                    const std::string_view name = a.name();
                    const std::size_t colon = name.find(':');
                    if (name.substr(colon == std::string_view::npos ? 0 : colon + 1).starts_with("rsid"))
                        node.remove_attribute(a);
                    a = next;
                }
                return true;
            }
        } strip;
        properties.traverse(strip);
        for (pugi::xml_node d = properties.first_child(); d; d = d.next_sibling())
            office::DocxDocument::append_xml(d, out);
    }
    return out;
}

// Whether the runs first to last of a paragraph differ only in Word's editing marks: the same
// properties but for revision ids, and nothing between them but spelling and grammar marks
// and bookmarks.
bool split_while_editing(const Names& w, pugi::xml_node first, pugi::xml_node last)
{
    const std::string properties = plain_properties(w, first);
    for (pugi::xml_node n = first.next_sibling(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const std::string_view name = w.local(n);
        if (name == "r") {
            if (plain_properties(w, n) != properties)
                return false;
        } else if (name != "proofErr" && name != "bookmarkStart" && name != "bookmarkEnd") {
            return false;
        }
        if (n == last)
            return true;
    }
    return false;
}

// The hint for key, which body paragraph m holds only across runs.
std::string split_hint(std::size_t m, const std::string& key, bool while_editing)
{
    const std::string head = "提示：第 " + decimal(m) + " 段中的“" + key + "”不会被替换：";
    if (while_editing)
        return head +
               "Word 在编辑时把它的字符分成了几段（不是因为格式不同），"
               "请删掉这个关键字后一次输入完整（或以纯文本粘贴进来）";
    return head +
           "它的字符分在了格式不同的几段文字里（字体、颜色或语言不同），"
           "请把整个关键字设成同一格式（见说明文档注意第8条）";
}

// The split hints of the body paragraphs, paragraph by paragraph.
void add_split_hints(const office::DocxDocument& document, const Names& w, const replace_dict& header,
                     std::vector<std::string>& hints)
{
    std::size_t m = 0;
    for (const pugi::xml_node paragraph : document.paragraphs()) {
        ++m;
        const std::vector<pugi::xml_node> runs = document.runs(paragraph);
        std::vector<std::string> texts;
        // Where each run's text ends in the joined text.
        std::vector<std::size_t> ends;
        std::string joined;
        for (const pugi::xml_node run : runs) {
            texts.push_back(document.run_text(run));
            joined += texts.back();
            ends.push_back(joined.size());
        }
        for (const auto& item : header) {
            const std::string& key = item.first;
            if (key.empty() || joined.find(key) == std::string::npos)
                continue;
            bool whole = false;
            for (const std::string& text : texts)
                whole = whole || text.find(key) != std::string::npos;
            if (whole)
                continue;
            bool while_editing = true;
            for (std::size_t at = joined.find(key); at != std::string::npos && while_editing;
                 at = joined.find(key, at + key.size())) {
                std::size_t first = 0;
                while (ends[first] <= at)
                    ++first;
                std::size_t last = first;
                while (ends[last] < at + key.size())
                    ++last;
                while_editing = split_while_editing(w, runs[first], runs[last]);
            }
            hints.push_back(split_hint(m, key, while_editing));
        }
    }
}

} // namespace

std::vector<std::string> template_hints(const office::DocxDocument& document, const replace_dict& header)
{
    std::vector<std::string> hints;
    const pugi::xml_node body = document.body();
    const Names w(body);
    add_split_hints(document, w, header, hints);

    // Each place a key is found in, and whether it is found at all.
    std::vector<std::array<bool, place_count>> places(header.size());
    std::vector<char> found(header.size(), 0);
    const auto look_in = [&](const Texts& texts, std::optional<Place> part_place) {
        std::size_t k = 0;
        for (const auto& item : header) {
            const std::string& key = item.first;
            for (const Texts::Piece& piece : texts.pieces) {
                if (key.empty() || piece.text.find(key) == std::string::npos)
                    continue;
                found[k] = 1;
                if (const std::optional<Place> place = part_place ? part_place : piece.place)
                    places[k][*place] = true;
            }
            ++k;
        }
    };
    look_in(gather(w, body, [&](pugi::xml_node text) { return main_place(w, body, text); }), std::nullopt);
    // A key may stand across the paragraphs of a top-level cell, whose text joins them.
    std::vector<std::string> cells;
    for (const pugi::xml_node table : document.tables())
        for (const auto& entries : document.cell_entries(table))
            for (const pugi::xml_node cell : entries)
                cells.push_back(document.cell_text(cell));
    std::size_t k = 0;
    for (const auto& item : header) {
        for (const std::string& text : cells)
            found[k] = found[k] || text.find(item.first) != std::string::npos;
        ++k;
    }

    for (const auto& [name, place] : other_parts(document)) {
        pugi::xml_document xml;
        try {
            const std::string bytes = document.part(name);
            if (!xml.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata))
                continue;
        } catch (const Failure&) {
            continue;
        }
        const pugi::xml_node root = xml.document_element();
        const Names part_names(root);
        look_in(gather(part_names, root, [](pugi::xml_node) { return std::optional<Place>(); }), place);
    }

    k = 0;
    std::string unused;
    for (const auto& item : header) {
        const std::string& key = item.first;
        std::string where;
        for (std::size_t p = 0; p < place_count; ++p)
            if (places[k][p])
                where += (where.empty() ? "" : "、") + std::string(place_names[p]);
        if (!where.empty())
            hints.push_back("提示：" + where + "中的“" + key + "”不会被替换：只有正文段落和正文表格中的关键字会被替换");
        if (!key.empty() && !found[k] && key != name_key)
            unused += (unused.empty() ? "“" : "、“") + key + "”";
        ++k;
    }
    if (!unused.empty())
        hints.push_back("提示：模板中没有这些关键字，它们所在的列不会被用到（是否写错了？）：" + unused);
    return hints;
}

} // namespace vandrel
