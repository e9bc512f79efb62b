#include "batch/combined_document.h"

#include "batch/compiled_template.h"
#include "batch/text_places.h"
#include "office/atomic_file.h"
#include "office/failure.h"
#include "office/header_copies.h"
#include "office/id_renumbering.h"
#include "office/note_copies.h"
#include "office/opc_relationships.h"
#include "office/package_additions.h"
#include "office/platform.h"
#include "office/section_break.h"
#include "office/text.h"
#include "office/xml_names.h"
#include "office/xml_part.h"
#include "office/zip_stream.h"
#include "office/zip_writer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The combined main part is deflated on the thread that writes the files, in row order: a fast
// level keeps it from holding the rows up, and rows alike compress well at any level.
constexpr int compression_level = 3;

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
    const std::string text = office::tree_text(copy);
    const std::string cut = "<?" + marker + "?>";
    const std::size_t at = text.find(cut);
    return {text.substr(0, at), text.substr(at + cut.size())};
}

} // namespace

// What every row's copy is made from, read from the template once. A copy is the row's main part
// rewritten (ids, names, sections: office/id_renumbering.h, office/section_break.h); for the rows
// between the first and the last, whose copies are alike but for their numbers, that is done
// once, on the marked template: the template rewritten with a marker where a row's number goes,
// whose substitution for a row gives its copy less the numbers, without a tree per row. The
// document fuzzer (combined_under in fuzz/targets.cpp) checks each such copy, byte for byte,
// against the copy rewritten from the row's own tree.
struct CombinedDocument::Layout {
    std::size_t rows = 0;
    // The main part's names, by the prefix it binds to WordprocessingML.
    std::optional<office::WordNames> w;
    // The template's main part before and after the body's content.
    std::string prefix, suffix;
    office::CopyIds ids;
    std::optional<office::DocxDocument> marked;
    std::unique_ptr<CompiledTemplate> marked_compiled;
    std::string marked_prefix, marked_suffix;
    // The template main part's date, which every entry written anew takes.
    std::time_t mtime = 0;
    // With all_parts, the headers, footers and notes that hold keys, of which each row has
    // copies of its own.
    office::HeaderCopies headers;
    std::vector<office::NoteCopies> notes;
    std::string main_part;
    // With pictures: the template's placeholders, and the marked template's; the stem of the
    // rows' picture parts and the prefix of their relationships' ids, which no part and id of the
    // template has; the template's relationships of the main part, and of each of headers' parts
    // that holds a placeholder.
    const PicturePlaceholders* pictures = nullptr;
    std::optional<PicturePlaceholders> marked_pictures;
    // For each of the marked template's placeholder keys, its index among the template's.
    std::vector<std::size_t> marked_keys;
    std::string picture_stem, picture_prefix;
    office::Relationships main_relationships;
    std::vector<std::optional<office::Relationships>> header_relationships;

    // Rewrites a main part's body into row k's copy (k == 0: the marked template, for a row
    // between the first and the last).
    void rewrite(pugi::xml_node body_node, std::size_t k) const
    {
        const pugi::xml_node first_section = ids.renumber(body_node, *w, k);
        office::break_sections(body_node, first_section, *w, k != 1, k != rows);
    }
    void prepare(std::string_view main_xml, const replace_dict& row, std::size_t k,
                 const std::vector<PlacedPicture>& placed, std::string& out) const;
    void prepare_parts(const std::vector<office::PartXml>& changed, std::size_t k,
                       const std::vector<PlacedPicture>& placed, CombinedRow& out) const;
    void find_row_parts(const office::DocxDocument& word_template, const replace_dict& first_row,
                        const Options& options, std::uint64_t drawings_beyond);
    void name_pictures(const office::Package& package);
    // Whether part holds a placeholder.
    bool shows_pictures(std::string_view part) const
    {
        return pictures && std::find(pictures->parts().begin(), pictures->parts().end(), part) != pictures->parts().end();
    }
    // xml (part as a row has it) with the row's pictures placed: itself where part shows none,
    // else scratch.
    std::string_view with_pictures(std::string_view part, std::string_view xml, const std::vector<PlacedPicture>& placed,
                                   std::string& scratch) const
    {
        if (!shows_pictures(part))
            return xml;
        scratch.assign(xml);
        pictures->place(part, scratch, placed);
        return scratch;
    }
};

