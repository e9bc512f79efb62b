#include "batch/combined_document.h"

#include "batch/compiled_template.h"
#include "batch/text_places.h"
#include "office/atomic_file.h"
#include "office/failure.h"
#include "office/opc_relationships.h"
#include "office/platform.h"
#include "office/text.h"
#include "office/zip_reader.h"
#include "office/zip_stream.h"
#include "office/zip_writer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vandrel {

using office::decimal;

std::string combined_name_problem(const OutputNaming& naming)
{
    // The stem comes from a file name and the value holds no character a name cannot: only the
    // length can be wrong.
    if (file_name_problem(naming, combined_name).empty())
        return {};
    return "合并文档的文件名“" + naming.stem + "-" + std::string(combined_name) + ".docx”过长，请缩短模板的文件名";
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
// The combined main part is deflated on the thread that writes the files, in row order: a fast
// level keeps it from holding the rows up, and rows alike compress well at any level.
constexpr int compression_level = 3;
// The drawing ids (wp:docPr/@id) of a header or footer.
constexpr const char* drawing_ids = "//*[local-name()='docPr']/@id";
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
    // A section's headerReference or footerReference.
    section_part,
    bookmark_start,
    hyperlink,
    fld_simple,
    instr_text,
    // References whose w:id leads into a shared part (the notes, the comments).
    note_reference,
    comment_mark,
    comment_reference,
    sdt_pr,
    doc_pr,
};

// The elements a row's copy changes, by their names in the WordprocessingML namespace.
constexpr std::pair<std::string_view, Kind> kinds[] = {
    {"sectPr", Kind::sect_pr},
    {"sectPrChange", Kind::sect_pr_change},
    {"headerReference", Kind::section_part},
    {"footerReference", Kind::section_part},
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
};

// The children of a sectPr in the schema's order: a new one goes before the first that follows it.
constexpr std::string_view sect_pr_order[] = {
    "headerReference", "footerReference", "footnotePr", "endnotePr",  "type",     "pgSz",
    "pgMar",           "paperSrc",        "pgBorders",  "lnNumType",  "pgNumType", "cols",
    "formProt",        "vAlign",          "noEndnote",  "titlePg",    "textDirection",
    "bidi",            "rtlGutter",       "docGrid",    "printerSettings", "sectPrChange",
};

std::size_t sect_pr_rank(std::string_view local)
{
    const auto found = std::find(std::begin(sect_pr_order), std::end(sect_pr_order), local);
    return static_cast<std::size_t>(found - std::begin(sect_pr_order));
}

std::string_view local_name(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// A part cut before the end tag of its root element, for writing it anew with more elements there.
struct Around {
    std::string head, tail;
};

Around around_root_end(const std::string& xml, const std::string& part)
{
    const std::size_t close = xml.rfind("</");
    if (close == std::string::npos)
        throw Failure(part + " 无法读取");
    return {xml.substr(0, close), xml.substr(close)};
}

// The name of local in the namespace prefix that root carries.
std::string named_as(pugi::xml_node root, std::string_view local)
{
    const std::string_view name = root.name();
    const std::size_t colon = name.find(':');
    return std::string(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1)) +
           std::string(local);
}

struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Ids as the template writes them, to their place among the template's distinct ids.
using IdIndex = std::unordered_map<std::string, std::uint64_t, Hash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string, Hash, std::equal_to<>>;

// text with suffix after each word that is one of names: the bookmarks a field instruction
// (REF, PAGEREF, NOTEREF, HYPERLINK \l) names follow their bookmarks' new names.
std::string renamed_words(std::string_view text, const NameSet& names, std::string_view suffix)
{
    constexpr std::string_view between = " \t\r\n\"";
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = std::min(text.find_first_not_of(between, i), text.size());
        const std::size_t end = std::min(text.find_first_of(between, start), text.size());
        out.append(text.substr(i, end - i));
        if (end > start && names.count(text.substr(start, end - start)))
            out.append(suffix);
        i = end;
    }
    return out;
}

// One past the highest numeric id (w:id, wp:docPr/@id) of the package's other WordprocessingML
// parts (headers, footers, notes, comments): the copies' ids are put above them.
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
            // A part that cannot be read holds no ids that a reader would see either.
            continue;
        }
        pugi::xml_document xml;
        if (bytes.find("id=\"") == std::string::npos || !xml.load_buffer(bytes.data(), bytes.size()))
            continue;
        for (pugi::xml_node n = xml.first_child(); n;) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                if (local_name(a.name()) == "id")
                    if (const unsigned long long v = a.as_ullong(max_id); v < max_id)
                        highest = std::max<std::uint64_t>(highest, v + 1);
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

// A main part before and after its body's content.
std::pair<std::string, std::string> around_body(const pugi::xml_document& xml, const char* body_name)
{
    pugi::xml_document copy;
    copy.reset(xml);
    pugi::xml_node body = copy.document_element().child(body_name);
    while (body.first_child())
        body.remove_child(body.first_child());
    const std::string marker = "vandrel-rows-" + decimal(std::random_device{}());
    body.append_child(pugi::node_pi).set_name(marker.c_str());
    std::string text;
    StringWriter writer(text);
    copy.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    const std::string cut = "<?" + marker + "?>";
    const std::size_t at = text.find(cut);
    return {text.substr(0, at), text.substr(at + cut.size())};
}

} // namespace

