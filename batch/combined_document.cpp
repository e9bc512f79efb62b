#include "batch/combined_document.h"

#include "office/atomic_file.h"
#include "office/failure.h"
#include "office/platform.h"
#include "office/text.h"
#include "office/zip_reader.h"
#include "office/zip_stream.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vandrel {

using office::decimal;

std::string combined_name_problem(const OutputNaming& naming)
{
    const std::string problem = file_name_problem(naming, combined_name);
    if (problem.empty())
        return {};
    return "合并文档的文件名“" + naming.stem + "-" + std::string(combined_name) + ".docx”不能使用：" + problem;
}

std::string combined_name_hint(const OutputNaming& naming, const std::vector<std::string_view>& values,
                               const std::vector<std::string>& names)
{
    std::string rows;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == combined_name)
            rows += (rows.empty() ? "第 " : "、第 ") + decimal(i + 2) + " 行 → " + naming.stem + "-" + names[i] + ".docx";
    if (rows.empty())
        return {};
    return "提示：合并文档的文件名是" + naming.stem + "-" + std::string(combined_name) + ".docx，“" +
           std::string(name_key) + "”列的值为“" + std::string(combined_name) + "”的行在文件名后加上了编号：" + rows;
}

namespace {

// As the document layer reads main parts: whitespace text and everything else kept.
constexpr unsigned parse_options = pugi::parse_full | pugi::parse_ws_pcdata;
// zlib's default ratio, as the rows' own main parts are deflated.
constexpr int compression_level = 6;
// Word reads annotation and drawing ids as 32-bit numbers.
constexpr std::uint64_t max_id = std::numeric_limits<std::int32_t>::max();

struct StringWriter : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// What a row's copy does with an element, by its name.
enum class Kind : unsigned char {
    other,
    sect_pr,
    sect_pr_change,
    bookmark_start,
    hyperlink,
    fld_simple,
    instr_text,
    // References whose w:id leads into a shared part.
    note_reference,
    comment_mark,
    comment_reference,
    sdt_pr,
    doc_pr,
};

std::string_view local_name(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Ids as the template writes them, to their place among the template's distinct ids.
using IdIndex = std::unordered_map<std::string, std::uint64_t, Hash, std::equal_to<>>;

// Copies of names from a bookmark's name on: a word of a field instruction (REF, PAGEREF,
// NOTEREF, HYPERLINK \l) that is a bookmark's name gets the same suffix.
std::string renamed_words(std::string_view text, const std::unordered_set<std::string, Hash, std::equal_to<>>& names,
                          std::string_view suffix)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n\"", i);
        out.append(text.substr(i, (start == std::string_view::npos ? text.size() : start) - i));
        if (start == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(" \t\r\n\"", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = text.substr(start, end - start);
        out.append(word);
        if (names.count(word))
            out.append(suffix);
        i = end;
    }
    return out;
}

} // namespace

// What every row's copy is made from, read from the template once.
struct CombinedDocument::Layout {
    // The main part before and after the body's content.
    std::string prefix, suffix;
    std::size_t rows = 0;
    // "w:" or whatever the main part binds to WordprocessingML.
    std::string w;
    std::unordered_map<std::string, Kind, Hash, std::equal_to<>> kinds;
    std::string id, name, val, type, start, anchor, instr, p, pPr, pPrChange, sectPr, r, rPr, pgNumType;
    // The template's distinct annotation ids (w:id of bookmarks, revisions, ranges) and drawing
    // ids; row k's copies are numbered from base + (k - 1) * count on, above every id of the
    // other parts.
    IdIndex annotations, drawings;
    std::uint64_t annotation_base = 0, drawing_base = 0;
    std::unordered_set<std::string, Hash, std::equal_to<>> bookmarks;

    Kind kind_of(pugi::xml_node node) const
    {
        const std::string_view name_ = node.name();
        if (local_name(name_) == "docPr")
            return Kind::doc_pr;
        const auto found = kinds.find(name_);
        return found == kinds.end() ? Kind::other : found->second;
    }

    std::string new_id(const IdIndex& index, std::uint64_t base, std::string_view old, std::size_t k) const
    {
        const auto found = index.find(old);
        // Substitution never adds an id that the template lacks.
        if (found == index.end())
            return std::string(old);
        return decimal(base + (k - 1) * index.size() + found->second);
    }

