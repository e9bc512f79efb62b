#pragma once
// A Word document (.docx): the package, its main part as an editable tree and, once loaded, its
// header, footer, note and comment parts as trees too. The main part is the one the package's
// officeDocument relationship names (word/document.xml as Word writes it, word/document2.xml from
// Word for the web); it is always written anew, under its own name, and so is each other part
// marked changed; every other part is carried over byte for byte.

#include "office/package.h"

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::office {

struct WordNames;
// Where the parts other than the main part come from: an open package or parts in memory.
struct DocxPackage;
class ZipLayout;

// What a part beside the main part that holds text is, by the main part's relationship to it.
enum class PartKind { header, footer, footnotes, endnotes, comments };

// A part beside the main part that holds text.
struct TextPart {
    std::string name;
    PartKind kind;
};


class DocxDocument {
public:
    // Opens the package at path (UTF-8) and parses its main part. The package stays open, for
    // the raw copies a save makes, until this document and all its clones are gone.
    static DocxDocument open(const std::string& path);
    // A new document made of package parts held in memory (name, bytes), one of them the main
    // part; a save deflates them all.
    static DocxDocument from_parts(std::vector<std::pair<std::string, std::string>> parts);

    DocxDocument(DocxDocument&&) noexcept;
    DocxDocument& operator=(DocxDocument&&) noexcept;
    ~DocxDocument();

    // An independent copy of the main part (and of the text parts loaded) on the same package:
    // what opening it afresh (and loading them) gives.
    DocxDocument clone() const;

    // The path the document was opened from; empty for one made from parts.
    const std::string& path() const;
    // The name of the main part (the package's officeDocument target, usually word/document.xml).
    const std::string& main_part() const;
    // The names of the package's parts, the main part among them, in the order they are stored.
    std::vector<std::string> part_names() const;
    // The package, for reading its parts, relationships and content types.
    const Package& package() const;
    // The entries of a package opened from a file, as stored (the main part's left empty), for
    // a writer that carries them over into another package; none for one made from parts.
    std::size_t entry_count() const;
    const ZipEntry& stored_entry(std::size_t index) const;
    // A part of the package for reading, as stored in it (the main part as it was opened), at
    // most as large as a part parsed into a tree may be. Failure when there is no such part.
    std::string part(std::string_view name) const;

    // The header, footer, footnote, endnote and comment parts in the order the package stores
    // them: those the main part's relationships name, or (for a main part without relationships)
    // those named as Word names them.
    std::vector<TextPart> text_parts() const;
    // Parses the text parts into editable trees kept with this document and its later clones.
    // A part that is not well-formed or too deep is left out and named, with why, in the result;
    // one that is no WordprocessingML part is left out silently.
    std::vector<std::string> load_text_parts();
    // The root element of a text part that load_text_parts parsed, or null.
    pugi::xml_node part_root(std::string_view name) const;
    // Marks a loaded text part as changed: a save writes it anew, as its tree is then.
    void mark_changed(std::string_view name);
    // The names of the loaded text parts marked changed, in the package's order.
    std::vector<std::string> changed_parts() const;
    // The prefix (with its colon, or "") that the tree holding node binds to WordprocessingML.
    const std::string& word_prefix(pugi::xml_node node) const;

    // The w:body element.
    pugi::xml_node body() const;
    // Body paragraphs: the w:p children of the body, in order.
    std::vector<pugi::xml_node> paragraphs() const;
    // The operations on paragraphs, runs and cells below work on the main part's tree and on
    // the loaded text parts' trees alike.
    // Runs of a paragraph: its w:r children (not those in hyperlinks, fields, content controls).
    std::vector<pugi::xml_node> runs(pugi::xml_node paragraph) const;
    // Top-level tables: the w:tbl children of the body, in order.
    std::vector<pugi::xml_node> tables() const;
    // The cell entries of each row of a table, one per grid column the row covers: a cell
    // spanning columns fills as many entries, a vertical-merge continuation is the entry above.
    std::vector<std::vector<pugi::xml_node>> cell_entries(pugi::xml_node table) const;

    // A run's text: w:t as is, w:tab as a tab, w:br and w:cr as a line feed, nothing else.
    std::string run_text(pugi::xml_node run) const;
    // Replaces everything in the run but its w:rPr by text: tabs become w:tab, line feeds and
    // carriage returns w:br, the rest w:t elements that keep their spaces.
    void set_run_text(pugi::xml_node run, std::string_view text) const;
    // The texts of a paragraph's runs, joined.
    std::string paragraph_text(pugi::xml_node paragraph) const;
    // The texts of a cell's own paragraphs joined by line feeds (nested tables give nothing).
    std::string cell_text(pugi::xml_node cell) const;
    // Keeps only the cell's w:tcPr and gives it one paragraph, with the w:pPr of its first
    // paragraph, holding one run of text, with the w:rPr of its first run that holds characters.
    void set_cell_text(pugi::xml_node cell, std::string_view text) const;

    // Appends an empty paragraph to the body (before its closing section properties).
    pugi::xml_node append_paragraph();
    // Appends a run holding text to paragraph; line feeds become line breaks.
    pugi::xml_node append_run(pugi::xml_node paragraph, std::string_view text);
    // Appends a table of rows x columns, of equal column widths that add up to width_twips.
    pugi::xml_node append_table(std::size_t rows, std::size_t columns, int width_twips);
    // Gives table the table style named style_name in the main part's styles (word/styles.xml).
    void set_table_style(pugi::xml_node table, std::string_view style_name);
    // The w:tc at row and column of a table without merged cells.
    pugi::xml_node cell(pugi::xml_node table, std::size_t row, std::size_t column) const;

    // The main part as it would be saved.
    std::string document_xml() const;
    // The main part as it would be saved, cut around nodes (elements of this document, none
    // inside another, in document order): pieces[0], nodes[0], pieces[1], ... nodes[n-1],
    // pieces[n] joined give document_xml(). Empty when the cut cannot be made exactly.
    std::vector<std::string> document_xml_around(const std::vector<pugi::xml_node>& nodes) const;
    // A loaded text part as a save writes it.
    std::string part_xml(std::string_view name) const;
    // The same cut around nodes of its tree, as document_xml_around cuts the main part.
    std::vector<std::string> part_xml_around(std::string_view name, const std::vector<pugi::xml_node>& nodes) const;
    // Appends node as document_xml() writes it (node may belong to any tree).
    static void append_xml(pugi::xml_node node, std::string& out);
    // The whole package with main_xml as its main part: the bytes of the .docx file.
    std::string package_with(std::string_view main_xml) const;
    // The same laid out for a gathered write: the unchanged parts are not copied but referred
    // to where this document (and its clones) keep them, so out is valid while they live. out's
    // memory is reused (a writer of many documents allocates once).
    void package_with(std::string_view main_xml, ZipLayout& out) const;
    // The same with the parts in others (text parts of this package) written anew too.
    void package_with(std::string_view main_xml, const std::vector<PartXml>& others, ZipLayout& out) const;
    // The same with the parts of a PackageAdditions too: a part of the package (a relationships
    // part, the content types) in its place, a new part after them all.
    void package_with(std::string_view main_xml, const std::vector<PartXml>& others, const std::vector<PartXml>& added,
                      ZipLayout& out) const;
    // Writes the whole package to path (UTF-8), the main part and the changed text parts as
    // they are now, replacing an existing file in one step: a failed save leaves no partial file
    // and an older file of that name intact.
    void save(const std::string& path) const;

    // Deflate level of the rewritten parts: the fastest, since deflating is half of a batch on
    // one core and the higher levels save little on markup.
    static constexpr int compression_level = 1;

private:
    DocxDocument();
    // Parses xml, the main part called part; failures name the document as what.
    void parse(std::string_view xml, const std::string& what, const std::string& part);

    // The element names of the tree that holds node.
    const WordNames& names_of(pugi::xml_node node) const;
    // A loaded text part, or null.
    struct LoadedPart;
    const LoadedPart* loaded(std::string_view name) const;

    std::shared_ptr<const DocxPackage> package_;
    std::unique_ptr<pugi::xml_document> xml_;
    std::shared_ptr<const WordNames> names_;
    std::vector<LoadedPart> parts_;
};

// Hashes a node by identity, for sets and maps of the nodes of one tree.
struct NodeHash {
    std::size_t operator()(pugi::xml_node n) const { return n.hash_value(); }
};

// Where text holds the first character a document cannot store: a control character that
// XML 1.0 forbids (all below U+0020 but tab, line feed and carriage return; U+FFFE, U+FFFF) or
// a byte that is not part of valid UTF-8. npos when there is none.
std::size_t find_unstorable(std::string_view text);

} // namespace vandrel::office