// What every row's copy is made from, read from the template once. A copy is the row's main part
// rewritten (ids, names, sections); for the rows between the first and the last, whose copies are
// alike but for their numbers, that is done once, on the marked template: the template rewritten
// with a marker where a row's number goes, whose substitution for a row gives its copy less the
// numbers, without a tree per row.
struct CombinedDocument::Layout {
    std::size_t rows = 0;
    // "w:" or whatever the main part binds to WordprocessingML.
    std::string w;
    std::string body, id, name, val, type, start, anchor, instr, p, pPr, pPrChange, sectPr, r, rPr, pgNumType;
    // The template's main part before and after the body's content.
    std::string prefix, suffix;
    // The template's distinct annotation ids (w:id of bookmarks, revisions, ranges) and drawing
    // ids: row k's are numbered from base + (k - 1) * count on.
    IdIndex annotations, drawings;
    std::uint64_t annotation_base = 0, drawing_base = 0;
    NameSet bookmarks;
    // A marker followed by 'A' (annotation) or 'D' (drawing) and an index, or by 'N' (a name's
    // suffix), then '.'.
    std::string marker;
    std::optional<office::DocxDocument> marked;
    std::unique_ptr<CompiledTemplate> marked_compiled;
    std::string marked_prefix, marked_suffix;
    // The template main part's date, which every entry written anew takes.
    std::time_t mtime = 0;

    // With all_parts, the template's headers and footers that hold keys: each row has copies of
    // its own, named after the template's with part_tag and the row's number.
    struct RowPart {
        std::string name;
        // The template's XML, for a row that leaves it as it is.
        std::string xml;
        // Its drawing ids, which each copy numbers anew.
        IdIndex drawings;
        std::uint64_t drawing_base = 0;
        // The package index of its own relationships part, which each copy gets too; or -1.
        long long relationships = -1;
        // Its Override in [Content_Types].xml, or empty.
        std::string content_type;
    };
    std::vector<RowPart> row_parts;
    std::string part_tag;
    // The main part's relationships to them, which each row has of its own: the template's Id,
    // Type and Target, and the part.
    struct RowRelationship {
        std::string id, type, target;
        std::size_t part = 0;
    };
    std::vector<RowRelationship> row_relationships;
    IdIndex relationship_index;
    std::string relationship_prefix;
    // The main part's relationships and the content types, written anew with the copies' entries
    // before their ends, and the names of those entries.
    Around relationships, content_types;
    std::string relationship_element, override_element;
    // With all_parts, the footnotes and the endnotes when they hold keys: the one notes part of
    // the combined document holds each row's copies of the template's notes, numbered from base
    // on, after the template's own.
    struct RowNotes {
        std::string name;
        // The template's XML.
        std::string xml;
        // The combined document's part around the rows' notes: the template's without its own
        // notes (LibreOffice gives the references the notes in the order they stand).
        Around around;
        // The notes' element ("footnote"), the references' ("footnoteReference") and the tag of
        // their marker.
        std::string note, reference;
        char tag = 'F';
        // The template's notes (separators aside), by id.
        IdIndex ids;
        std::uint64_t base = 0;
    };
    std::vector<RowNotes> row_notes;

    // The name of row k's copy of row part j.
    std::string row_part_name(std::size_t j, std::size_t k) const
    {
        const std::string& part = row_parts[j].name;
        const std::size_t slash = part.rfind('/');
        const std::size_t dot = part.rfind('.');
        const std::size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? part.size() : dot;
        return part.substr(0, at) + part_tag + decimal(k) + part.substr(at);
    }
    // Row k's relationship id for row relationship i, or its marker for k == 0.
    std::string relationship_id(std::size_t i, std::size_t k) const
    {
        if (k == 0)
            return marker + "R" + decimal(i) + ".";
        return relationship_prefix + decimal(k) + "_" + decimal(i);
    }

    Kind kind_of(pugi::xml_node node) const
    {
        const std::string_view full = node.name();
        if (full.ends_with(":docPr") || full == "docPr")
            return Kind::doc_pr;
        if (!full.starts_with(w))
            return Kind::other;
        const std::string_view local = full.substr(w.size());
        // Most elements (paragraphs, runs, text and their properties) are told by their first
        // letter.
        if (local.empty() || std::string_view("bcefhis").find(local[0]) == std::string_view::npos)
            return Kind::other;
        for (const auto& [known, kind] : kinds)
            if (known == local)
                return kind;
        return Kind::other;
    }

    // Row k's number for the id old of index, or its marker for k == 0.
    std::string number(const IdIndex& index, std::uint64_t base, char tag, std::string_view old, std::size_t k) const
    {
        const auto found = index.find(old);
        // Substitution never adds an id that the template lacks.
        if (found == index.end())
            return std::string(old);
        if (k == 0)
            return marker + tag + decimal(found->second) + ".";
        return decimal(base + (k - 1) * index.size() + found->second);
    }

    // What row k's bookmark names end with, or its marker for k == 0.
    std::string name_suffix(std::size_t k) const { return k == 0 ? marker + "N." : "_" + decimal(k); }