    void prepare(std::string_view main_xml, std::size_t k, std::string& out) const;
};

struct CombinedDocument::Output {
    std::string path;
    std::unique_ptr<office::ZipReader> zip;
    std::string main_part;
    std::size_t main_index = 0;
    std::time_t mtime = 0;
    std::optional<office::AtomicFile> file;
    std::optional<office::ZipStream> stream;

    [[noreturn]] void fail(const std::string& reason) const
    {
        throw Failure("无法保存文件：" + path + "（" + reason + "）");
    }
};

namespace {

// Collects the numeric ids of every other part of the package (headers, footers, notes,
// comments): the row copies' ids are put above them.
std::uint64_t ids_beyond_main(const office::ZipReader& zip, const std::string& main_part)
{
    std::uint64_t highest = 0;
    for (const std::string& part : zip.names()) {
        if (part == main_part || !part.starts_with("word/") || !part.ends_with(".xml"))
            continue;
        std::string bytes;
        try {
            bytes = zip.read_tree_part(part);
        } catch (const Failure&) {
            continue;
        }
        if (bytes.find("id=\"") == std::string::npos)
            continue;
        pugi::xml_document xml;
        if (!xml.load_buffer(bytes.data(), bytes.size()))
            continue;
        for (pugi::xml_node n = xml.first_child(); n;) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                if (local_name(a.name()) == "id")
                    if (const unsigned long long v = a.as_ullong(0); v < max_id && v + 1 > highest)
                        highest = v + 1;
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            while (n && !n.next_sibling())
                n = n.parent();
            if (n)
                n = n.next_sibling();
        }
    }
    return highest;
}

} // namespace

CombinedDocument::CombinedDocument(const office::DocxDocument& word_template, std::string path, std::size_t rows)
    : output_(std::make_unique<Output>())
{
    auto layout = std::make_unique<Layout>();
    Layout& l = *layout;
    l.rows = rows;
    const std::string_view body_name = word_template.body().name();
    l.w = std::string(body_name.substr(0, body_name.size() - 4));
    for (const auto& [local, kind] : std::initializer_list<std::pair<const char*, Kind>>{
             {"sectPr", Kind::sect_pr},
             {"sectPrChange", Kind::sect_pr_change},
             {"bookmarkStart", Kind::bookmark_start},
             {"hyperlink", Kind::hyperlink},
             {"fldSimple", Kind::fld_simple},
             {"instrText", Kind::instr_text},
             {"footnoteReference", Kind::note_reference},
             {"endnoteReference", Kind::note_reference},
             {"commentRangeStart", Kind::comment_mark},
             {"commentRangeEnd", Kind::comment_mark},
             {"commentReference", Kind::comment_reference},
             {"sdtPr", Kind::sdt_pr},
         })
        l.kinds.emplace(l.w + local, kind);
    l.id = l.w + "id";
    l.name = l.w + "name";
    l.val = l.w + "val";
    l.type = l.w + "type";
    l.start = l.w + "start";
    l.anchor = l.w + "anchor";
    l.instr = l.w + "instr";
    l.p = l.w + "p";
    l.pPr = l.w + "pPr";
    l.pPrChange = l.w + "pPrChange";
    l.sectPr = l.w + "sectPr";
    l.r = l.w + "r";
    l.rPr = l.w + "rPr";
    l.pgNumType = l.w + "pgNumType";

    // The template's ids and bookmark names, in document order.
    for (pugi::xml_node n = word_template.body().first_child(); n;) {
        const Kind kind = l.kind_of(n);
        if (kind == Kind::doc_pr) {
            l.drawings.try_emplace(n.attribute("id").value(), l.drawings.size());
        } else if (kind != Kind::note_reference && kind != Kind::comment_mark && kind != Kind::comment_reference) {
            if (const pugi::xml_attribute a = n.attribute(l.id.c_str()))
                l.annotations.try_emplace(a.value(), l.annotations.size());
        }
        if (kind == Kind::bookmark_start)
            l.bookmarks.emplace(n.attribute(l.name.c_str()).value());
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != word_template.body() && !n.next_sibling())
            n = n.parent();
        if (!n || n == word_template.body())
            break;
        n = n.next_sibling();
    }

    Output& o = *output_;
    o.path = std::move(path);
    o.main_part = word_template.main_part();
    try {
        o.zip = std::make_unique<office::ZipReader>(word_template.path());
        const long long main_index = o.zip->index_of(o.main_part);
        if (main_index < 0)
            throw Failure("包中没有正文部件 " + o.main_part);
        o.main_index = static_cast<std::size_t>(main_index);
        o.mtime = o.zip->modified(o.main_index);
        const std::uint64_t beyond = ids_beyond_main(*o.zip, o.main_part);
        // Beyond 32 bits the other parts are not kept clear of: a reader would misread the ids.
        const auto base = [&](const IdIndex& index) {
            return beyond + index.size() * rows <= max_id ? beyond : 0;
        };
        l.annotation_base = base(l.annotations);
        l.drawing_base = base(l.drawings);
    } catch (const Failure& e) {
        throw Failure("无法生成合并文档：" + o.path + "（模板 " + word_template.path() + "：" + e.what() + "）");
    }

    // The main part around the body's content: the template with a marker for its body.
    pugi::xml_document copy;
    const std::string whole = word_template.document_xml();
    copy.load_buffer(whole.data(), whole.size(), parse_options);
    pugi::xml_node body = copy.document_element().child(body_name.data());
    while (body.first_child())
        body.remove_child(body.first_child());
    const std::string marker = "vandrel-rows-" + decimal(std::random_device{}());
    body.append_child(pugi::node_pi).set_name(marker.c_str());
    std::string text;
    StringWriter writer(text);
    copy.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    const std::string cut = "<?" + marker + "?>";
    const std::size_t at = text.find(cut);
    l.prefix = text.substr(0, at);
    l.suffix = text.substr(at + cut.size());
    layout_ = std::move(layout);
}