void CombinedDocument::Layout::prepare(std::string_view main_xml, const replace_dict& row, std::size_t k,
                                       const std::vector<PlacedPicture>& placed, std::string& out) const
{
    out.clear();
    // A row that leaves a picture out comes from the tree: the tree writes the emptied run as
    // <w:r/>, the marked template's text as <w:r></w:r>, and the two paths give the same bytes.
    const bool leaves_one_out = marked_pictures && std::any_of(marked_keys.begin(), marked_keys.end(), [&](std::size_t q) {
                                    return placed[q].relationship_id.empty();
                                });
    if (k > 1 && k < rows && marked_compiled && !leaves_one_out && marked_compiled->fits(row)) {
        std::string text;
        // The pane lines of the marked template's rows go nowhere: the row's own document gave them.
        HeldLog quiet(HeldLog::Keep::nothing);
        marked_compiled->render(quiet, row, text);
        if (marked_pictures) {
            std::vector<PlacedPicture> marked_placed;
            for (const std::size_t q : marked_keys)
                marked_placed.push_back(placed[q]);
            marked_pictures->place(marked->main_part(), text, marked_placed);
        }
        const std::string_view whole = text;
        if (whole.size() >= marked_prefix.size() + marked_suffix.size() && whole.starts_with(marked_prefix) &&
            whole.ends_with(marked_suffix)) {
            ids.fill_markers(whole.substr(marked_prefix.size(), whole.size() - marked_prefix.size() - marked_suffix.size()),
                             k, out);
            return;
        }
    }
    std::string scratch;
    pugi::xml_document xml;
    if (!office::parse_xml(xml, with_pictures(main_part, main_xml, placed, scratch)))
        throw Failure("无法生成合并文档（第 " + decimal(k) + " 个文档的正文无法读取）");
    const pugi::xml_node body_node = xml.document_element().child(w->body.c_str());
    rewrite(body_node, k);
    for (pugi::xml_node n = body_node.first_child(); n; n = n.next_sibling())
        office::append_node_text(n, out);
}

void CombinedDocument::Layout::prepare_parts(const std::vector<office::PartXml>& changed, std::size_t k,
                                             const std::vector<PlacedPicture>& placed, CombinedRow& out) const
{
    const auto as_row_has = [&](const std::string& part_name, const std::string& template_xml) {
        for (const office::PartXml& c : changed)
            if (c.name == part_name)
                return c.xml;
        return std::string_view(template_xml);
    };
    const auto unreadable = [&](const std::string& part_name) {
        return Failure("无法生成合并文档（第 " + decimal(k) + " 个文档的 " + part_name + " 无法读取）");
    };
    std::string scratch;
    // The notes' copies are spliced into the template's notes part, whose relationships are
    // shared: a placeholder there is left out.
    const std::vector<PlacedPicture> none(placed.size());
    out.notes.resize(notes.size());
    for (std::size_t j = 0; j < notes.size(); ++j) {
        out.notes[j].clear();
        if (!notes[j].copy(with_pictures(notes[j].name, as_row_has(notes[j].name, notes[j].xml), none, scratch), k,
                           out.notes[j]))
            throw unreadable(notes[j].name);
    }
    out.parts.resize(headers.parts.size());
    std::string renumbered;
    for (std::size_t j = 0; j < headers.parts.size(); ++j) {
        const office::HeaderCopies::Part& part = headers.parts[j];
        const std::optional<std::string_view> xml =
            headers.copy(j, with_pictures(part.name, as_row_has(part.name, part.xml), placed, scratch), k, renumbered);
        if (!xml)
            throw unreadable(part.name);
        office::deflate_into(out.parts[j], headers.copy_name(j, k), *xml, compression_level, mtime);
    }
}

