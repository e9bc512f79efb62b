#pragma once
// What a batch says before its first document about the keys of the header row that the
// template holds where they are not replaced, or nowhere. Each hint is one "提示：" line that
// ends with what to do, so that a further way out can be added behind it.

#include "batch/options.h"
#include "batch/output_name.h"
#include "batch/replace_dict.h"
#include "batch/table_reader.h"
#include "office/docx_document.h"

#include <string>
#include <vector>

namespace vandrel {

// The "提示：" lines for the keys of header (any row of the table: every row has its keys) under
// options, in this order: one per paragraph that substitution reads and key that the paragraph
// holds only across runs (split while Word edited it, or because its pieces are formatted
// differently or something else stands between them), naming the option that joins them where
// it would; one per key found where substitution does not reach (a header, footer, footnote,
// endnote, comment, text box, nested table, or a hyperlink, content control, field or tracked
// change of a paragraph), naming those places and the option that would reach them; one per
// table that substitution reads whose cells hold a key among pieces of text in several formats
// (the cell is written anew in its first piece's format), naming the keys; one naming the keys
// that pictures' alt texts are while the pictures option is off; with it on but not all_parts,
// one per such key whose pictures stand beyond the body and its top-level tables, naming those
// places; one for the keys found nowhere, "哦名称哦" aside.
std::vector<std::string> template_hints(const office::DocxDocument& document, const replace_dict& header,
                                        const Options& options = {});

// The "提示：" lines about the table, in this order: one naming the columns whose numbers the
// documents get otherwise than Excel shows them (those of otherwise whose key the template
// replaces, as replaced says per key of the table's rows, and "哦名称哦", which names the files),
// with the first such number of each; one naming the empty rows (every cell empty) and their
// files; one naming the rows whose "哦名称哦" value cannot name a file (names as numbered_names
// gives them), where the batch will stop (none when keep_going: each such row is skipped with a
// line of its own). The rows named are the chosen ones (per data row; empty for every row).
std::vector<std::string> table_hints(const replace_dict_list& table, const std::vector<NumberShownOtherwise>& otherwise,
                                     const std::vector<char>& replaced, const OutputNaming& naming,
                                     const std::vector<std::string>& names, bool keep_going,
                                     const std::vector<bool>& chosen = {});

} // namespace vandrel