CombinedDocument::~CombinedDocument() = default;

const std::string& CombinedDocument::path() const
{
    return output_->path;
}

void CombinedDocument::prepare(std::string_view main_xml, std::size_t k, std::string& out) const
{
    layout_->prepare(main_xml, k, out);
}

void CombinedDocument::Layout::prepare(std::string_view main_xml, std::size_t k, std::string& out) const
{
    out.clear();
    pugi::xml_document xml;
    if (!xml.load_buffer(main_xml.data(), main_xml.size(), parse_options))
        throw Failure("无法生成合并文档（第 " + decimal(k) + " 个文档的正文无法读取）");
    pugi::xml_node body = xml.document_element().child((w + "body").c_str());
    const bool later = k > 1;
    const std::string mark = "_" + decimal(k);

    pugi::xml_node first_section;
    std::vector<pugi::xml_node> dropped;
    std::vector<pugi::xml_attribute> dropped_attributes;
    for (pugi::xml_node n = body.first_child(); n;) {
        bool descend = true;
        if (n.type() == pugi::node_element) {
            const Kind kind = kind_of(n);
            switch (kind) {
            case Kind::doc_pr:
                if (pugi::xml_attribute a = n.attribute("id"))
                    a.set_value(new_id(drawings, drawing_base, a.value(), k).c_str());
                break;
            case Kind::sect_pr:
                if (!first_section)
                    first_section = n;
                break;
            case Kind::sect_pr_change:
                // The section's former properties: no section of its own.
                descend = false;
                break;
            case Kind::comment_mark:
            case Kind::comment_reference:
                if (later)
                    dropped.push_back(n);
                break;
            case Kind::bookmark_start:
                if (later)
                    if (pugi::xml_attribute a = n.attribute(name.c_str()))
                        a.set_value((std::string(a.value()) + mark).c_str());
                break;
            case Kind::hyperlink:
                if (pugi::xml_attribute a = n.attribute(anchor.c_str()); later && a && bookmarks.count(a.value()))
                    a.set_value((std::string(a.value()) + mark).c_str());
                break;
            case Kind::fld_simple:
                if (pugi::xml_attribute a = n.attribute(instr.c_str()); later && a)
                    a.set_value(renamed_words(a.value(), bookmarks, mark).c_str());
                break;
            case Kind::instr_text:
                if (later)
                    for (pugi::xml_node t = n.first_child(); t; t = t.next_sibling())
                        if (t.type() == pugi::node_pcdata)
                            t.set_value(renamed_words(t.value(), bookmarks, mark).c_str());
                break;
            case Kind::sdt_pr:
                if (later)
                    if (pugi::xml_node sdt_id_node = n.child(id.c_str()))
                        dropped.push_back(sdt_id_node);
                break;
            case Kind::note_reference:
            case Kind::other:
                break;
            }
            if (kind != Kind::note_reference && kind != Kind::comment_mark && kind != Kind::comment_reference &&
                kind != Kind::doc_pr)
                if (pugi::xml_attribute a = n.attribute(id.c_str()))
                    a.set_value(new_id(annotations, annotation_base, a.value(), k).c_str());
            if (later)
                for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                    if (const std::string_view local = local_name(a.name()); local == "paraId" || local == "textId")
                        dropped_attributes.push_back(a);
            for (const pugi::xml_attribute a : dropped_attributes)
                n.remove_attribute(a);
            dropped_attributes.clear();
        }
        if (descend && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != body && !n.next_sibling())
            n = n.parent();
        if (n == body)
            break;
        n = n.next_sibling();
    }
    for (const pugi::xml_node n : dropped) {
        pugi::xml_node parent = n.parent();
        parent.remove_child(n);
        // A run left holding no more than its properties goes too.
        if (std::strcmp(parent.name(), r.c_str()) == 0) {
            bool empty = true;
            for (pugi::xml_node c = parent.first_child(); c && empty; c = c.next_sibling())
                empty = c.type() != pugi::node_element || std::strcmp(c.name(), rPr.c_str()) == 0;
            if (empty)
                parent.parent().remove_child(parent);
        }
    }

    // The body's own section properties close the row's last section.
    pugi::xml_node closing = body.last_child();
    while (closing && closing.type() != pugi::node_element)
        closing = closing.previous_sibling();
    if (!closing || std::strcmp(closing.name(), sectPr.c_str()) != 0)
        closing = pugi::xml_node();
    if (!closing && k < rows)
        closing = body.append_child(sectPr.c_str());
    if (!first_section)
        first_section = closing;

    // Every row begins on a new page: its first section starts with one.
    if (first_section) {
        if (pugi::xml_node start_type = first_section.child(type.c_str())) {
            pugi::xml_attribute value = start_type.attribute(val.c_str());
            (value ? value : start_type.append_attribute(val.c_str())).set_value("nextPage");
        }
    }

    // Before another row, the last section ends with a section break: the body's properties
    // go into the last paragraph, or a paragraph of their own where the body ends otherwise.
    if (closing && k < rows) {
        pugi::xml_node last = closing.previous_sibling();
        while (last && last.type() != pugi::node_element)
            last = last.previous_sibling();
        pugi::xml_node properties;
        if (last && std::strcmp(last.name(), p.c_str()) == 0) {
            properties = last.child(pPr.c_str());
            if (properties && properties.child(sectPr.c_str()))
                last = pugi::xml_node();
        } else {
            last = pugi::xml_node();
        }
        if (!last) {
            last = body.insert_child_before(p.c_str(), closing);
            properties = pugi::xml_node();
        }
        if (!properties)
            properties = last.prepend_child(pPr.c_str());
        if (const pugi::xml_node change = properties.child(pPrChange.c_str()))
            properties.insert_move_before(closing, change);
        else
            properties.append_move(closing);
    }

    for (pugi::xml_node n = body.first_child(); n; n = n.next_sibling())
        office::DocxDocument::append_xml(n, out);
}

void CombinedDocument::append(std::string_view body)
{
    Output& o = *output_;
    try {
        if (!o.stream) {
            o.file.emplace(office::u8path(o.path));
            o.stream.emplace(o.file->temp_path());
            for (std::size_t i = 0; i < o.main_index; ++i)
                o.stream->add(o.zip->stored(i));
            o.stream->begin(o.main_part, compression_level, o.mtime);
            o.stream->write(layout_->prefix);
        }
        o.stream->write(body);
    } catch (const Failure& e) {
        o.fail(e.what());
    }
}

void CombinedDocument::commit()
{
    Output& o = *output_;
    append({});
    try {
        o.stream->write(layout_->suffix);
        o.stream->end();
        for (std::size_t i = o.main_index + 1; i < o.zip->count(); ++i)
            o.stream->add(o.zip->stored(i));
        o.stream->finish();
        o.stream.reset();
        o.file->commit();
    } catch (const Failure& e) {
        o.fail(e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        o.fail(office::io_error_text(e.code()));
    }
}

} // namespace vandrel
