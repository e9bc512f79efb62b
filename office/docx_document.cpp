/*
 * Opens a Word package, parses its main part into a tree, and writes the package back with the
 * parts that were changed. open() reads the zip and finds the main part through the package's
 * officeDocument relationship. It keeps every other stored entry in a DocxPackage that clones
 * share, so a save copies those entries from memory. Headers, footers, notes and comments become
 * trees only when load_text_parts() is called; the node helpers then pick each tree's WordNames by
 * finding which tree a node belongs to. package_with() deflates the given XML into each part's
 * original place among the entries, and save() feeds it the current trees and writes the result
 * atomically.
 */
#include "office/docx_document.h"

#include "office/atomic_file.h"
#include "office/failure.h"
#include "office/opc_relationships.h"
#include "office/package.h"
#include "office/xml_part.h"
#include "office/platform.h"
#include "office/text.h"
#include "office/xml_errors.h"
#include "office/xml_names.h"
#include "office/zip_reader.h"
#include "office/zip_writer.h"


#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace vandrel::office {

namespace {

// The names Word gives the main part and its styles; a package may name others in its
// relationships.
constexpr std::string_view usual_main_part = "word/document.xml";
constexpr std::string_view usual_styles_part = "word/styles.xml";
// When the main part resolves to this name, the package is a workbook, and open() rejects it with
// a message of its own.
constexpr std::string_view workbook_part = "xl/workbook.xml";

// Grid positions beyond this are malformed input; they are not given entries.
constexpr std::size_t max_grid_columns = 4096;

// An added part that is not XML (a picture) is stored as it is: JPEG and PNG are compressed
// already, and deflating them again costs much and saves nothing.
bool stored_as_is(std::string_view name)
{
    // Any other name is stored as it is. For example, "word/media/image1.png" is stored, while
    // "word/header1.xml" and "word/_rels/document.xml.rels" are deflated.
    return !name.ends_with(".xml") && !name.ends_with(".rels");
}

} // namespace

// Held through shared_ptr by a document and by all of its clones: the package that was opened or
// built, plus what a save needs from it.
struct DocxPackage {
    explicit DocxPackage(const std::string& path) : package(path) {}
    DocxPackage(std::vector<std::pair<std::string, std::string>> parts, std::time_t mtime)
        : package(std::move(parts), mtime)
    {
    }

    Package package;
    // The main part's name, and its place among the open package's entries.
    std::string main_part;
    // Stays -1 when the main part is not a zip entry, as for a package built by from_parts.
    long long main_index = -1;
    // The date the rewritten main part carries. from_parts sets it to the time of creation.
    std::time_t main_mtime = 0;
    // Every entry of the open package as it is stored, read once, so that a save copies them
    // from memory (on any thread) instead of from the file; the main part's place stays empty.
    std::vector<ZipEntry> stored;

    // The main part's relationships; none when they cannot be read.
    Relationships main_relationships() const { return readable_relationships(main_part); }

    // source_part's relationships; none when they cannot be read: Word's own names serve then,
    // as they do for every package that Word wrote.
    Relationships readable_relationships(const std::string& source_part) const
    {
        // A read that throws and a part that is not well-formed both give an empty set.
        try {
            Relationships relationships = Relationships::read(package, source_part);
            if (relationships.parsed())
                return relationships;
        } catch (const Failure&) {
        }
        return {};
    }

    // The part that source_part's relationship of that kind leads to, when the package holds
    // it; otherwise fallback.
    std::string related_part(const std::string& source_part, std::string_view kind, std::string_view fallback) const
    {
        const Relationships relationships = readable_relationships(source_part);
        const Relationship* related = relationships.find(kind);
        // A relationship whose target the package lacks counts as missing. For example, a styles
        // relationship that names an absent part yields word/styles.xml.
        return related && package.has(related->target) ? related->target : std::string(fallback);
    }

    // The target of the package's officeDocument relationship, or word/document.xml when the
    // package does not hold that target.
    std::string find_main_part() const
    {
        // The empty source name stands for the package's own relationships.
        return related_part("", "officeDocument", usual_main_part);
    }
};

namespace {

// Compares the qualified name exactly, prefix included, so "w:p" does not match "p".
bool is(pugi::xml_node node, const std::string& name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name.c_str()) == 0;
}

std::vector<pugi::xml_node> children(pugi::xml_node parent, const std::string& name)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (is(c, name))
            out.push_back(c);
    return out;
}

pugi::xml_node child(pugi::xml_node parent, const std::string& name)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (is(c, name))
            return c;
    return {};
}

// The whole attribute must be decimal digits that fit a size_t. "3x", "", "-1", a value too large
// and a missing attribute all give fallback.
std::size_t number_value(pugi::xml_node element, const std::string& attribute, std::size_t fallback)
{
    const char* text = element.attribute(attribute.c_str()).value();
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), n);
    return ec == std::errc() && *end == '\0' ? n : fallback;
}