    void rewrite(pugi::xml_node body_node, std::size_t k) const;
    void fill(std::string_view marked_text, std::size_t k, std::string& out) const;
    void prepare(std::string_view main_xml, const replace_dict& row, std::size_t k, std::string& out) const;
    void prepare_parts(const std::vector<office::PartXml>& changed, std::size_t k, CombinedRow& out) const;
    void find_row_notes(const office::ZipReader& zip, const std::string& name, office::PartKind kind);
    void find_row_parts(const office::DocxDocument& word_template, const replace_dict& first_row,
                        const Options& options, const office::ZipReader& zip, std::uint64_t drawings_beyond);
};

// Rewrites a main part's body into row k's copy (k == 0: the marked template, for a row between
// the first and the last).
void CombinedDocument::Layout::rewrite(pugi::xml_node body_node, std::size_t k) const
{
    const bool later = k != 1;
    const bool closes = k != rows;
    const std::string suffix_ = name_suffix(k);

    pugi::xml_node first_section;
    std::vector<pugi::xml_node> dropped;
    std::vector<pugi::xml_attribute> dropped_attributes;
    for (pugi::xml_node n = body_node.first_child(); n;) {
        bool descend = true;
        if (n.type() == pugi::node_element) {
            const Kind kind = kind_of(n);
            switch (kind) {
            case Kind::doc_pr:
                if (pugi::xml_attribute a = n.attribute("id"))
                    a.set_value(number(drawings, drawing_base, 'D', a.value(), k).c_str());
                break;
            case Kind::sect_pr:
                if (!first_section)
                    first_section = n;
                break;
            case Kind::sect_pr_change:
                // The section's former properties: no section of their own.
                descend = false;
                break;
            case Kind::section_part:
                // r:id, told from w:id by its name.
                for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                    if (local_name(a.name()) == "id" && id != a.name())
                        if (const auto found = relationship_index.find(a.value()); found != relationship_index.end())
                            a.set_value(relationship_id(found->second, k).c_str());
                break;
            case Kind::comment_mark:
            case Kind::comment_reference:
                if (later)
                    dropped.push_back(n);
                break;
            case Kind::bookmark_start:
                if (pugi::xml_attribute a = n.attribute(name.c_str()); later && a)
                    a.set_value((std::string(a.value()) + suffix_).c_str());
                break;
            case Kind::hyperlink:
                if (pugi::xml_attribute a = n.attribute(anchor.c_str()); later && a && bookmarks.count(a.value()))
                    a.set_value((std::string(a.value()) + suffix_).c_str());
                break;
            case Kind::fld_simple:
                if (pugi::xml_attribute a = n.attribute(instr.c_str()); later && a)
                    a.set_value(renamed_words(a.value(), bookmarks, suffix_).c_str());
                break;
            case Kind::instr_text:
                if (later)
                    for (pugi::xml_node t = n.first_child(); t; t = t.next_sibling())
                        if (t.type() == pugi::node_pcdata)
                            t.set_value(renamed_words(t.value(), bookmarks, suffix_).c_str());
                break;
            case Kind::sdt_pr:
                // A content control's id: Word gives one where it is missing.
                if (pugi::xml_node control_id = n.child(id.c_str()); later && control_id)
                    dropped.push_back(control_id);
                break;
            case Kind::note_reference:
                for (const RowNotes& notes : row_notes)
                    if (local_name(n.name()) == notes.reference)
                        if (pugi::xml_attribute a = n.attribute(id.c_str()))
                            a.set_value(number(notes.ids, notes.base, notes.tag, a.value(), k).c_str());
                break;
            case Kind::other:
                break;
            }
            if (kind != Kind::note_reference && kind != Kind::comment_mark && kind != Kind::comment_reference &&
                kind != Kind::doc_pr)
                if (pugi::xml_attribute a = n.attribute(id.c_str()))
                    a.set_value(number(annotations, annotation_base, 'A', a.value(), k).c_str());
            // Paragraph ids (w14:paraId, w14:textId): Word gives new ones where they are missing.
            if (later) {
                for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                    if (const std::string_view local = local_name(a.name()); local == "paraId" || local == "textId")
                        dropped_attributes.push_back(a);
                for (const pugi::xml_attribute a : dropped_attributes)
                    n.remove_attribute(a);
                dropped_attributes.clear();
            }
        }
        if (descend && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != body_node && !n.next_sibling())
            n = n.parent();
        if (n == body_node)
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
    pugi::xml_node closing = body_node.last_child();
    while (closing && closing.type() != pugi::node_element)
        closing = closing.previous_sibling();
    if (!closing || std::strcmp(closing.name(), sectPr.c_str()) != 0)
        closing = pugi::xml_node();
    // Without them the row's pages take the defaults, which an empty sectPr says as well.
    if (!closing)
        closing = body_node.append_child(sectPr.c_str());
    if (!first_section)
        first_section = closing;

    if (first_section) {
        // Each row begins on a new page,
        if (pugi::xml_node start_type = first_section.child(type.c_str())) {
            pugi::xml_attribute value = start_type.attribute(val.c_str());
            (value ? value : start_type.append_attribute(val.c_str())).set_value("nextPage");
        }
        // numbered from 1 as in its own document, unless the template says where to start.
        if (later) {
            pugi::xml_node numbering = first_section.child(pgNumType.c_str());
            if (!numbering) {
                pugi::xml_node after = first_section.first_child();
                while (after && (after.type() != pugi::node_element ||
                                 sect_pr_rank(local_name(after.name())) <= sect_pr_rank("pgNumType")))
                    after = after.next_sibling();
                numbering = after ? first_section.insert_child_before(pgNumType.c_str(), after)
                                  : first_section.append_child(pgNumType.c_str());
            }
            if (!numbering.attribute(start.c_str()))
                numbering.append_attribute(start.c_str()).set_value("1");
        }
    }

    // Before another row, the last section ends with a section break: the body's properties go
    // into the last paragraph, or into a paragraph of their own where the body ends otherwise.
    if (closing && closes) {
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
            last = body_node.insert_child_before(p.c_str(), closing);
            properties = pugi::xml_node();
        }
        if (!properties)
            properties = last.prepend_child(pPr.c_str());
        if (const pugi::xml_node change = properties.child(pPrChange.c_str()))
            properties.insert_move_before(closing, change);
        else
            properties.append_move(closing);
    }
}