// The headers, footers and notes that hold keys of the batch, and the main part's relationships
// to the headers and footers.
void CombinedDocument::Layout::find_row_parts(const office::DocxDocument& word_template, const replace_dict& first_row,
                                              const Options& options, std::uint64_t drawings_beyond)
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
    // A header or footer that shows a row's picture is the row's own too.
    if (pictures)
        for (const std::string& part : pictures->parts())
            if (const auto kind = kinds_of.find(part); kind != kinds_of.end() &&
                (kind->second == office::PartKind::header || kind->second == office::PartKind::footer))
                names.insert(part);
    for (const auto& [part_name, kind] : notes_parts)
        if (std::optional<office::NoteCopies> copies = office::NoteCopies::read(
                word_template.package(), part_name, kind == office::PartKind::footnotes, rows)) {
            ids.notes.push_back(copies->numbering);
            notes.push_back(std::move(*copies));
        }
    if (!names.empty())
        headers.read(word_template.package(), word_template.main_part(), names, drawings_beyond, rows);
    ids.relationships = headers.relationship_index;
}

// The names and ids the rows' pictures take, clear of the template's, and the relationships
// their copies add to.
void CombinedDocument::Layout::name_pictures(const office::Package& package)
{
    const auto read = [&](const std::string& part) {
        office::Relationships relationships = office::Relationships::read(package, part);
        if (!relationships.parsed())
            throw Failure(relationships.part_name() + " 无法读取");
        relationships.around();
        return relationships;
    };
    main_relationships = read(main_part);
    header_relationships.resize(headers.parts.size());
    for (std::size_t j = 0; j < headers.parts.size(); ++j)
        if (shows_pictures(headers.parts[j].name))
            header_relationships[j] = read(headers.parts[j].name);
    picture_prefix = "rIdPicture";
    for (std::string before; before != picture_prefix;) {
        before = picture_prefix;
        picture_prefix = main_relationships.fresh_prefix(picture_prefix);
        for (const std::optional<office::Relationships>& r : header_relationships)
            if (r)
                picture_prefix = r->fresh_prefix(picture_prefix);
    }
    picture_stem = "word/media/picture-row";
    const std::vector<std::string> names = package.names();
    while (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(picture_stem); }))
        picture_stem.insert(picture_stem.size() - 3, "v");
}

struct CombinedDocument::Output {
    std::string path;
    // The template, whose entries are carried over as they are stored.
    const office::DocxDocument* word_template = nullptr;
    std::string main_part;
    std::size_t main_index = 0;
    std::optional<office::AtomicFile> file;
    // The threads that make the batch's rows.
    unsigned workers = 1;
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
    // The rows' pictures wait in a file of their own too: their entries but for the bytes, the
    // row each is of (from 1), its key and relationship id, in the order they came.
    struct SpooledPicture {
        office::ZipEntry entry;
        std::size_t row = 0, key = 0;
        std::string id;
    };
    std::vector<SpooledPicture> pictures;
    std::fstream picture_spool;
    // The content types, with the pictures' added.
    std::optional<office::ContentTypes> content_types;