// Text nodes of w:t are copied, w:tab becomes '\t', and w:br and w:cr become '\n'. Every other
// child, such as run properties or drawings, adds nothing.
void append_text(const WordNames& n, pugi::xml_node run, std::string& out)
{
    for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (is(c, n.t)) {
            for (pugi::xml_node d = c.first_child(); d; d = d.next_sibling())
                if (d.type() == pugi::node_pcdata || d.type() == pugi::node_cdata)
                    out += d.value();
        } else if (is(c, n.tab)) {
            out += '\t';
        } else if (is(c, n.br) || is(c, n.cr)) {
            out += '\n';
        }
    }
}

// The inverse of append_text. Text is split into w:t pieces at tabs and line breaks, and each '\r'
// or '\n' gives its own w:br. So "a\tb\r\n" becomes t("a"), tab, t("b"), br, br.
// xml:space="preserve" keeps leading and trailing spaces.
void write_text(const WordNames& n, pugi::xml_node run, std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\t') {
            run.append_child(n.tab.c_str());
            ++i;
        } else if (c == '\n' || c == '\r') {
            run.append_child(n.br.c_str());
            ++i;
        } else {
            std::size_t j = text.find_first_of("\t\n\r", i);
            if (j == std::string_view::npos)
                j = text.size();
            pugi::xml_node t = run.append_child(n.t.c_str());
            t.append_attribute("xml:space").set_value("preserve");
            t.append_child(pugi::node_pcdata).set_value(text.data() + i, j - i);
            i = j;
        }
    }
}

// New block content goes before the body's closing section properties.
pugi::xml_node append_block(const WordNames& n, pugi::xml_node body, const std::string& name)
{
    // Text and comment nodes after the last element are skipped, so a trailing newline does not
    // hide the sectPr.
    pugi::xml_node last = body.last_child();
    while (last && last.type() != pugi::node_element)
        last = last.previous_sibling();
    if (last && is(last, n.sectPr))
        return body.insert_child_before(name.c_str(), last);
    return body.append_child(name.c_str());
}

bool same_ascii_letters(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// Parses xml, the part called part, into tree; what went wrong (naming the part), or "".
std::string parse_tree(pugi::xml_document& tree, std::string_view xml, const std::string& part)
{
    // The offset in the message is the parser's byte offset into xml.
    const pugi::xml_parse_result result = parse_xml(tree, xml, keep_everything);
    if (!result)
        return part + " 不是有效的 XML，第 " + decimal_signed(result.offset) + " 字节处：" +
               std::string(xml_error_text(result.status));
    // A document type declaration (its entities are never expanded here) copied into a part
    // written anew makes a document Word refuses to open.
    while (const pugi::xml_node declaration = tree.find_child([](pugi::xml_node n) { return n.type() == pugi::node_doctype; }))
        tree.remove_child(declaration);
    if (too_deep(tree))
        return part + " 的元素嵌套超过 " + decimal(max_nesting) + " 层";

    // The tree is always written back as UTF-8, so the declaration must say so.
    for (pugi::xml_node n = tree.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_declaration)
            continue;
        pugi::xml_attribute encoding = n.attribute("encoding");
        // A declaration without an encoding is left alone; an encoding that names anything other
        // than UTF-8, in any case, is replaced.
        if (encoding && !same_ascii_letters(encoding.value(), "utf-8"))
            encoding.set_value("UTF-8");
    }
    return {};
}

// tree_xml cut around nodes, as document_xml_around says.
std::vector<std::string> tree_xml_around(const pugi::xml_document& tree, const std::vector<pugi::xml_node>& nodes);

} // namespace

// A parsed text part. It has names of its own because its prefix may differ from the main part's.
struct DocxDocument::LoadedPart {
    std::string name;
    std::unique_ptr<pugi::xml_document> xml;
    std::shared_ptr<const WordNames> names;
    // Its place among the open package's entries and its date, for a save that writes it anew.
    long long index = -1;
    std::time_t mtime = 0;
    // Set only by mark_changed; save() writes anew only the parts marked this way.
    bool changed = false;
};

DocxDocument::DocxDocument() = default;
DocxDocument::DocxDocument(DocxDocument&&) noexcept = default;
DocxDocument& DocxDocument::operator=(DocxDocument&&) noexcept = default;
DocxDocument::~DocxDocument() = default;