// The marked template's body content for row k, with the row's numbers for the markers.
void CombinedDocument::Layout::fill(std::string_view marked_text, std::size_t k, std::string& out) const
{
    std::size_t at = 0;
    for (std::size_t hit = marked_text.find(marker); hit != std::string_view::npos; hit = marked_text.find(marker, at)) {
        out.append(marked_text.substr(at, hit - at));
        std::size_t i = hit + marker.size();
        const char tag = i < marked_text.size() ? marked_text[i++] : '\0';
        std::uint64_t index = 0;
        while (i < marked_text.size() && marked_text[i] >= '0' && marked_text[i] <= '9')
            index = index * 10 + static_cast<std::uint64_t>(marked_text[i++] - '0');
        ++i;
        if (tag == 'A')
            out += decimal(annotation_base + (k - 1) * annotations.size() + index);
        else if (tag == 'D')
            out += decimal(drawing_base + (k - 1) * drawings.size() + index);
        else if (tag == 'R')
            out += relationship_id(index, k);
        else if (const auto notes = std::find_if(row_notes.begin(), row_notes.end(),
                                                 [&](const RowNotes& n) { return n.tag == tag; });
                 notes != row_notes.end())
            out += decimal(notes->base + (k - 1) * notes->ids.size() + index);
        else
            out += name_suffix(k);
        at = std::min(i, marked_text.size());
    }
    out.append(marked_text.substr(at));
}

void CombinedDocument::Layout::prepare(std::string_view main_xml, const replace_dict& row, std::size_t k,
                                       std::string& out) const
{
    out.clear();
    if (k > 1 && k < rows && marked_compiled && marked_compiled->fits(row)) {
        thread_local std::string text;
        // The pane lines of the marked template's rows go nowhere: the row's own document gave them.
        HeldLog quiet(HeldLog::Keep::nothing);
        marked_compiled->render(quiet, row, text);
        const std::string_view whole = text;
        if (whole.size() >= marked_prefix.size() + marked_suffix.size() && whole.starts_with(marked_prefix) &&
            whole.ends_with(marked_suffix)) {
            fill(whole.substr(marked_prefix.size(), whole.size() - marked_prefix.size() - marked_suffix.size()), k, out);
            return;
        }
    }
    pugi::xml_document xml;
    if (!xml.load_buffer(main_xml.data(), main_xml.size(), parse_options))
        throw Failure("无法生成合并文档（第 " + decimal(k) + " 个文档的正文无法读取）");
    const pugi::xml_node body_node = xml.document_element().child(body.c_str());
    rewrite(body_node, k);
    for (pugi::xml_node n = body_node.first_child(); n; n = n.next_sibling())
        office::DocxDocument::append_xml(n, out);
}

void CombinedDocument::Layout::prepare_parts(const std::vector<office::PartXml>& changed, std::size_t k,
                                             CombinedRow& out) const
{
    const auto as_row_has = [&](const std::string& part_name, const std::string& template_xml) {
        for (const office::PartXml& c : changed)
            if (c.name == part_name)
                return c.xml;
        return std::string_view(template_xml);
    };
    out.notes.resize(row_notes.size());
    for (std::size_t j = 0; j < row_notes.size(); ++j) {
        const RowNotes& notes = row_notes[j];
        const std::string_view xml = as_row_has(notes.name, notes.xml);
        pugi::xml_document tree;
        if (!tree.load_buffer(xml.data(), xml.size(), parse_options))
            throw Failure("无法生成合并文档（第 " + decimal(k) + " 个文档的 " + notes.name + " 无法读取）");
        out.notes[j].clear();
        StringWriter writer(out.notes[j]);
        for (pugi::xml_node note : tree.document_element().children()) {
            if (local_name(note.name()) != notes.note)
                continue;
            for (pugi::xml_attribute a = note.first_attribute(); a; a = a.next_attribute())
                if (local_name(a.name()) == "id")
                    if (const auto found = notes.ids.find(a.value()); found != notes.ids.end()) {
                        a.set_value(decimal(notes.base + (k - 1) * notes.ids.size() + found->second).c_str());
                        note.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
                        break;
                    }
        }
    }
    out.parts.resize(row_parts.size());
    for (std::size_t j = 0; j < row_parts.size(); ++j) {
        const RowPart& part = row_parts[j];
        std::string_view xml = as_row_has(part.name, part.xml);
        std::string renumbered;
        if (!part.drawings.empty()) {
            pugi::xml_document tree;
            if (!tree.load_buffer(xml.data(), xml.size(), parse_options))
                throw Failure("无法生成合并文档（第 " + decimal(k) + " 个文档的 " + part.name + " 无法读取）");
            for (const pugi::xpath_node& d : tree.select_nodes(drawing_ids))
                if (const auto found = part.drawings.find(d.attribute().value()); found != part.drawings.end())
                    d.attribute().set_value(
                        decimal(part.drawing_base + (k - 1) * part.drawings.size() + found->second).c_str());
            StringWriter writer(renumbered);
            tree.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
            xml = renumbered;
        }
        office::deflate_into(out.parts[j], row_part_name(j, k), xml, compression_level, mtime);
    }
}

