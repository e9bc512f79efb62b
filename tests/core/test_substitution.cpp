/*
 * Exercises the replacement of placeholder keys in a .docx: replace_key and key_occurs on plain
 * strings, check_and_change over body runs and top-level table cells, the join_split_keys and
 * all_parts options, and keys_replaced as a dry run. Each test builds a document with write_docx
 * or write_zip, or opens a fixture. It then runs a replace_dict row through a RecordingUi and
 * checks the pane's progress lines, the diagnostics and the resulting XML. Keys are applied in row
 * order, so a value inserted by an earlier key can be rewritten by a later one.
 */
#include "batch/substitution.h"
#include "office/zip_reader.h"
#include "test_docx_support.h"
#include "test_rich_template.h"

#include <gtest/gtest.h>

#include <iostream>
#include <numeric>

namespace {

using namespace vandrel::test;
using vandrel::check_and_change;
using vandrel::replace_dict;
using vandrel::office::DocxDocument;

// Sets the pairs in the order given; replacement walks the row in that order, as
// KeyOrderDecidesWhetherAnInsertedKeyIsReplacedAgain shows.
replace_dict row_of(const std::vector<std::pair<std::string, std::string>>& items)
{
    replace_dict row;
    for (const auto& [key, value] : items)
        row.set(key, value);
    return row;
}

// Prints the node with an empty indent and format_raw, so it has no indentation or line breaks and
// can be compared with a literal XML string byte for byte.
std::string xml_of(pugi::xml_node node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// Matches are taken left to right and the scan resumes after each replaced match: in "aaa" the key
// "aa" matches at 0, the scan goes on at 2, and the last "a" stays, giving "ba". An inserted value
// is never scanned again, so "aa" with key "a" becomes "aaaa". An empty key matches before every
// code point and once at the end. A 3- or 4-byte UTF-8 sequence counts as one code point, and so
// does a stray byte such as 0xFF.
TEST(ReplaceKey, LeftToRightWithoutOverlapAndEmptyKeyBetweenCodePoints)
{
    const struct {
        std::string text, key, value, result;
    } cases[] = {
        {"尊敬的哦名称哦（先生/女士）", "哦名称哦", "李四", "尊敬的李四（先生/女士）"},
        {"abcabc", "b", "X", "aXcaXc"},
        {"aaa", "aa", "b", "ba"},
        {"aa", "a", "aa", "aaaa"},
        {"无关键字", "哦名称哦", "李四", "无关键字"},
        {"", "", "V", "V"},
        {"ab", "", "-", "-a-b-"},
        {"哦名", "", "|", "|哦|名|"},
        {"😀x", "", "|", "|😀|x|"},
        {"a\xFF" "b", "", "|", "|a|\xFF|b|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vandrel::replace_key(c.text, c.key, c.value), c.result) << c.text << " / " << c.key;
    // An empty key occurs even in empty text; a key longer than the text never occurs.
    EXPECT_TRUE(vandrel::key_occurs("", ""));
    EXPECT_FALSE(vandrel::key_occurs("哦名", "哦名称哦"));
}

// Paragraph 1 has three runs, the middle one bold and without a key; paragraph 2 is empty;
// paragraph 3 holds one key; two tables follow.
TEST(CheckAndChange, ProgressLinesPerRunAndPerTableAndDiagnostics)
{
    TempDir dir;
    const std::string path = dir.file("t.docx");
    write_docx(path, paragraph({{"", "哦甲哦"}, {"<w:b/>", "x"}, {"", "哦乙哦哦甲哦"}}) + "<w:p/>" +
                         paragraph("哦乙哦") +
                         "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" + paragraph("哦甲哦") +
                         "</w:tc></w:tr><w:tr><w:tc>" + paragraph("无") + "</w:tc></w:tr></w:tbl>"
                         "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" + paragraph("哦乙哦") +
                         "</w:tc></w:tr></w:tbl>");
    DocxDocument doc = DocxDocument::open(path);
    RecordingUi ui;
    check_and_change(ui, doc, row_of({{"哦甲哦", "1"}, {"哦乙哦", "2"}}));

    // Each run of a paragraph gives one pane line whether or not a key is found, so paragraph 1
    // gives three lines and the empty paragraph 2 gives none. Each table gets one line. Paragraph
    // numbers count every body paragraph, so the one after the empty paragraph is 3.
    EXPECT_EQ(ui.pane, "#正在替换第 1 段落\n#正在替换第 1 段落\n#正在替换第 1 段落\n"
                       "#正在替换第 3 段落\n"
                       "#正在替换第 1 表格\n#正在替换第 2 表格\n");
    EXPECT_EQ(ui.diagnostics, (std::vector<std::string>{
                                  "#已完成第1段替换:哦甲哦----->1",
                                  "#已完成第1段替换:哦甲哦----->1",
                                  "#已完成第1段替换:哦乙哦----->2",
                                  "#已完成第3段替换:哦乙哦----->2",
                                  "//****//已完成第1表格内替换:哦甲哦----->1",
                                  "//****//已完成第2表格内替换:哦乙哦----->2",
                              }));
    const auto runs = doc.runs(doc.paragraphs()[0]);
    // Run 3 was "哦乙哦哦甲哦": 哦甲哦 becomes 1 and 哦乙哦 becomes 2, giving "21".
    EXPECT_EQ(doc.run_text(runs[2]), "21");
}

// A key that stands whole in one run is replaced inside that run, which keeps its run properties,
// such as the red colour of the 哦备注哦 run. In a cell, the text of all its runs is searched as one
// string. A key split across a bold and a plain run is therefore found, and the cell is rebuilt as
// a single run.
TEST(CheckAndChange, FormattingKeptSplitKeyLeftInParagraphButFoundInCell)
{
    DocxDocument doc = DocxDocument::open(fixture("writer-template.docx"));
    RecordingUi ui;
    check_and_change(ui, doc, row_of({{"哦名称哦", "李四"}, {"哦备注哦", "无"}}));
    const auto paragraphs = doc.paragraphs();
    EXPECT_EQ(doc.paragraph_text(paragraphs[0]), "尊敬的李四先生：");
    // The two halves of the key are in differently formatted runs.
    EXPECT_EQ(doc.paragraph_text(paragraphs[1]), "合同编号：哦名称哦");
    EXPECT_EQ(xml_of(doc.runs(paragraphs[3])[1]),
              "<w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t xml:space=\"preserve\">无</w:t></w:r>");

    TempDir dir;
    const std::string path = dir.file("cell.docx");
    write_docx(path, "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc><w:tcPr><w:shd w:fill=\"FFFF00\"/></w:tcPr>"
                     "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>哦名</w:t></w:r>"
                     "<w:r><w:t>称哦</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
    DocxDocument table_doc = DocxDocument::open(path);
    check_and_change(ui, table_doc, row_of({{"哦名称哦", "李四"}}));
    const auto cell = table_doc.cell_entries(table_doc.tables()[0])[0][0];
    // The cell keeps its shading, its first paragraph's centring and its first run's bold.
    EXPECT_EQ(xml_of(cell), "<w:tc><w:tcPr><w:shd w:fill=\"FFFF00\"/></w:tcPr><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
                            "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">李四</w:t></w:r></w:p></w:tc>");
}

// Only runs directly in body paragraphs and cells of top-level tables are searched. The header and
// footer parts are saved exactly as they were, and the run inside the w:hyperlink keeps its key.
TEST(CheckAndChange, KeysOutsideBodyRunsAndTopLevelCellsAreLeftAlone)
{
    TempDir dir;
    const std::string source = copy_fixture(dir, "writer-template.docx");
    DocxDocument doc = DocxDocument::open(source);
    RecordingUi ui;
    check_and_change(ui, doc, row_of({{"哦名称哦", "李四"}, {"哦日期哦", "五月"}}));
    const std::string out = dir.file("out.docx");
    doc.save(out);
    EXPECT_EQ(part(out, "word/header1.xml"), part(source, "word/header1.xml"));
    EXPECT_EQ(part(out, "word/footer1.xml"), part(source, "word/footer1.xml"));
    const std::string xml = part(out, "word/document.xml");
    EXPECT_NE(xml.find("<w:hyperlink r:id=\"rId2\"><w:r><w:rPr><w:rStyle w:val=\"InternetLink\"/></w:rPr><w:t>哦名称哦</w:t>"),
              std::string::npos);

    // A text box in a body run, and a key in a nested table.
    const std::string boxed = dir.file("box.docx");
    write_docx(boxed, "<w:p><w:r><w:t>前</w:t></w:r><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\">"
                      "<v:textbox><w:txbxContent>" + paragraph("哦名称哦") + "</w:txbxContent></v:textbox></v:shape>"
                      "</w:pict></w:r></w:p>");
    DocxDocument box = DocxDocument::open(boxed);
    check_and_change(ui, box, row_of({{"哦名称哦", "李四"}}));
    // The paragraph inside the text box sits within a body run, yet it keeps its key.
    EXPECT_NE(box.document_xml().find("<w:txbxContent><w:p><w:r><w:t xml:space=\"preserve\">哦名称哦</w:t>"),
              std::string::npos);

    DocxDocument nested = DocxDocument::open(fixture("python-docx-template.docx"));
    check_and_change(ui, nested, row_of({{"哦备注哦", "备注"}}));
    // The nested table's cell keeps its key, and its w:t stays as stored, without an added
    // attribute.
    EXPECT_NE(nested.document_xml().find("<w:t>哦备注哦</w:t>"), std::string::npos);
}

// Cell [1][1] holds its own key and a nested table. Rebuilding that cell from its text drops the
// nested table's markup.
TEST(CheckAndChange, CellWithNestedTableLosesItWhenItsOwnKeyIsReplaced)
{
    DocxDocument doc = DocxDocument::open(fixture("python-docx-template.docx"));
    RecordingUi ui;
    check_and_change(ui, doc, row_of({{"哦日期哦", "五月"}}));
    const auto cell = doc.cell_entries(doc.tables()[0])[1][1];
    EXPECT_EQ(doc.cell_text(cell), "外层：五月\n");
    EXPECT_EQ(xml_of(cell).find("w:tbl"), std::string::npos);
}

// A w:drawing is lost only when its run holds a key and is rewritten. Replacing 金额 leaves the
// picture's run alone; replacing 签名 rewrites run 0 of the fourth paragraph, and the picture goes
// with it.
TEST(CheckAndChange, PictureLostOnlyInARewrittenRun)
{
    for (const bool touches_picture_run : {false, true}) {
        DocxDocument doc = DocxDocument::open(fixture("python-docx-template.docx"));
        RecordingUi ui;
        check_and_change(ui, doc, row_of({{touches_picture_run ? "签名" : "金额", "X"}}));
        const std::string xml = doc.document_xml();
        EXPECT_EQ(xml.find("<w:drawing>") != std::string::npos, !touches_picture_run);
        if (touches_picture_run) {
            EXPECT_EQ(doc.run_text(doc.runs(doc.paragraphs()[3])[0]), "X：哦名称哦（哦日期哦）");
        }
    }
}

// run_text shows w:tab as "\t" and w:br as "\n". Paragraph 3's runs therefore read as label, tab,
// value, break, label plus value.
TEST(CheckAndChange, TabsAndBreaksSurviveAndPageBreakBecomesLineBreak)
{
    DocxDocument fixture_doc = DocxDocument::open(fixture("writer-template.docx"));
    RecordingUi ui;
    check_and_change(ui, fixture_doc, row_of({{"哦金额哦", "3000"}, {"哦日期哦", "5月1日"}}));
    std::vector<std::string> p3;
    for (auto r : fixture_doc.runs(fixture_doc.paragraphs()[2]))
        p3.push_back(fixture_doc.run_text(r));
    EXPECT_EQ(p3, (std::vector<std::string>{"金额：", "\t", "3000", "\n", "日期：5月1日"}));

    TempDir dir;
    const std::string path = dir.file("breaks.docx");
    // One run holding a tab, a key, a page break and a carriage return.
    write_docx(path, "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>哦名称哦</w:t><w:br w:type=\"page\"/><w:cr/><w:t>b</w:t></w:r></w:p>");
    DocxDocument doc = DocxDocument::open(path);
    check_and_change(ui, doc, row_of({{"哦名称哦", "李\t四"}}));
    // A tab in the value becomes a w:tab between two w:t elements. The page break and the w:cr
    // both come back as a plain w:br, and every w:t gets xml:space="preserve".
    EXPECT_EQ(xml_of(doc.runs(doc.paragraphs()[0])[0]),
              "<w:r><w:t xml:space=\"preserve\">a</w:t><w:tab/><w:t xml:space=\"preserve\">李</w:t><w:tab/>"
              "<w:t xml:space=\"preserve\">四</w:t><w:br/><w:br/><w:t xml:space=\"preserve\">b</w:t></w:r>");
}

// A merged cell appears at each grid position it covers in cell_entries and is processed at each
// one. Each value contains its own key, so the second visit finds the key again and appends a
// second X. Two keys times two visits give the four table diagnostics, while the table still gets
// a single pane line.
TEST(CheckAndChange, MergedCellsAreVisitedOncePerGridPosition)
{
    RecordingUi ui;
    DocxDocument doc = DocxDocument::open(fixture("writer-template.docx"));
    // Each value holds its own key, so every further visit of the same cell adds one more X.
    check_and_change(ui, doc, row_of({{"哦名称哦", "哦名称哦X"}, {"哦日期哦", "哦日期哦Y"}}));
    const auto entries = doc.cell_entries(doc.tables()[0]);
    EXPECT_EQ(doc.cell_text(entries[0][0]), "哦名称哦XX");
    EXPECT_EQ(doc.cell_text(entries[1][0]), "哦日期哦YY");
    std::size_t table_lines = 0;
    for (const auto& line : ui.diagnostics)
        table_lines += line.starts_with("//****//");
    EXPECT_EQ(table_lines, 4u);
    EXPECT_EQ(count(ui.pane, "正在替换第 1 表格"), 1u);

    RecordingUi plain;
    DocxDocument again = DocxDocument::open(fixture("writer-template.docx"));
    // With a plain value the second visit finds no key, so only one table diagnostic is written.
    check_and_change(plain, again, row_of({{"哦名称哦", "李四"}}));
    EXPECT_EQ(again.cell_text(again.cell_entries(again.tables()[0])[0][0]), "李四");
    EXPECT_EQ(count(std::accumulate(plain.diagnostics.begin(), plain.diagnostics.end(), std::string()),
                    "表格内替换"),
              1u);
}

// An empty key occurs everywhere, even in empty text, so every run and cell entry is rewritten.
// "哦a" becomes "V哦VaV" and keeps its italic, while the empty w:r and the empty cell each get "V".
// Each of the four gives one diagnostic.
TEST(CheckAndChange, EmptyKeyRewritesEveryRunAndCellEntry)
{
    TempDir dir;
    const std::string path = dir.file("empty.docx");
    write_docx(path, "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>哦a</w:t></w:r><w:r/></w:p>"
                     "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr><w:tc>" + paragraph("") +
                     "</w:tc><w:tc>" + paragraph("bc") + "</w:tc></w:tr></w:tbl>");
    DocxDocument doc = DocxDocument::open(path);
    RecordingUi ui;
    check_and_change(ui, doc, row_of({{"", "V"}}));
    const auto runs = doc.runs(doc.paragraphs()[0]);
    EXPECT_EQ(doc.run_text(runs[0]), "V哦VaV");
    EXPECT_TRUE(xml_of(runs[0]).starts_with("<w:r><w:rPr><w:i/></w:rPr>"));
    EXPECT_EQ(doc.run_text(runs[1]), "V");
    const auto entries = doc.cell_entries(doc.tables()[0]);
    EXPECT_EQ(doc.cell_text(entries[0][0]), "V");
    EXPECT_EQ(doc.cell_text(entries[0][1]), "VbVcV");
    EXPECT_EQ(ui.diagnostics.size(), 4u);
}

TEST(CheckAndChange, KeyOrderDecidesWhetherAnInsertedKeyIsReplacedAgain)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> row;
        std::string result;
    } cases[] = {
        // A later key finds the earlier key's value; an earlier key does not.
        {{{"哦甲哦", "哦乙哦"}, {"哦乙哦", "二"}}, "二 二"},
        {{{"哦乙哦", "二"}, {"哦甲哦", "哦乙哦"}}, "哦乙哦 二"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("order.docx");
        write_docx(path, paragraph("哦甲哦 哦乙哦"));
        DocxDocument doc = DocxDocument::open(path);
        RecordingUi ui;
        check_and_change(ui, doc, row_of(c.row));
        EXPECT_EQ(doc.paragraph_text(doc.paragraphs()[0]), c.result);
    }
}

// With join_split_keys, neighbouring runs whose properties match once w:rsid attributes are
// ignored are treated as one when a key crosses them. The group becomes one run carrying the first
// run's attributes and the properties without rsid attributes, and it counts as one pane line.
// Tabs and ordinary breaks inside the group stay. Runs that differ in formatting, language or
// proofing, runs holding a drawing or a page break, and runs separated by a comment range are not
// joined.
TEST(JoinSplitKeys, RunsAlikeButForEditingMarksAreOneRunOthersStayAsTheyWere)
{
    const std::string fonts = "<w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr>";
    const std::string fonts_rsid = "<w:rPr><w:rFonts w:hint=\"eastAsia\" w:rsidR=\"00C3\"/></w:rPr>";
    const auto run = [](const std::string& attributes, const std::string& properties, const std::string& text) {
        return "<w:r" + attributes + ">" + properties + "<w:t>" + text + "</w:t></w:r>";
    };
    // The joined run keeps the first run's w:rsidR and drops the rsid attribute found in the
    // second run's properties.
    const std::string joined = "<w:r w:rsidR=\"00A1\">" + fonts + "<w:t xml:space=\"preserve\">尊敬的李四先生</w:t></w:r>";
    const struct {
        std::string name;
        std::string paragraph;
        // The paragraph after the row with the option on ("": as it was), its pane lines and
        // diagnostics; with the option off, the paragraph stays as it was, but for the case
        // whose keys stand whole in runs, which gives the same either way.
        std::string expected;
        std::size_t progress_lines;
        std::vector<std::string> diagnostics;
    } cases[] = {
        {"revision ids on the runs and in the properties",
         "<w:p>" + run(" w:rsidR=\"00A1\"", fonts, "尊敬的哦名") + run(" w:rsidR=\"00B2\" w:rsidRPr=\"00B2\"", fonts_rsid, "称哦先生") + "</w:p>",
         "<w:p>" + joined + "</w:p>", 1, {"#已完成第1段替换:哦名称哦----->李四"}},
        {"spelling marks and bookmarks between: starts before, ends after, a pair inside kept together",
         "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"a\"/>" + run(" w:rsidR=\"00A1\"", fonts, "尊敬的哦") +
             "<w:proofErr w:type=\"spellStart\"/><w:bookmarkEnd w:id=\"1\"/><w:bookmarkStart w:id=\"2\" w:name=\"b\"/>" +
             run(" w:rsidR=\"00B2\"", fonts, "名称") + "<w:bookmarkEnd w:id=\"2\"/><w:proofErr w:type=\"spellEnd\"/>" +
             "<w:bookmarkStart w:id=\"3\" w:name=\"c\"/>" + run("", fonts, "哦先生") + "<w:bookmarkEnd w:id=\"3\"/></w:p>",
         "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"a\"/><w:proofErr w:type=\"spellStart\"/>"
         "<w:bookmarkStart w:id=\"2\" w:name=\"b\"/><w:bookmarkEnd w:id=\"2\"/><w:proofErr w:type=\"spellEnd\"/>"
         "<w:bookmarkStart w:id=\"3\" w:name=\"c\"/>" + joined + "<w:bookmarkEnd w:id=\"1\"/><w:bookmarkEnd w:id=\"3\"/></w:p>",
         1, {"#已完成第1段替换:哦名称哦----->李四"}},
        {"runs alike without a key across them stay one at a time",
         "<w:p>" + run(" w:rsidR=\"00A1\"", fonts, "尊敬的") + run(" w:rsidR=\"00B2\"", fonts, "哦名称哦") + "</w:p>",
         "<w:p>" + run(" w:rsidR=\"00A1\"", fonts, "尊敬的") + "<w:r w:rsidR=\"00B2\">" + fonts +
             "<w:t xml:space=\"preserve\">李四</w:t></w:r></w:p>",
         2, {"#已完成第1段替换:哦名称哦----->李四"}},
        {"a key across runs beside a tab and a break, which stay",
         "<w:p>" + run("", fonts, "金额：哦金") + "<w:r>" + fonts + "<w:t>额哦</w:t><w:tab/><w:t>元</w:t><w:br/></w:r></w:p>",
         "<w:p><w:r>" + fonts + "<w:t xml:space=\"preserve\">金额：3000</w:t><w:tab/><w:t xml:space=\"preserve\">元</w:t><w:br/></w:r></w:p>",
         1, {"#已完成第1段替换:哦金额哦----->3000"}},
        {"bold on a piece: formatting differs",
         "<w:p>" + run("", fonts, "哦名") + run("", "<w:rPr><w:rFonts w:hint=\"eastAsia\"/><w:b/></w:rPr>", "称哦") + "</w:p>", "", 2, {}},
        {"language on a piece: formatting differs",
         "<w:p>" + run("", "", "哦名") + run("", "<w:rPr><w:lang w:val=\"en-US\"/></w:rPr>", "称哦") + "</w:p>", "", 2, {}},
        {"no proofing on a piece: a property like the language",
         "<w:p>" + run("", "", "哦名") + run("", "<w:rPr><w:noProof/></w:rPr>", "称哦") + "</w:p>", "", 2, {}},
        {"a picture in a piece ends the group",
         "<w:p>" + run("", "", "哦名") + "<w:r><w:t>称哦</w:t><w:drawing/></w:r></w:p>", "", 2, {}},
        {"a page break in a piece ends the group",
         "<w:p>" + run("", "", "哦名") + "<w:r><w:t>称哦</w:t><w:br w:type=\"page\"/></w:r></w:p>", "", 2, {}},
        {"a comment range between the pieces",
         "<w:p>" + run("", "", "哦名") + "<w:commentRangeStart w:id=\"0\"/>" + run("", "", "称哦") + "</w:p>", "", 2, {}},
    };
    // In the bookmark case, markers that lay between the joined runs move out of the group.
    // Starts, and pairs that open and close inside, go before the joined run. An end whose range
    // opened before the group goes after it.
    for (const auto& c : cases) {
        for (const bool join : {false, true}) {
            TempDir dir;
            const std::string path = dir.file("t.docx");
            write_docx(path, c.paragraph);
            DocxDocument doc = DocxDocument::open(path);
            const std::string before = xml_of(doc.paragraphs()[0]);
            const std::size_t runs = doc.runs(doc.paragraphs()[0]).size();
            RecordingUi ui;
            vandrel::Options options;
            options.join_split_keys = join;
            check_and_change(ui, doc, row_of({{"哦名称哦", "李四"}, {"哦金额哦", "3000"}}), options);
            const bool same = c.name.starts_with("runs alike without");
            // In the other cases a paragraph changes only when the option is on and an expected
            // text is given. An unchanged paragraph still gives one pane line per original run and
            // no diagnostics.
            const bool changes = (join || same) && !c.expected.empty();
            EXPECT_EQ(xml_of(doc.paragraphs()[0]), changes ? c.expected : before) << c.name << " " << join;
            EXPECT_EQ(count(ui.pane, "正在替换第 1 段落"), changes ? c.progress_lines : runs) << c.name << " " << join;
            EXPECT_EQ(ui.diagnostics, changes ? c.diagnostics : std::vector<std::string>()) << c.name << " " << join;
        }
    }
}

// The lines of a pane after its first size bytes, without their "#".
std::vector<std::string> lines_after(const RecordingUi& ui, std::size_t size)
{
    // A fresh RecordingUi holding only the tail, so lines() splits just what was written after the
    // first size bytes.
    RecordingUi rest;
    rest.pane = ui.pane.substr(size);
    return rest.lines();
}

// With all_parts the body is first processed exactly as without it. Only then come the body's
// other places (hyperlinks, content controls, nested tables and text boxes), followed by footer1,
// header2, header1, footnotes and endnotes, each named in its lines. Comments, fields and tracked
// changes keep their keys. Parts without a replacement are written back with identical stored
// bytes.
TEST(AllParts, EveryPlaceButCommentsFieldsAndTrackedChangesAfterTheBodysLines)
{
    TempDir dir;
    const std::string path = dir.file("t.docx");
    write_zip(path, rich_parts());
    const replace_dict row = row_of({{"哦名称哦", "李四"}, {"哦金额哦", "3000"}, {"哦备注哦", "无"}});
    RecordingUi body_only;
    DocxDocument plain = DocxDocument::open(path);
    // A run without options gives the reference lines that the all_parts output must begin with.
    check_and_change(body_only, plain, row);

    for (const bool join : {false, true}) {
        DocxDocument doc = DocxDocument::open(path);
        // load_text_parts must report nothing for this package; the saved output is checked the
        // same way at the end.
        ASSERT_TRUE(doc.load_text_parts().empty());
        vandrel::Options options;
        options.all_parts = true;
        options.join_split_keys = join;
        RecordingUi ui;
        check_and_change(ui, doc, row, options);
        const std::string out = dir.file(join ? "joined.docx" : "out.docx");
        doc.save(out);

        // The body's lines as they always were, then the other places part by part.
        ASSERT_TRUE(ui.pane.starts_with(body_only.pane));
        const std::string rest = "正在替换正文其他位置第 ";
        const std::string header1 = "页眉（word/header1.xml）";
        const std::string header2 = "页眉（word/header2.xml）";
        std::vector<std::string> pane = {rest + "2 段落", rest + "2 段落", rest + "3 段落", rest + "1 表格",
                                         rest + "8 段落", rest + "9 段落", rest + "2 表格"};
        // The footer's key stands across two runs, which join.
        pane.insert(pane.end(), join ? 1 : 2, "正在替换页脚（word/footer1.xml）第 1 段落");
        for (const std::string m : {"1", "2", "3", "4"})
            pane.push_back("正在替换" + header2 + "第 " + m + " 段落");
        pane.insert(pane.end(), {"正在替换" + header1 + "第 1 段落", "正在替换" + header1 + "第 1 表格",
                                 "正在替换脚注（word/footnotes.xml）第 1 段落", "正在替换脚注（word/footnotes.xml）第 2 段落",
                                 "正在替换尾注（word/endnotes.xml）第 1 段落"});
        EXPECT_EQ(lines_after(ui, body_only.pane.size()), pane) << join;
        ASSERT_GE(ui.diagnostics.size(), body_only.diagnostics.size());
        // The first diagnostics equal the body-only run's diagnostics exactly; the rest follow in
        // the order the parts are processed.
        EXPECT_EQ(std::vector<std::string>(ui.diagnostics.begin(), ui.diagnostics.begin() + static_cast<long>(body_only.diagnostics.size())),
                  body_only.diagnostics);
        std::vector<std::string> diagnostics = {
            "#已完成正文其他位置第2段替换:哦名称哦----->李四", "#已完成正文其他位置第2段替换:哦金额哦----->3000",
            "#已完成正文其他位置第3段替换:哦备注哦----->无", "//****//已完成正文其他位置第1表格内替换:哦金额哦----->3000",
            "#已完成正文其他位置第8段替换:哦名称哦----->李四", "#已完成正文其他位置第9段替换:哦名称哦----->李四",
            "//****//已完成正文其他位置第2表格内替换:哦金额哦----->3000"};
        if (join)
            diagnostics.push_back("#已完成页脚（word/footer1.xml）第1段替换:哦名称哦----->李四");
        diagnostics.insert(diagnostics.end(), {
            "#已完成" + header2 + "第3段替换:哦备注哦----->无", "#已完成" + header2 + "第4段替换:哦备注哦----->无",
            "#已完成" + header1 + "第1段替换:哦名称哦----->李四", "//****//已完成" + header1 + "第1表格内替换:哦金额哦----->3000",
            "#已完成脚注（word/footnotes.xml）第2段替换:哦名称哦----->李四", "#已完成尾注（word/endnotes.xml）第1段替换:哦金额哦----->3000"});
        EXPECT_EQ(std::vector<std::string>(ui.diagnostics.begin() + static_cast<long>(body_only.diagnostics.size()), ui.diagnostics.end()),
                  diagnostics) << join;

        // What each part holds afterwards; the parts left as they were are stored as they were.
        const struct {
            std::string part;
            std::vector<std::string> holds;
            bool unchanged;
        } parts[] = {
            {"word/document.xml", {"正文李四", "<w:t xml:space=\"preserve\">李四</w:t></w:r></w:hyperlink>", "控件3000",
                                   "块控件无", "控件表格3000", "内层3000", "域哦名称哦", "修订哦名称哦"}, false},
            {"word/header1.xml", {"页眉李四", "页眉表格3000"}, false},
            {"word/header2.xml", {"首页页眉", "页眉框无"}, false},
            {"word/footer1.xml", {join ? "第 1 页 李四" : "称哦"}, !join},
            {"word/footnotes.xml", {"脚注李四", "<w:separator/>"}, false},
            {"word/endnotes.xml", {"尾注3000"}, false},
            {"word/comments.xml", {"批注哦名称哦"}, true},
            {"word/styles.xml", {}, true},
        };
        const vandrel::office::ZipReader written(out), source(path);
        // Both packages have the same entry names, so one index refers to the same part in both.
        ASSERT_EQ(written.names(), source.names());
        for (const auto& c : parts) {
            const std::string xml = written.read(c.part);
            for (const std::string& text : c.holds)
                EXPECT_NE(xml.find(text), std::string::npos) << c.part << ": " << text;
            const auto index = static_cast<std::size_t>(written.index_of(c.part));
            // A part counts as unchanged only if its stored bytes are identical to the source's.
            EXPECT_EQ(written.stored(index).data == source.stored(index).data, c.unchanged) << c.part;
        }
        // Both copies of each text box got the value.
        EXPECT_EQ(count(written.read("word/document.xml"), "框内李四"), 2u);
        EXPECT_EQ(count(written.read("word/header2.xml"), "页眉框无"), 2u);
        DocxDocument again = DocxDocument::open(out);
        EXPECT_TRUE(again.load_text_parts().empty());
    }
}

// keys_replaced gives one flag per row entry, in row order, telling whether that key would be
// found when the row is applied in order; the document itself is not modified.
TEST(KeysReplaced, WhetherEachValueWouldBeWrittenWithoutTouchingTheDocument)
{
    TempDir dir;
    const std::string path = dir.file("keys.docx");
    write_docx(path, paragraph("哦甲哦") + "<w:p><w:hyperlink><w:r><w:t>哦丙哦</w:t></w:r></w:hyperlink></w:p>" +
                         "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" + paragraph("哦丁哦") +
                         "</w:tc></w:tr></w:tbl>");
    const DocxDocument doc = DocxDocument::open(path);
    const std::string before = doc.document_xml();
    // 哦乙哦 is not in the template but comes in with the value of 哦甲哦, 哦戊哦 with that of 哦丁哦
    // in a cell; 哦丙哦 stands in a hyperlink, which is not replaced; 哦己哦 is nowhere.
    EXPECT_EQ(vandrel::keys_replaced(doc, row_of({{"哦甲哦", "哦乙哦"}, {"哦乙哦", "2"}, {"哦丙哦", "3"},
                                                  {"哦丁哦", "哦戊哦"}, {"哦戊哦", "5"}, {"哦己哦", "哦戊哦"}})),
              (std::vector<char>{1, 1, 0, 1, 1, 0}));
    // 哦己哦 appears nowhere, even though its value does; an empty key always counts as found.
    EXPECT_EQ(vandrel::keys_replaced(doc, row_of({{"哦己哦", "哦甲哦"}, {"", "x"}})), (std::vector<char>{0, 1}));
    EXPECT_EQ(doc.document_xml(), before);

    // A key found only outside the body (哦备注哦: in a content control and a header's text box)
    // is written with all_parts alone; the template is left as it was.
    write_zip(path, rich_parts());
    DocxDocument parts = DocxDocument::open(path);
    ASSERT_TRUE(parts.load_text_parts().empty());
    const replace_dict row = row_of({{"哦名称哦", "1"}, {"哦备注哦", "2"}});
    vandrel::Options options;
    // By default only the body is searched, so 哦备注哦 gets 0. all_parts makes it 1, and still no
    // part is marked as changed.
    EXPECT_EQ(vandrel::keys_replaced(parts, row, options), (std::vector<char>{1, 0}));
    options.all_parts = true;
    EXPECT_EQ(vandrel::keys_replaced(parts, row, options), (std::vector<char>{1, 1}));
    EXPECT_TRUE(parts.changed_parts().empty());
}

} // namespace