DocxDocument DocxDocument::open(const std::string& path)
{
    std::shared_ptr<DocxPackage> package;
    // Only a Failure from opening gets the compound-file check; any other Failure is thrown again
    // unchanged.
    try {
        package = std::make_shared<DocxPackage>(path);
    } catch (const Failure&) {
        if (is_compound_file(path))
            throw Failure("不是 .docx 格式的 Word 文档：" + path +
                          "（这是旧版 Word 的 .doc 文件，或设置了打开密码的文档；请在 Word 中取消密码并另存为 .docx）");
        throw;
    }
    const ZipReader& zip = *package->package.zip();
    package->main_part = package->find_main_part();
    package->main_index = zip.index_of(package->main_part);
    if (package->main_index < 0 || package->main_part == workbook_part) {
        if (zip.has(workbook_part))
            throw Failure("不是 Word 文档：" + path + "（这是一个 Excel 工作簿，只是扩展名为 .docx）");
        // An entry named with backslashes instead of slashes gets its own message.
        if (zip.has(windows_name(package->main_part)))
            throw Failure("Word 文档无法读取：" + path + "（包中各部件的名称用的是 Windows 式的反斜杠，如 " +
                          windows_name(package->main_part) +
                          "，这是写出它的程序的错误；请在 Word 或 WPS 中打开它并重新保存后再使用）");
        throw Failure("不是 Word 文档：" + path + "（包中没有正文部件 " + package->main_part + "）");
    }
    const auto main_index = static_cast<std::size_t>(package->main_index);
    package->main_mtime = zip.modified(main_index);
    package->stored.resize(zip.count());
    try {
        for (std::size_t i = 0; i < package->stored.size(); ++i)
            if (i != main_index)
                package->stored[i] = zip.stored(i);
    } catch (const Failure& e) {
        throw Failure("Word 文档已损坏：" + path + "（" + e.what() + "）");
    }

    DocxDocument doc;
    // parse() runs before package_ is set, so a failure there leaves no document behind.
    doc.parse(zip.read_tree_part(package->main_part), path, package->main_part);
    doc.package_ = std::move(package);
    return doc;
}

// The package is built from name and byte pairs, all dated now. It has no zip, so main_index stays
// -1 and stored stays empty, and package_with takes the branch without a zip.
DocxDocument DocxDocument::from_parts(std::vector<std::pair<std::string, std::string>> parts)
{
    const std::time_t now = std::time(nullptr);
    auto package = std::make_shared<DocxPackage>(std::move(parts), now);
    package->main_mtime = now;
    package->main_part = package->find_main_part();
    DocxDocument doc;
    doc.parse(package->package.read(package->main_part), "新建文档", package->main_part);
    doc.package_ = std::move(package);
    return doc;
}

// Throws Failure when xml is not well-formed, when the root has no Word prefix, or when the root
// has no body child.
void DocxDocument::parse(std::string_view xml, const std::string& what, const std::string& part)
{
    xml_ = std::make_unique<pugi::xml_document>();
    if (const std::string problem = parse_tree(*xml_, xml, part); !problem.empty())
        throw Failure("Word 文档已损坏：" + what + "（" + problem + "）");
    const pugi::xml_node root = xml_->document_element();
    std::string prefix;
    if (!word_prefix_of(root, prefix))
        throw Failure("不是 Word 文档：" + what + "（" + part + " 不是 Word 正文）");
    names_ = std::make_shared<const WordNames>(prefix);
    if (!child(root, names_->body))
        throw Failure("Word 文档已损坏：" + what + "（" + part + " 中没有正文 w:body）");
}

// The trees are deep copies, so editing a clone leaves this document's trees untouched. The
// package and names are shared.
DocxDocument DocxDocument::clone() const
{
    DocxDocument copy;
    copy.package_ = package_;
    copy.names_ = names_;
    copy.xml_ = std::make_unique<pugi::xml_document>();
    copy.xml_->reset(*xml_);
    for (const LoadedPart& part : parts_) {
        LoadedPart& mine = copy.parts_.emplace_back();
        mine.name = part.name;
        mine.xml = std::make_unique<pugi::xml_document>();
        mine.xml->reset(*part.xml);
        mine.names = part.names;
        mine.index = part.index;
        mine.mtime = part.mtime;
        mine.changed = part.changed;
    }
    return copy;
}

// node.root() is the document node of the tree the node lives in, and it is compared with each
// loaded part's tree. Nodes of the main tree, or any node when no parts are loaded, get the main
// part's names.
const WordNames& DocxDocument::names_of(pugi::xml_node node) const
{
    if (parts_.empty())
        return *names_;
    const pugi::xml_node root = node.root();
    for (const LoadedPart& part : parts_)
        if (root == *part.xml)
            return *part.names;
    return *names_;
}

const DocxDocument::LoadedPart* DocxDocument::loaded(std::string_view name) const
{
    for (const LoadedPart& part : parts_)
        if (part.name == name)
            return &part;
    return nullptr;
}