    ~Output()
    {
        spool.close();
        picture_spool.close();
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

    void keep_pictures(const std::vector<CombinedPicture>& row_pictures, std::size_t k)
    {
        if (!picture_spool.is_open())
            open_spool(picture_spool, "pictures");
        for (const CombinedPicture& picture : row_pictures) {
            if (!picture_spool.write(picture.bytes.data(), static_cast<std::streamsize>(picture.bytes.size())))
                throw Failure("无法写入临时文件 " + office::path_text(spool_folder / "pictures"));
            pictures.push_back({picture.entry, k, picture.key, picture.id});
            office::add_content_type(*content_types, picture.entry.name, picture.content_type);
        }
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
                stream->add(word_template->stored_entry(i));
    }

    // The entry of part: around, with what middle writes between its head and its tail,
    // deflated as it is written, so that it is never held whole.
    void stream_part(const Layout& l, const std::string& part, const office::AroundRootEnd& around,
                     const std::function<void()>& middle)
    {
        stream->begin(part, compression_level, l.mtime);
        stream->write(around.head);
        middle();
        stream->write(around.tail);
        stream->end();
    }

    // Writes, for each row, the elements that add_row appends to a text.
    void write_rows(std::size_t rows, const std::function<void(std::size_t k, std::string& out)>& add_row)
    {
        std::string text;
        for (std::size_t k = 1; k <= rows; ++k) {
            text.clear();
            add_row(k, text);
            stream->write(text);
        }
    }

    // Each notes part with the rows' copies of its notes after the template's separators.
    void add_row_notes(const Layout& l)
    {
        std::string chunk(1 << 16, '\0');
        for (std::size_t j = 0; j < l.notes.size(); ++j)
            stream_part(l, l.notes[j].name, l.notes[j].around, [&] {
                std::fstream& spooled_notes = note_spools.at(j);
                spooled_notes.seekg(0);
                while (spooled_notes.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
                       spooled_notes.gcount() > 0)
                    stream->write(std::string_view(chunk.data(), static_cast<std::size_t>(spooled_notes.gcount())));
                if (spooled_notes.bad())
                    throw Failure("无法读取临时文件 " + office::path_text(spool_folder / ("notes" + decimal(j))));
            });
    }

    // The rows' pictures, as they were stored.
    void add_pictures()
    {
        picture_spool.seekg(0);
        std::string bytes;
        for (SpooledPicture& picture : pictures) {
            bytes.resize(picture.entry.size);
            if (!picture_spool.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
                throw Failure("无法读取临时文件 " + office::path_text(spool_folder / "pictures"));
            picture.entry.data.swap(bytes);
            stream->add(picture.entry);
            picture.entry.data.swap(bytes);
        }
    }

    // Appends the relationships from source (row k's copy of part, whose relationships are
    // from's) to row k's pictures that part shows; at: the first of row k's pictures, moved past
    // them.
    void append_picture_relationships(const Layout& l, const office::Relationships& from, const std::string& part,
                                      const std::string& source, std::size_t k, std::size_t& at, std::string& out) const
    {
        for (; at < pictures.size() && pictures[at].row < k; ++at) {
        }
        for (; at < pictures.size() && pictures[at].row == k; ++at)
            if (l.pictures->shows(part, pictures[at].key))
                from.append_element(out, pictures[at].id, office::image_relationship,
                                    office::target_of(source, pictures[at].entry.name));
    }

    // The rows' headers and footers, their relationships, and the parts that name them and the
    // rows' pictures.
    void add_row_parts(const Layout& l)
    {
        // By row, as the relationships are written (the pictures are in the file already).
        std::stable_sort(pictures.begin(), pictures.end(),
                         [](const SpooledPicture& a, const SpooledPicture& b) { return a.row < b.row; });
        spool.seekg(0);
        office::ZipEntry& entry = spooled_entry;
        const office::HeaderCopies& headers = l.headers;
        for (std::size_t i = 0; i < spooled.size(); ++i) {
            entry.set_name(headers.copy_name(i % headers.parts.size(), i / headers.parts.size() + 1));
            entry.crc = spooled[i].crc;
            entry.size = spooled[i].size;
            entry.data.resize(spooled[i].compressed);
            if (!spool.read(entry.data.data(), static_cast<std::streamsize>(entry.data.size())))
                throw Failure("无法读取临时文件 " + office::path_text(spool_folder / "parts"));
            stream->add(entry);
        }
        // A copy is beside the template's part, so that part's relationships hold for it too; a
        // copy that shows pictures has them with its pictures' after them.
        for (std::size_t j = 0; j < headers.parts.size(); ++j) {
            if (j < l.header_relationships.size() && l.header_relationships[j]) {
                const office::Relationships& from = *l.header_relationships[j];
                std::size_t at = 0;
                for (std::size_t k = 1; k <= l.rows; ++k) {
                    const std::string copy = headers.copy_name(j, k);
                    stream_part(l, office::relationships_part(copy), from.around(), [&] {
                        std::string text;
                        append_picture_relationships(l, from, headers.parts[j].name, copy, k, at, text);
                        stream->write(text);
                    });
                }
                continue;
            }
            if (headers.parts[j].relationships < 0)
                continue;
            office::ZipEntry copy = word_template->stored_entry(static_cast<std::size_t>(headers.parts[j].relationships));
            for (std::size_t k = 1; k <= l.rows; ++k) {
                copy.set_name(office::relationships_part(headers.copy_name(j, k)));
                stream->add(copy);
            }
        }
        const office::Relationships& main_relationships = l.pictures ? l.main_relationships : headers.main_relationships;
        std::size_t at = 0;
        stream_part(l, office::relationships_part(main_part), main_relationships.around(), [&] {
            write_rows(l.rows, [&](std::size_t k, std::string& out) {
                if (!headers.empty())
                    headers.append_relationships(k, out);
                if (l.pictures)
                    append_picture_relationships(l, main_relationships, main_part, main_part, k, at, out);
            });
        });
        const std::string types_part(office::Package::content_types_part);
        stream_part(l, types_part,
                    content_types ? office::around_root_end(content_types->text(), types_part)
                                  : headers.content_types.around(),
                    [&] {
                        if (!headers.empty())
                            write_rows(l.rows, [&](std::size_t k, std::string& out) { headers.append_overrides(k, out); });
                    });
    }

    // Begins the file and its main part, unless it is begun.
    void open(const Layout& l);

    [[noreturn]] void fail(const std::string& reason) const
    {
        throw Failure("无法保存文件：" + path + "（" + reason + "）");
    }
};

CombinedDocument::CombinedDocument(const office::DocxDocument& word_template, const replace_dict& first_row,
                                   std::string path, std::size_t rows, const Options& options,
                                   const PicturePlaceholders* pictures, unsigned workers)
    : output_(std::make_unique<Output>())
{
    auto layout = std::make_unique<Layout>();
    Layout& l = *layout;
    l.rows = rows;
    l.main_part = word_template.main_part();
    if (pictures && !pictures->empty())
        l.pictures = pictures;
    const pugi::xml_node template_body = word_template.body();
    l.w.emplace(std::string(office::name_prefix(template_body)));
    // The template's ids and bookmark names, in document order.
    l.ids.read(template_body, *l.w);
    l.ids.relationship_id = [&l](std::size_t i, std::size_t k) {
        return k == 0 ? l.ids.marker + "R" + decimal(i) + "." : l.headers.relationship_id(i, k);
    };

    Output& o = *output_;
    o.path = std::move(path);
    o.workers = workers;
    o.main_part = word_template.main_part();
    o.word_template = &word_template;
    try {
        const office::Package& package = word_template.package();
        const long long main_index = package.index_of(o.main_part);
        if (main_index < 0)
            throw Failure("包中没有正文部件 " + o.main_part);
        o.main_index = static_cast<std::size_t>(main_index);
        l.mtime = package.modified(o.main_part);
        const std::uint64_t beyond = office::ids_beyond(package, o.main_part);
        // Past 32 bits the other parts' ids are not kept clear of: a reader would misread ours.
        const auto base = [&](const office::IdNumbering& ids) { return ids.fits(beyond, rows) ? beyond : 0; };
        l.ids.annotations.base = base(l.ids.annotations);
        l.ids.drawings.base = base(l.ids.drawings);
        if (options.all_parts)
            l.find_row_parts(word_template, first_row, options,
                             std::max(beyond, l.ids.drawings.base + rows * l.ids.drawings.index.size()));
        const auto rewrite = [&](std::string_view part) {
            o.rewritten.insert(static_cast<std::size_t>(package.index_of(part)));
        };
        if (l.pictures) {
            l.name_pictures(package);
            o.content_types = office::ContentTypes::read(package);
            if (!o.content_types->parsed())
                throw Failure(std::string(office::Package::content_types_part) + " 无法读取");
            o.content_types->around();
        }
        if (!l.headers.empty() || l.pictures) {
            rewrite(office::Package::content_types_part);
            rewrite(office::relationships_part(o.main_part));
        }
        for (const office::NoteCopies& notes : l.notes)
            rewrite(notes.name);
    } catch (const Failure& e) {
        throw Failure("无法生成合并文档：" + o.path + "（模板 " + word_template.path() + "：" + e.what() + "）");
    }

    pugi::xml_document xml;
    office::parse_xml(xml, word_template.document_xml());
    std::tie(l.prefix, l.suffix) = around_body(xml, l.w->body.c_str());

    if (rows > 2) {
        std::random_device random;
        l.ids.marker = "vandrel" + decimal(random()) + "x" + decimal(random()) + "x";
        l.rewrite(xml.document_element().child(l.w->body.c_str()), 0);
        std::tie(l.marked_prefix, l.marked_suffix) = around_body(xml, l.w->body.c_str());
        l.marked.emplace(office::DocxDocument::from_parts({{"word/document.xml", office::tree_text(xml)}}));
        // Under the rows' options, or the text boxes and other places they add stay keys in the
        // middle rows.
        l.marked_compiled = std::make_unique<CompiledTemplate>(*l.marked, first_row, options);
        // The marked template's placeholders are the template's main part's, marked: the same
        // keys, which it numbers among its own.
        if (l.pictures) {
            l.marked_pictures.emplace(*l.marked, first_row, options);
            const std::vector<std::string>& keys = l.pictures->keys();
            for (std::size_t q = 0; q < keys.size(); ++q) {
                const auto at = std::find(l.marked_pictures->keys().begin(), l.marked_pictures->keys().end(), keys[q]);
                if ((at != l.marked_pictures->keys().end()) != l.pictures->shows(l.main_part, q))
                    l.marked_compiled.reset();
                if (at != l.marked_pictures->keys().end())
                    l.marked_keys.push_back(q);
            }
            if (l.marked_keys.size() != l.marked_pictures->keys().size())
                l.marked_compiled.reset();
        }
        if (l.marked_compiled && !l.marked_compiled->renders_as_text())
            l.marked_compiled.reset();
    }
    layout_ = std::move(layout);
}

CombinedDocument::~CombinedDocument() = default;

const std::string& CombinedDocument::path() const
{
    return output_->path;
}

void CombinedDocument::take_pictures(const LoadedPictures& loaded, std::size_t i, CombinedRow& out) const
{
    const Layout& l = *layout_;
    out.pictures.clear();
    if (!l.pictures)
        return;
    for (std::size_t key = 0; key < loaded.size(); ++key) {
        if (!loaded[key])
            continue;
        const office::ImageInfo& info = loaded[key]->info;
        CombinedPicture& picture = out.pictures.emplace_back();
        picture.key = key;
        const std::string number = decimal(i + 1) + "_" + decimal(key + 1);
        office::store_into(picture.entry, l.picture_stem + number + "." + std::string(office::image_extension(info.format)),
                           loaded[key]->bytes, l.mtime);
        picture.bytes = loaded[key]->bytes;
        picture.content_type = office::image_content_type(info.format);
        picture.id = l.picture_prefix + number;
        picture.width = info.width;
        picture.height = info.height;
    }
}

void CombinedDocument::prepare(std::string_view main_xml, const std::vector<office::PartXml>& changed,
                               const replace_dict& row, std::size_t k, CombinedRow& out) const
{
    std::vector<PlacedPicture> placed(layout_->pictures ? layout_->pictures->keys().size() : 0);
    for (const CombinedPicture& picture : out.pictures)
        placed.at(picture.key) = {picture.id, picture.width, picture.height};
    layout_->prepare(main_xml, row, k, placed, out.body);
    layout_->prepare_parts(changed, k, placed, out);
    out.k = k;
}

void CombinedDocument::Output::open(const Layout& l)
{
    if (stream)
        return;
    file.emplace(office::u8path(path));
    // The rows are appended on one thread, which would otherwise deflate them all alone: a
    // thread for every four that make rows keeps pace (deflating a row's text costs a fraction
    // of making it), and more only take cores from the rows. With one worker, its thread alone.
    stream.emplace(file->temp_path(), workers > 1 ? (workers + 3) / 4 : 0);
    add_stored(0, main_index);
    stream->begin(main_part, compression_level, l.mtime);
    stream->write(l.prefix);
}

void CombinedDocument::append(const CombinedRow& row)
{
    Output& o = *output_;
    try {
        o.open(*layout_);
        o.stream->write(row.body);
        for (const office::ZipEntry& part : row.parts)
            o.keep(part);
        if (!row.notes.empty())
            o.keep_notes(row.notes);
        if (!row.pictures.empty())
            o.keep_pictures(row.pictures, row.k);
    } catch (const Failure& e) {
        o.fail(e.what());
    }
}

void CombinedDocument::commit()
{
    Output& o = *output_;
    const Layout& l = *layout_;
    try {
        o.open(l);
        o.stream->write(l.suffix);
        o.stream->end();
        o.add_stored(o.main_index + 1, o.word_template->entry_count());
        if (o.picture_spool.is_open())
            o.add_pictures();
        if (!l.headers.empty() || l.pictures)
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