// The notes of the template's footnotes or endnotes part name, of which each row gets copies.
void CombinedDocument::Layout::find_row_notes(const office::ZipReader& zip, const std::string& part_name,
                                              office::PartKind kind)
{
    RowNotes notes;
    notes.name = part_name;
    notes.xml = zip.read_tree_part(part_name);
    const bool foot = kind == office::PartKind::footnotes;
    notes.note = foot ? "footnote" : "endnote";
    notes.reference = notes.note + "Reference";
    notes.tag = foot ? 'F' : 'E';
    pugi::xml_document tree;
    if (!tree.load_buffer(notes.xml.data(), notes.xml.size(), parse_options))
        throw Failure(part_name + " 无法读取");
    std::uint64_t beyond = 0;
    std::vector<pugi::xml_node> own;
    for (const pugi::xml_node note : tree.document_element().children()) {
        if (local_name(note.name()) != notes.note)
            continue;
        std::string_view note_type, id_text;
        for (pugi::xml_attribute a = note.first_attribute(); a; a = a.next_attribute()) {
            if (local_name(a.name()) == "type")
                note_type = a.value();
            else if (local_name(a.name()) == "id")
                id_text = a.value();
        }
        const long long value = std::atoll(std::string(id_text).c_str());
        if (value >= 0)
            beyond = std::max<std::uint64_t>(beyond, static_cast<std::uint64_t>(value) + 1);
        // Separators are the document's, named by its settings; only real notes are the rows'.
        if ((note_type.empty() || note_type == "normal") && !id_text.empty()) {
            notes.ids.try_emplace(std::string(id_text), notes.ids.size());
            own.push_back(note);
        }
    }
    for (const pugi::xml_node note : own)
        tree.document_element().remove_child(note);
    // A part of notes alone, without separators, would be left without an end tag to cut before.
    if (!tree.document_element().first_child())
        tree.document_element().append_child(pugi::node_pcdata);
    std::string text;
    StringWriter writer(text);
    tree.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    notes.around = around_root_end(text, part_name);
    // Past 32 bits the notes stay shared.
    if (notes.ids.empty() || beyond + notes.ids.size() * rows > max_id)
        return;
    notes.base = beyond;
    row_notes.push_back(std::move(notes));
}