// With a readable relationships part for the main part, only the non-external header, footer,
// footnotes, endnotes and comments targets that the package holds are returned, in package order
// and without the main part. A relationships part that throws or is not well-formed gives nothing.
// Without a relationships part, Word's usual names are used instead.
std::vector<TextPart> DocxDocument::text_parts() const
{
    const std::vector<std::string> names = part_names();
    const auto kind_of = [](std::string_view kind) -> std::optional<PartKind> {
        if (kind == "header")
            return PartKind::header;
        if (kind == "footer")
            return PartKind::footer;
        if (kind == "footnotes")
            return PartKind::footnotes;
        if (kind == "endnotes")
            return PartKind::endnotes;
        if (kind == "comments")
            return PartKind::comments;
        return std::nullopt;
    };
    std::vector<TextPart> out;
    Relationships relationships;
    try {
        relationships = Relationships::read(package_->package, package_->main_part);
    } catch (const Failure&) {
        return out;
    }
    if (relationships.exists()) {
        if (!relationships.parsed())
            return out;
        std::unordered_map<std::string, PartKind> named;
        for (const Relationship& r : relationships.all())
            if (const std::optional<PartKind> kind = kind_of(r.kind); kind && !r.external)
                named.emplace(r.target, *kind);
        for (const std::string& name : names)
            if (const auto it = named.find(name); it != named.end() && name != package_->main_part)
                out.push_back({name, it->second});
        return out;
    }
    for (const std::string& name : names) {
        if (!name.ends_with(".xml"))
            continue;
        if (name.starts_with("word/header"))
            out.push_back({name, PartKind::header});
        else if (name.starts_with("word/footer"))
            out.push_back({name, PartKind::footer});
        else if (name == "word/footnotes.xml")
            out.push_back({name, PartKind::footnotes});
        else if (name == "word/endnotes.xml")
            out.push_back({name, PartKind::endnotes});
        else if (name == "word/comments.xml")
            out.push_back({name, PartKind::comments});
    }
    return out;
}

// Replaces any parts loaded earlier, so their edits are lost. A part that cannot be read or parsed
// adds a problem text; a part whose root is not Word XML is skipped without one. Returns the
// problems.
std::vector<std::string> DocxDocument::load_text_parts()
{
    std::vector<std::string> problems;
    parts_.clear();
    for (const TextPart& text_part : text_parts()) {
        LoadedPart loading;
        loading.name = text_part.name;
        loading.xml = std::make_unique<pugi::xml_document>();
        std::string bytes;
        try {
            bytes = part(text_part.name);
        } catch (const Failure& e) {
            problems.push_back(e.what());
            continue;
        }
        if (std::string problem = parse_tree(*loading.xml, bytes, text_part.name); !problem.empty()) {
            problems.push_back(std::move(problem));
            continue;
        }
        std::string prefix;
        if (!word_prefix_of(loading.xml->document_element(), prefix))
            continue;
        loading.names = std::make_shared<const WordNames>(prefix);
        loading.index = package_->package.index_of(text_part.name);
        // A part that is not a package entry takes the main part's date.
        loading.mtime = loading.index >= 0 ? package_->package.modified(text_part.name) : package_->main_mtime;
        parts_.push_back(std::move(loading));
    }
    return problems;
}

pugi::xml_node DocxDocument::part_root(std::string_view name) const
{
    const LoadedPart* part = loaded(name);
    return part ? part->xml->document_element() : pugi::xml_node();
}

// A name that is not loaded changes nothing.
void DocxDocument::mark_changed(std::string_view name)
{
    for (LoadedPart& part : parts_)
        if (part.name == name)
            part.changed = true;
}

std::vector<std::string> DocxDocument::changed_parts() const
{
    std::vector<std::string> out;
    for (const LoadedPart& part : parts_)
        if (part.changed)
            out.push_back(part.name);
    return out;
}

const std::string& DocxDocument::word_prefix(pugi::xml_node node) const
{
    return names_of(node).prefix;
}

const std::string& DocxDocument::path() const
{
    return package_->package.path();
}

pugi::xml_node DocxDocument::body() const
{
    return child(xml_->document_element(), names_->body);
}

// Only direct children of the body are returned, so paragraphs inside tables are left out.
std::vector<pugi::xml_node> DocxDocument::paragraphs() const
{
    return children(body(), names_->p);
}

std::vector<pugi::xml_node> DocxDocument::runs(pugi::xml_node paragraph) const
{
    return children(paragraph, names_of(paragraph).r);
}

std::vector<pugi::xml_node> DocxDocument::tables() const
{
    return children(body(), names_->tbl);
}

