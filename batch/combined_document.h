#pragma once
// The combined document of a batch (the option "同时生成合并文档"): every row's document one
// after another in one more file beside them, "<stem>-全部.docx", each row from a new page with
// the template's own section properties, ready to print. The template's parts other than the
// main part are shared, copied as stored; the main part is written as the rows come, so memory
// does not grow with the rows. Within a row's copy, whatever a document holds once is made
// unique: annotation ids (bookmarks, revisions, permission and move ranges), bookmark names
// (with the hyperlinks and field instructions that name them), drawing ids (wp:docPr),
// paragraph ids (w14:paraId, w14:textId) and content-control ids. Comment marks stay with the
// first row only (the comments part is shared); note references all lead to the template's
// notes. With all_parts, each row's sections lead to copies of its own of the template's headers
// and footers that hold keys, as its document has them, and where the footnotes or endnotes hold
// keys, its note references to copies of its own of those notes. With pictures, each row's
// copies show its own pictures: each a part of its own (word/media, one per row and key, even
// where two rows show the same file), which the row's copies of the parts that show its key
// lead to; a placeholder in the notes is left out of the rows' copies of them.

#include "batch/options.h"
#include "batch/output_name.h"
#include "batch/place_pictures.h"
#include "batch/replace_dict.h"
#include "office/docx_document.h"
#include "office/zip_entry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// The "哦名称哦" value the combined document is named with: a row of that value is numbered.
inline constexpr std::string_view combined_name = "全部";

// Why the combined document cannot be written under its name, as the whole failure message;
// empty when it can.
std::string combined_name_problem(const OutputNaming& naming);

// The "提示：" line naming the rows whose "哦名称哦" is combined_name and the file names they
// were given instead (values and names as for repeated_names_hint); empty when there is none.
std::string combined_name_hint(const OutputNaming& naming, const std::vector<std::string_view>& values,
                               const std::vector<std::string>& names);

// One of a row's pictures in the combined document.
struct CombinedPicture {
    // The placeholder key it is shown for (its index among the placeholders' keys).
    std::size_t key = 0;
    // Its part's entry, stored (a picture is compressed already), but for the bytes; the
    // bytes; its content type, and the id of the relationships that lead to it.
    office::ZipEntry entry;
    std::string bytes, content_type, id;
    // Its size in pixels as it shows.
    std::uint32_t width = 0, height = 0;
};

// What the combined document holds of one row.
struct CombinedRow {
    // Its copy of the body.
    std::string body;
    // Its own copies of the template's headers and footers that hold keys (with all_parts),
    // deflated.
    std::vector<office::ZipEntry> parts;
    // Its copies of the notes of the footnotes and endnotes that hold keys (with all_parts).
    std::vector<std::string> notes;
    // Its pictures (with pictures), one per placeholder key it has a picture for.
    std::vector<CombinedPicture> pictures;
    // The row (from 1) it was prepared as: its pictures' relationships go with that row's copies.
    std::size_t k = 0;
};

class CombinedDocument {
public:
    // Ready for a batch of that many rows on word_template, which must come from a file and
    // outlive this (with its text parts loaded, for all_parts), whose first row is first_row,
    // under options; the file at path is written as the rows come. pictures: the template's
    // placeholders (for the pictures option), which must outlive this; null or empty when there
    // are none. workers: how many threads make the batch's rows, which the document's own
    // threads deflate beside. Throws Failure.
    CombinedDocument(const office::DocxDocument& word_template, const replace_dict& first_row, std::string path,
                     std::size_t rows, const Options& options = {}, const PicturePlaceholders* pictures = nullptr,
                     unsigned workers = 1);
    ~CombinedDocument();
    CombinedDocument(const CombinedDocument&) = delete;
    CombinedDocument& operator=(const CombinedDocument&) = delete;

    // Copies data row index i's pictures (loaded for the placeholders given) into out, for the
    // copies that prepare makes of that row. Runs on any thread.
    void take_pictures(const LoadedPictures& loaded, std::size_t i, CombinedRow& out) const;
    // Into out (its memory reused), what the combined document holds of row k (from 1), whose
    // values are row, whose main part is main_xml and whose other parts written anew are changed
    // (as its substitution gave them, the placeholders still in), and whose pictures are those
    // taken into out. Runs on any thread, for rows in any order. Throws Failure.
    void prepare(std::string_view main_xml, const std::vector<office::PartXml>& changed, const replace_dict& row,
                 std::size_t k, CombinedRow& out) const;
    // Appends the next row's prepared copy: rows come in row order, on one thread.
    void append(const CombinedRow& row);
    // Ends the document and puts it at path, once every row has come. Without it, nothing of
    // the document is left.
    void commit();
    // Where the document goes.
    const std::string& path() const;

private:
    struct Layout;
    struct Output;
    std::unique_ptr<const Layout> layout_;
    std::unique_ptr<Output> output_;
};

} // namespace vandrel