// The headers, footers and notes that hold keys of the batch, and the main part's relationships
// to the headers and footers.
void CombinedDocument::Layout::find_row_parts(const office::DocxDocument& word_template, const replace_dict& first_row,
                                              const Options& options, const office::ZipReader& zip,
                                              std::uint64_t drawings_beyond)
{
    const TextPlaces places = text_places(word_template, first_row, options);
    const std::vector<char> keyed = keyed_units(word_template, places, first_row);
    std::unordered_map<std::string, office::PartKind> kinds_of;
    for (const office::TextPart& part : word_template.text_parts())
        kinds_of.emplace(part.name, part.kind);
    std::unordered_set<std::string> names;
    std::vector<std::pair<std::string, office::PartKind>> notes_parts;
    for (std::size_t u = 0; u < places.units.size(); ++u) {
        const std::size_t part = places.units[u].part;
        if (!keyed[u] || part == 0)
            continue;
        const office::PartKind kind = kinds_of.at(places.parts[part]);
        if (kind == office::PartKind::header || kind == office::PartKind::footer)
            names.insert(places.parts[part]);
        else if ((kind == office::PartKind::footnotes || kind == office::PartKind::endnotes) &&
                 std::none_of(notes_parts.begin(), notes_parts.end(), [&](const auto& n) { return n.second == kind; }))
            notes_parts.emplace_back(places.parts[part], kind);
    }
    for (const auto& [part_name, kind] : notes_parts)
        find_row_notes(zip, part_name, kind);
    if (names.empty())
        return;

    const std::string rels_name = office::relationships_part(word_template.main_part());
    pugi::xml_document rels;
    const std::string rels_xml = zip.read_tree_part(rels_name);
    if (!rels.load_buffer(rels_xml.data(), rels_xml.size()))
        throw Failure(rels_name + " 无法读取");
    relationships = around_root_end(rels_xml, rels_name);
    relationship_element = named_as(rels.document_element(), "Relationship");
    std::unordered_map<std::string, std::size_t> part_index;
    std::vector<std::string> ids;
    for (const pugi::xml_node n : rels.document_element().children()) {
        if (local_name(n.name()) != "Relationship")
            continue;
        ids.emplace_back(n.attribute("Id").value());
        if (std::string_view(n.attribute("TargetMode").value()) == "External")
            continue;
        const std::string target = n.attribute("Target").value();
        const std::string part = office::resolve_target(word_template.main_part(), target);
        if (!names.count(part))
            continue;
        auto [at, added] = part_index.try_emplace(part, row_parts.size());
        if (added) {
            RowPart& row_part = row_parts.emplace_back();
            row_part.name = part;
            row_part.xml = zip.read_tree_part(part);
            row_part.relationships = zip.index_of(office::relationships_part(part));
        }
        relationship_index.try_emplace(ids.back(), row_relationships.size());
        row_relationships.push_back({ids.back(), n.attribute("Type").value(), target, at->second});
    }

    // Names and ids of the copies that none of the template's has.
    relationship_prefix = "rIdVandrel";
    while (std::any_of(ids.begin(), ids.end(), [&](const std::string& i) { return i.starts_with(relationship_prefix); }))
        relationship_prefix += "x";
    const std::vector<std::string> zip_names = zip.names();
    part_tag = "-row";
    while (std::any_of(zip_names.begin(), zip_names.end(),
                       [&](const std::string& n) { return n.find(part_tag) != std::string::npos; }))
        part_tag.insert(1, "v");

    pugi::xml_document types;
    const std::string types_xml = zip.read_tree_part("[Content_Types].xml");
    if (!types.load_buffer(types_xml.data(), types_xml.size()))
        throw Failure("[Content_Types].xml 无法读取");
    content_types = around_root_end(types_xml, "[Content_Types].xml");
    override_element = named_as(types.document_element(), "Override");
    std::uint64_t beyond = drawings_beyond;
    for (RowPart& part : row_parts) {
        for (const pugi::xml_node n : types.document_element().children())
            if (local_name(n.name()) == "Override" && n.attribute("PartName").value() == "/" + part.name)
                part.content_type = n.attribute("ContentType").value();
        pugi::xml_document tree;
        if (!tree.load_buffer(part.xml.data(), part.xml.size(), parse_options))
            throw Failure(part.name + " 无法读取");
        for (const pugi::xpath_node& d : tree.select_nodes(drawing_ids))
            part.drawings.try_emplace(d.attribute().value(), part.drawings.size());
        // Past 32 bits the ids are left as they are, as for the body's.
        if (beyond + part.drawings.size() * rows > max_id)
            part.drawings.clear();
        part.drawing_base = beyond;
        beyond += part.drawings.size() * rows;
    }
}

struct CombinedDocument::Output {
    std::string path;
    std::unique_ptr<office::ZipReader> zip;
    std::string main_part;
    std::size_t main_index = 0;
    std::optional<office::AtomicFile> file;
    std::optional<office::ZipStream> stream;
    // The package indices of the parts written anew at the end: the content types and the main
    // part's relationships when the rows have parts of their own, and the notes parts.
    std::unordered_set<std::size_t> rewritten;
    // The rows' own parts wait, deflated, in a file of their own until the main part is done,
    // so that memory does not grow with the rows: their CRCs and sizes, in the order they came
    // (row after row, each row's in the order of the layout's row parts), and what else their
    // entries say.
    struct Spooled {
        std::uint32_t crc = 0;
        std::uint64_t size = 0, compressed = 0;
    };
    std::vector<Spooled> spooled;
    office::ZipEntry spooled_entry;
    std::filesystem::path spool_folder;
    std::fstream spool;
    // The rows' notes, one file per notes part of the layout.
    std::vector<std::fstream> note_spools;

    ~Output()
    {
        spool.close();
        note_spools.clear();
        std::error_code ec;
        if (!spool_folder.empty())
            std::filesystem::remove_all(spool_folder, ec);
    }

    void open_spool(std::fstream& spooled_file, const std::string& name)
    {
        if (spool_folder.empty())
            spool_folder = office::make_temp_folder("vandrel-combined-");
        spooled_file.open(spool_folder / name, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        if (!spooled_file)
            throw Failure("无法写入临时文件 " + office::path_text(spool_folder / name));
    }

    void keep(const office::ZipEntry& part)
    {
        if (!spool.is_open()) {
            open_spool(spool, "parts");
            spooled_entry = part;
            spooled_entry.data.clear();
        }
        spool.write(part.data.data(), static_cast<std::streamsize>(part.data.size()));
        if (!spool)
            throw Failure("无法写入临时文件 " + office::path_text(spool_folder / "parts"));
        spooled.push_back({part.crc, part.size, part.data.size()});
    }

    void keep_notes(const std::vector<std::string>& notes)
    {
        if (note_spools.size() < notes.size()) {
            note_spools.resize(notes.size());
            for (std::size_t j = 0; j < notes.size(); ++j)
                open_spool(note_spools[j], "notes" + decimal(j));
        }
        for (std::size_t j = 0; j < notes.size(); ++j)
            if (!note_spools[j].write(notes[j].data(), static_cast<std::streamsize>(notes[j].size())))
                throw Failure("无法写入临时文件 " + office::path_text(spool_folder / ("notes" + decimal(j))));
    }

    void add_stored(std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i)
            if (!rewritten.count(i))
                stream->add(zip->stored(i));
    }