// Gives one entry per grid column a cell covers, so a spanned cell repeats. A cell that continues
// a vertical merge stands for the cell that started the merge. For example, row one holds A
// (gridSpan 2) and B, giving [A,A,B]. Row two holds C (vMerge, span 2) and D, giving [A,A,D].
// Columns left empty by gridBefore are dropped.
std::vector<std::vector<pugi::xml_node>> DocxDocument::cell_entries(pugi::xml_node table) const
{
    const WordNames& n = names_of(table);
    std::vector<std::vector<pugi::xml_node>> out;
    // The row above, by grid position; a null node where it has no cell.
    std::vector<pugi::xml_node> above;
    for (pugi::xml_node tr : children(table, n.tr)) {
        std::vector<pugi::xml_node> here;
        // No gridBefore means the row starts at column 0.
        std::size_t column = number_value(child(child(tr, n.trPr), n.gridBefore), n.val, 0);
        for (pugi::xml_node tc : children(tr, n.tc)) {
            const pugi::xml_node tcPr = child(tc, n.tcPr);
            // A gridSpan of 0 counts as 1.
            const std::size_t span = std::max<std::size_t>(1, number_value(child(tcPr, n.gridSpan), n.val, 1));
            const pugi::xml_node vMerge = child(tcPr, n.vMerge);
            // A vMerge without a val continues the merge, because only "restart" starts one.
            const bool continues = vMerge && std::strcmp(vMerge.attribute(n.val.c_str()).value(), "restart") != 0;
            for (std::size_t s = 0; s < span && column < max_grid_columns; ++s, ++column) {
                if (here.size() <= column)
                    here.resize(column + 1);
                // above already holds resolved cells, so a chain of continuing cells resolves to
                // the top cell. A continuing cell with nothing above it in its column stands for
                // itself.
                here[column] = continues && column < above.size() && above[column] ? above[column] : tc;
            }
        }
        std::vector<pugi::xml_node>& entries = out.emplace_back();
        for (pugi::xml_node cell : here)
            if (cell)
                entries.push_back(cell);
        above = std::move(here);
    }
    return out;
}

std::string DocxDocument::run_text(pugi::xml_node run) const
{
    std::string out;
    append_text(names_of(run), run, out);
    return out;
}

// Only the run properties survive. Text, tabs, breaks and every other child are removed before the
// new text is written.
void DocxDocument::set_run_text(pugi::xml_node run, std::string_view text) const
{
    const WordNames& n = names_of(run);
    for (pugi::xml_node c = run.first_child(); c;) {
        const pugi::xml_node next = c.next_sibling();
        if (!is(c, n.rPr))
            run.remove_child(c);
        c = next;
    }
    write_text(n, run, text);
}

// Only runs that are direct children count, so text in runs inside other elements, such as
// hyperlinks, is not read.
std::string DocxDocument::paragraph_text(pugi::xml_node paragraph) const
{
    const WordNames& n = names_of(paragraph);
    std::string out;
    for (pugi::xml_node c = paragraph.first_child(); c; c = c.next_sibling())
        if (is(c, n.r))
            append_text(n, c, out);
    return out;
}

// The cell's direct paragraphs are joined with '\n'. Text in nested tables is not included.
std::string DocxDocument::cell_text(pugi::xml_node cell) const
{
    const WordNames& n = names_of(cell);
    std::string out;
    bool first = true;
    for (pugi::xml_node c = cell.first_child(); c; c = c.next_sibling()) {
        if (!is(c, n.p))
            continue;
        if (!first)
            out += '\n';
        first = false;
        out += paragraph_text(c);
    }
    return out;
}

namespace {

bool holds_characters(const WordNames& n, pugi::xml_node run)
{
    // An empty w:t does not count, so a run holding only spaces still counts but "" does not.
    for (pugi::xml_node t = run.first_child(); t; t = t.next_sibling())
        if (is(t, n.t))
            for (pugi::xml_node d = t.first_child(); d; d = d.next_sibling())
                if ((d.type() == pugi::node_pcdata || d.type() == pugi::node_cdata) && *d.value() != '\0')
                    return true;
    return false;
}

// The run whose format a rewritten cell takes: the first of the cell's own runs that holds
// characters, where a key stands as a rule, else the first run, so that rewriting a cell again
// keeps the format it was given.
pugi::xml_node format_run(const WordNames& n, pugi::xml_node cell)
{
    pugi::xml_node first;
    for (pugi::xml_node p = cell.first_child(); p; p = p.next_sibling()) {
        if (!is(p, n.p))
            continue;
        for (pugi::xml_node r = p.first_child(); r; r = r.next_sibling()) {
            if (!is(r, n.r))
                continue;
            if (holds_characters(n, r))
                return r;
            if (!first)
                first = r;
        }
    }
    return first;
}

} // namespace

// The result is one paragraph with one run. It keeps the first paragraph's properties and the
// format run's properties, and nothing else except tcPr. The order matters: the new paragraph is
// appended and the properties are moved into it first, so removing everything before it no longer
// takes them along.
void DocxDocument::set_cell_text(pugi::xml_node cell, std::string_view text) const
{
    const WordNames& n = names_of(cell);
    // The properties are moved into the new paragraph before the old content goes.
    const pugi::xml_node paragraph_properties = child(child(cell, n.p), n.pPr);
    // When the cell has no run, format_run gives a null node, and child() of that is null, so no
    // properties are copied.
    const pugi::xml_node run_properties = child(format_run(n, cell), n.rPr);
    pugi::xml_node paragraph = cell.append_child(n.p.c_str());
    if (paragraph_properties)
        paragraph.append_move(paragraph_properties);
    pugi::xml_node run = paragraph.append_child(n.r.c_str());
    if (run_properties)
        run.append_move(run_properties);
    for (pugi::xml_node c = cell.first_child(); c != paragraph;) {
        const pugi::xml_node next = c.next_sibling();
        if (!is(c, n.tcPr))
            cell.remove_child(c);
        c = next;
    }
    write_text(n, run, text);
}

pugi::xml_node DocxDocument::append_paragraph()
{
    return append_block(*names_, body(), names_->p);
}

pugi::xml_node DocxDocument::append_run(pugi::xml_node paragraph, std::string_view text)
{
    // The run is named with the main part's names.
    pugi::xml_node run = paragraph.append_child(names_->r.c_str());
    write_text(*names_, run, text);
    return run;
}

pugi::xml_node DocxDocument::append_table(std::size_t rows, std::size_t columns, int width_twips)
{
    const WordNames& n = *names_;
    pugi::xml_node table = append_block(n, body(), n.tbl);
    pugi::xml_node tblW = table.append_child(n.tblPr.c_str()).append_child(n.tblW.c_str());
    tblW.append_attribute(n.w.c_str()).set_value(width_twips);
    tblW.append_attribute(n.type.c_str()).set_value("dxa");

    // Each column gets the whole division, and the last column also takes the remainder. For 10000
    // twips and 3 columns the widths are 3333, 3333 and 3334. With 0 columns there are no grid
    // columns and the rows have no cells.
    std::vector<int> widths(columns, columns ? width_twips / static_cast<int>(columns) : 0);
    if (!widths.empty())
        widths.back() += width_twips - widths.back() * static_cast<int>(columns);
    pugi::xml_node grid = table.append_child(n.tblGrid.c_str());
    for (int w : widths)
        grid.append_child(n.gridCol.c_str()).append_attribute(n.w.c_str()).set_value(w);

    for (std::size_t r = 0; r < rows; ++r) {
        pugi::xml_node tr = table.append_child(n.tr.c_str());
        for (int w : widths) {
            pugi::xml_node tc = tr.append_child(n.tc.c_str());
            pugi::xml_node tcW = tc.append_child(n.tcPr.c_str()).append_child(n.tcW.c_str());
            tcW.append_attribute(n.w.c_str()).set_value(w);
            tcW.append_attribute(n.type.c_str()).set_value("dxa");
            // A cell must end with a paragraph.
            tc.append_child(n.p.c_str());
        }
    }
    return table;
}

void DocxDocument::set_table_style(pugi::xml_node table, std::string_view style_name)
{
    // The styles part is parsed again on every call and is never changed here.
    const std::string styles_part = package_->related_part(package_->main_part, "styles", usual_styles_part);
    XmlPart styles;
    if (!parse_part(package_->package, styles_part, styles, keep_everything))
        throw Failure("文档的样式部件 " + styles_part + " 已损坏");
    const pugi::xml_node root = styles.root();
    std::string prefix = "w:";
    // When the root's prefix cannot be found, "w:" is assumed.
    word_prefix_of(root, prefix);
    const WordNames s(prefix);

    std::string id;
    // Styles are matched by their display name and type "table"; the first match gives the
    // styleId.
    for (pugi::xml_node style : children(root, s.style)) {
        if (std::strcmp(style.attribute(s.type.c_str()).value(), "table") == 0 &&
            style_name == child(style, s.name).attribute(s.val.c_str()).value()) {
            id = style.attribute(s.styleId.c_str()).value();
            break;
        }
    }
    if (id.empty())
        throw Failure("文档的样式中没有表格样式“" + std::string(style_name) + "”");

    const WordNames& n = *names_;
    pugi::xml_node tblPr = child(table, n.tblPr);
    if (!tblPr)
        tblPr = table.prepend_child(n.tblPr.c_str());
    // An existing style reference is replaced rather than doubled. tblPr is created first when the
    // table has none.
    if (pugi::xml_node old = child(tblPr, n.tblStyle))
        tblPr.remove_child(old);
    // The schema puts the style first in the table properties.
    tblPr.prepend_child(n.tblStyle.c_str()).append_attribute(n.val.c_str()).set_value(id.c_str());
}

// Counts tc elements rather than grid columns, so in rows with gridSpan or gridBefore the index
// differs from the positions in cell_entries. An out-of-range row or column gives a null node.
pugi::xml_node DocxDocument::cell(pugi::xml_node table, std::size_t row, std::size_t column) const
{
    const std::vector<pugi::xml_node> trs = children(table, names_->tr);
    if (row >= trs.size())
        return {};
    const std::vector<pugi::xml_node> tcs = children(trs[row], names_->tc);
    return column < tcs.size() ? tcs[column] : pugi::xml_node();
}

std::string DocxDocument::document_xml() const
{
    return tree_text(*xml_);
}