    // The entry of part: around, with what middle writes between its head and its tail,
    // deflated as it is written, so that it is never held whole.
    void stream_part(const Layout& l, const std::string& part, const Around& around,
                     const std::function<void()>& middle)
    {
        stream->begin(part, compression_level, l.mtime);
        stream->write(around.head);
        middle();
        stream->write(around.tail);
        stream->end();
    }

    // Writes, for each row, the elements that add_row puts into an element.
    void write_rows(std::size_t rows, const std::function<void(pugi::xml_node into, std::size_t k)>& add_row)
    {
        pugi::xml_document scratch;
        pugi::xml_node into = scratch.append_child("rows");
        std::string text;
        for (std::size_t k = 1; k <= rows; ++k) {
            add_row(into, k);
            text.clear();
            StringWriter writer(text);
            for (const pugi::xml_node n : into.children())
                n.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
            stream->write(text);
            into.remove_children();
        }
    }

    // Each notes part with the rows' copies of its notes after the template's separators.
    void add_row_notes(const Layout& l)
    {
        std::string chunk(1 << 16, '\0');
        for (std::size_t j = 0; j < l.row_notes.size(); ++j)
            stream_part(l, l.row_notes[j].name, l.row_notes[j].around, [&] {
                std::fstream& spooled_notes = note_spools.at(j);
                spooled_notes.seekg(0);
                while (spooled_notes.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
                       spooled_notes.gcount() > 0)
                    stream->write(std::string_view(chunk.data(), static_cast<std::size_t>(spooled_notes.gcount())));
                if (spooled_notes.bad())
                    throw Failure("无法读取临时文件 " + office::path_text(spool_folder / ("notes" + decimal(j))));
            });
    }

    // The rows' headers and footers, their relationships, and the parts that name them.
    void add_row_parts(const Layout& l)
    {
        spool.seekg(0);
        office::ZipEntry& entry = spooled_entry;
        for (std::size_t i = 0; i < spooled.size(); ++i) {
            entry.set_name(l.row_part_name(i % l.row_parts.size(), i / l.row_parts.size() + 1));
            entry.crc = spooled[i].crc;
            entry.size = spooled[i].size;
            entry.data.resize(spooled[i].compressed);
            if (!spool.read(entry.data.data(), static_cast<std::streamsize>(entry.data.size())))
                throw Failure("无法读取临时文件 " + office::path_text(spool_folder / "parts"));
            stream->add(entry);
        }
        // A copy is beside the template's part, so that part's relationships hold for it too.
        for (std::size_t j = 0; j < l.row_parts.size(); ++j) {
            if (l.row_parts[j].relationships < 0)
                continue;
            office::ZipEntry copy = zip->stored(static_cast<std::size_t>(l.row_parts[j].relationships));
            for (std::size_t k = 1; k <= l.rows; ++k) {
                copy.set_name(office::relationships_part(l.row_part_name(j, k)));
                stream->add(copy);
            }
        }
        stream_part(l, office::relationships_part(main_part), l.relationships, [&] {
            write_rows(l.rows, [&](pugi::xml_node into, std::size_t k) {
                for (std::size_t i = 0; i < l.row_relationships.size(); ++i) {
                    const Layout::RowRelationship& r = l.row_relationships[i];
                    const std::string name = l.row_part_name(r.part, k);
                    pugi::xml_node n = into.append_child(l.relationship_element.c_str());
                    n.append_attribute("Id").set_value(l.relationship_id(i, k).c_str());
                    n.append_attribute("Type").set_value(r.type.c_str());
                    n.append_attribute("Target").set_value(
                        (r.target.substr(0, r.target.rfind('/') + 1) + name.substr(name.rfind('/') + 1)).c_str());
                }
            });
        });
        stream_part(l, "[Content_Types].xml", l.content_types, [&] {
            write_rows(l.rows, [&](pugi::xml_node into, std::size_t k) {
                for (std::size_t j = 0; j < l.row_parts.size(); ++j)
                    if (!l.row_parts[j].content_type.empty()) {
                        pugi::xml_node n = into.append_child(l.override_element.c_str());
                        n.append_attribute("PartName").set_value(("/" + l.row_part_name(j, k)).c_str());
                        n.append_attribute("ContentType").set_value(l.row_parts[j].content_type.c_str());
                    }
            });
        });
    }

    [[noreturn]] void fail(const std::string& reason) const
    {
        throw Failure("无法保存文件：" + path + "（" + reason + "）");
    }
};