// Either nodes.size() + 1 pieces, split at the nodes in document order, or none when the cut
// fails.
std::vector<std::string> DocxDocument::document_xml_around(const std::vector<pugi::xml_node>& nodes) const
{
    return tree_xml_around(*xml_, nodes);
}

std::string DocxDocument::part_xml(std::string_view name) const
{
    const LoadedPart* part = loaded(name);
    // Only parts loaded by load_text_parts can be written this way; any other name throws.
    if (!part)
        throw Failure("文档缺少部件 " + std::string(name));
    return tree_text(*part->xml);
}

std::vector<std::string> DocxDocument::part_xml_around(std::string_view name,
                                                       const std::vector<pugi::xml_node>& nodes) const
{
    const LoadedPart* part = loaded(name);
    // Unlike part_xml, a part that is not loaded gives no pieces instead of throwing.
    if (!part)
        return {};
    return tree_xml_around(*part->xml, nodes);
}

namespace {

std::vector<std::string> tree_xml_around(const pugi::xml_document& tree, const std::vector<pugi::xml_node>& nodes)
{
    std::vector<std::string> pieces;
    if (nodes.empty()) {
        pieces.push_back(tree_text(tree));
        return pieces;
    }
    // The cut is made on a copy: each node gives way to a marker, and the text is split at the
    // markers. A copy lists its nodes in the same order, so one walk over both finds them.
    pugi::xml_document copy;
    copy.reset(tree);
    // The pieces follow document order, not the order of nodes. A node that lies inside another
    // wanted node is never reached, because a found node's subtree is skipped. The cut then finds
    // fewer nodes and gives nothing.
    std::unordered_set<pugi::xml_node, NodeHash> wanted(nodes.begin(), nodes.end());
    std::vector<pugi::xml_node> found;
    found.reserve(nodes.size());
    // a walks the tree and b walks the copy in lockstep, depth first, stopping once every wanted
    // node is found.
    for (pugi::xml_node a = tree.first_child(), b = copy.first_child(); a && found.size() < nodes.size();) {
        if (wanted.count(a)) {
            found.push_back(b);
        } else if (a.first_child()) {
            a = a.first_child();
            b = b.first_child();
            continue;
        }
        while (a && !a.next_sibling()) {
            a = a.parent();
            b = b.parent();
            // Climbing back to the document node ends the walk.
            if (a == tree)
                a = pugi::xml_node();
        }
        if (a) {
            a = a.next_sibling();
            b = b.next_sibling();
        }
    }
    if (found.size() != nodes.size())
        return {};

    std::random_device random;
    // The random marker makes it unlikely that the document's own text contains it. If it does,
    // the piece count check below rejects the cut.
    const std::string marker = "vandrel-cut-" + decimal(random()) + decimal(random());
    for (pugi::xml_node node : found) {
        // Only the copy loses the node; the tree itself is untouched. Each removed node leaves a
        // processing instruction that is written as <?marker?>.
        node.parent().insert_child_before(pugi::node_pi, node).set_name(marker.c_str());
        node.parent().remove_child(node);
    }
    const std::string whole = tree_text(copy);

    const std::string cut = "<?" + marker + "?>";
    std::size_t from = 0;
    for (std::size_t at = whole.find(cut); at != std::string::npos; at = whole.find(cut, from)) {
        pieces.push_back(whole.substr(from, at - from));
        from = at + cut.size();
    }
    pieces.push_back(whole.substr(from));
    if (pieces.size() != nodes.size() + 1)
        return {};
    return pieces;
}

} // namespace

void DocxDocument::append_xml(pugi::xml_node node, std::string& out)
{
    append_node_text(node, out);
}

std::string DocxDocument::package_with(std::string_view main_xml) const
{
    ZipLayout layout;
    package_with(main_xml, layout);
    return layout.joined();
}

void DocxDocument::package_with(std::string_view main_xml, ZipLayout& out) const
{
    package_with(main_xml, {}, out);
}

void DocxDocument::package_with(std::string_view main_xml, const std::vector<PartXml>& others, ZipLayout& out) const
{
    package_with(main_xml, others, {}, out);
}

// When there is a zip, each text part must be a loaded package entry other than the main part. No
// added part may be named as the main part. With a zip, entries keep their original order: the
// main and rewritten parts replace their entries, the rest are shared as stored, and new parts
// follow in the order given. Without a zip, every part is deflated anew with the main part's date.
void DocxDocument::package_with(std::string_view main_xml, const std::vector<PartXml>& text_parts,
                                const std::vector<PartXml>& added, ZipLayout& out) const
{
    const Package& package = package_->package;
    std::vector<PartXml> others;
    for (const PartXml& part : text_parts) {
        const LoadedPart* text_part = loaded(part.name);
        if (package.zip() && (!text_part || text_part->index < 0 || text_part->index == package_->main_index))
            throw Failure("文档缺少部件 " + std::string(part.name));
        others.push_back(part);
    }
    for (const PartXml& part : added) {
        if (part.name == package_->main_part)
            throw Failure("文档缺少部件 " + std::string(part.name));
        others.push_back(part);
    }
    if (package.zip()) {
        // The entries written anew are copied into the layout: they go with this call.
        ZipEntry main;
        std::vector<ZipEntry> fresh(others.size());
        std::vector<long long> fresh_index;
        deflate_into(main, package_->main_part, main_xml, compression_level, package_->main_mtime);
        for (std::size_t k = 0; k < others.size(); ++k) {
            // A part of the package is written in its place, a new one after them all.
            const long long index = package.index_of(others[k].name);
            const LoadedPart* part = loaded(others[k].name);
            // The date comes from the loaded part if there is one, else from the package entry,
            // else from the main part.
            const std::time_t mtime = part ? part->mtime : index >= 0 ? package.modified(others[k].name)
                                                                      : package_->main_mtime;
            // Only added parts may be stored as is; text parts are always deflated.
            if (k >= text_parts.size() && stored_as_is(others[k].name))
                store_into(fresh[k], others[k].name, others[k].xml, mtime);
            else
                deflate_into(fresh[k], others[k].name, others[k].xml, compression_level, mtime);
            fresh_index.push_back(index);
        }
        // out is moved into the writer and then set again from finish_layout.
        ZipWriter writer(std::move(out));
        const auto add_fresh = [&](std::size_t k) {
            if (fresh[k].method == ZipEntry::stored_method)
                writer.add(fresh[k], others[k].xml);
            else
                writer.add(fresh[k]);
        };
        for (std::size_t i = 0; i < package_->stored.size(); ++i) {
            const auto index = static_cast<long long>(i);
            const auto rewritten = std::find(fresh_index.begin(), fresh_index.end(), index);
            if (index == package_->main_index)
                writer.add(main);
            else if (rewritten != fresh_index.end())
                add_fresh(static_cast<std::size_t>(rewritten - fresh_index.begin()));
            else
                writer.add_shared(package_->stored[i]);
        }
        for (std::size_t k = 0; k < others.size(); ++k)
            if (fresh_index[k] < 0)
                add_fresh(k);
        out = writer.finish_layout();
        return;
    }
    std::vector<ZipEntry> deflated;
    // Room for every part is reserved, so emplace_back never moves entries already added.
    deflated.reserve(package.parts().size() + others.size());
    ZipWriter writer(std::move(out));
    for (const auto& [name, part] : package.parts()) {
        std::string_view xml = name == package_->main_part ? main_xml : std::string_view(part);
        for (const PartXml& other : others)
            if (other.name == name && name != package_->main_part)
                xml = other.xml;
        writer.add(deflated.emplace_back(deflated_entry(name, xml, compression_level, package_->main_mtime)));
    }
    for (const PartXml& other : others)
        if (!package.has(other.name))
            writer.add(deflated.emplace_back(deflated_entry(other.name, other.xml, compression_level, package_->main_mtime)));
    out = writer.finish_layout();
}

void DocxDocument::save(const std::string& path) const
{
    std::string bytes;
    try {
        std::vector<std::string> xml;
        std::vector<PartXml> others;
        const std::vector<std::string> changed = changed_parts();
        // Only parts marked changed are written anew alongside the main part. A Failure while
        // building the package is reported with path. A failure while writing comes from
        // write_file_atomically.
        for (const std::string& name : changed)
            xml.push_back(part_xml(name));
        for (std::size_t k = 0; k < changed.size(); ++k)
            others.push_back({changed[k], xml[k]});
        ZipLayout layout;
        package_with(document_xml(), others, layout);
        bytes = layout.joined();
    } catch (const Failure& e) {
        throw Failure("无法保存文件：" + path + "（" + e.what() + "）");
    }
    write_file_atomically(u8path(path), bytes);
}

} // namespace vandrel::office

namespace vandrel::office {

// Returns the byte offset of the first character that XML 1.0 cannot hold, or npos when there is
// none. That means invalid UTF-8, controls below 0x20 other than tab, LF and CR, and U+FFFE and
// U+FFFF. For "a\x01b" the result is 1.
std::size_t find_unstorable(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = utf8_sequence(text, i, &c);
        if (length == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

} // namespace vandrel::office

namespace vandrel::office {

const std::string& DocxDocument::main_part() const
{
    return package_->main_part;
}

std::vector<std::string> DocxDocument::part_names() const
{
    return package_->package.names();
}

std::string DocxDocument::part(std::string_view name) const
{
    return package_->package.read(name);
}

const Package& DocxDocument::package() const
{
    return package_->package;
}

std::size_t DocxDocument::entry_count() const
{
    // Zero for a package built by from_parts.
    return package_->stored.size();
}

const ZipEntry& DocxDocument::stored_entry(std::size_t index) const
{
    // at() throws std::out_of_range past the end. The main part's slot holds an empty entry.
    return package_->stored.at(index);
}

} // namespace vandrel::office