CombinedDocument::CombinedDocument(const office::DocxDocument& word_template, const replace_dict& first_row,
                                   std::string path, std::size_t rows, const Options& options)
    : output_(std::make_unique<Output>())
{
    auto layout = std::make_unique<Layout>();
    Layout& l = *layout;
    l.rows = rows;
    l.body = word_template.body().name();
    l.w = l.body.substr(0, l.body.size() - 4);
    for (auto [member, local] : std::initializer_list<std::pair<std::string Layout::*, const char*>>{
             {&Layout::id, "id"},
             {&Layout::name, "name"},
             {&Layout::val, "val"},
             {&Layout::type, "type"},
             {&Layout::start, "start"},
             {&Layout::anchor, "anchor"},
             {&Layout::instr, "instr"},
             {&Layout::p, "p"},
             {&Layout::pPr, "pPr"},
             {&Layout::pPrChange, "pPrChange"},
             {&Layout::sectPr, "sectPr"},
             {&Layout::r, "r"},
             {&Layout::rPr, "rPr"},
             {&Layout::pgNumType, "pgNumType"},
         })
        l.*member = l.w + local;

    // The template's ids and bookmark names, in document order.
    const pugi::xml_node template_body = word_template.body();
    for (pugi::xml_node n = template_body.first_child(); n;) {
        if (n.type() == pugi::node_element) {
            const Kind kind = l.kind_of(n);
            if (kind == Kind::doc_pr)
                l.drawings.try_emplace(n.attribute("id").value(), l.drawings.size());
            else if (kind != Kind::note_reference && kind != Kind::comment_mark && kind != Kind::comment_reference)
                if (const pugi::xml_attribute a = n.attribute(l.id.c_str()))
                    l.annotations.try_emplace(a.value(), l.annotations.size());
            if (kind == Kind::bookmark_start)
                l.bookmarks.emplace(n.attribute(l.name.c_str()).value());
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != template_body && !n.next_sibling())
            n = n.parent();
        if (n == template_body)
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
        l.mtime = o.zip->modified(o.main_index);
        const std::uint64_t beyond = ids_beyond_main(*o.zip, o.main_part);
        // Past 32 bits the other parts' ids are not kept clear of: a reader would misread ours.
        const auto base = [&](const IdIndex& index) { return beyond + index.size() * rows <= max_id ? beyond : 0; };
        l.annotation_base = base(l.annotations);
        l.drawing_base = base(l.drawings);
        if (options.all_parts)
            l.find_row_parts(word_template, first_row, options, *o.zip,
                             std::max(beyond, l.drawing_base + rows * l.drawings.size()));
        const auto rewrite = [&](const std::string& part) {
            o.rewritten.insert(static_cast<std::size_t>(o.zip->index_of(part)));
        };
        if (!l.row_parts.empty()) {
            rewrite("[Content_Types].xml");
            rewrite(office::relationships_part(o.main_part));
        }
        for (const Layout::RowNotes& notes : l.row_notes)
            rewrite(notes.name);
    } catch (const Failure& e) {
        throw Failure("无法生成合并文档：" + o.path + "（模板 " + word_template.path() + "：" + e.what() + "）");
    }

    pugi::xml_document xml;
    const std::string whole = word_template.document_xml();
    xml.load_buffer(whole.data(), whole.size(), parse_options);
    std::tie(l.prefix, l.suffix) = around_body(xml, l.body.c_str());

    if (rows > 2) {
        std::random_device random;
        l.marker = "vandrel" + decimal(random()) + "x" + decimal(random()) + "x";
        l.rewrite(xml.document_element().child(l.body.c_str()), 0);
        std::tie(l.marked_prefix, l.marked_suffix) = around_body(xml, l.body.c_str());
        std::string marked_xml;
        StringWriter writer(marked_xml);
        xml.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        l.marked.emplace(office::DocxDocument::from_parts({{"word/document.xml", std::move(marked_xml)}}));
        // Under the rows' options, or the text boxes and other places they add stay keys in the
        // middle rows.
        l.marked_compiled = std::make_unique<CompiledTemplate>(*l.marked, first_row, options);
        if (!l.marked_compiled->renders_as_text())
            l.marked_compiled.reset();
    }
    layout_ = std::move(layout);
}

CombinedDocument::~CombinedDocument() = default;

const std::string& CombinedDocument::path() const
{
    return output_->path;
}

void CombinedDocument::prepare(std::string_view main_xml, const std::vector<office::PartXml>& changed,
                               const replace_dict& row, std::size_t k, CombinedRow& out) const
{
    layout_->prepare(main_xml, row, k, out.body);
    layout_->prepare_parts(changed, k, out);
}

void CombinedDocument::append(const CombinedRow& row)
{
    Output& o = *output_;
    try {
        if (!o.stream) {
            o.file.emplace(office::u8path(o.path));
            o.stream.emplace(o.file->temp_path());
            o.add_stored(0, o.main_index);
            o.stream->begin(o.main_part, compression_level, layout_->mtime);
            o.stream->write(layout_->prefix);
        }
        o.stream->write(row.body);
        for (const office::ZipEntry& part : row.parts)
            o.keep(part);
        if (!row.notes.empty())
            o.keep_notes(row.notes);
    } catch (const Failure& e) {
        o.fail(e.what());
    }
}

void CombinedDocument::commit()
{
    Output& o = *output_;
    const Layout& l = *layout_;
    append({});
    try {
        o.stream->write(l.suffix);
        o.stream->end();
        o.add_stored(o.main_index + 1, o.zip->count());
        if (!l.row_parts.empty())
            o.add_row_parts(l);
        o.add_row_notes(l);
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
