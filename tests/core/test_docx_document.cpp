/*
 * Exercises DocxDocument from opening to saving. It covers a Chinese message naming the file for
 * each kind of unusable package, and the model of paragraphs, runs and table cells, where merges
 * map to shared elements. It covers rewriting run and cell text while keeping formatting,
 * byte-exact printing of an unchanged main part, and saving that copies untouched parts as their
 * compressed bytes. It also covers header, footer and note parts, building from blank parts, and
 * finding the main part through its package relationship. raw_entries reads archive entries still
 * compressed, so saved packages can be compared byte for byte.
 */
#include "office/docx_document.h"
#include "office/failure.h"
#include "samples/blank_document.h"
#include "test_docx_support.h"
#include "test_rich_template.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using namespace vandrel::test;
using vandrel::Failure;
using vandrel::office::DocxDocument;

// Returns the message of the Failure that open throws for path, or "(opened)" when the file opens;
// any other exception type is left to fail the test.
std::string failure_of(const std::string& path)
{
    try {
        DocxDocument::open(path);
    } catch (const Failure& e) {
        return e.what();
    }
    return "(opened)";
}

// Each case must put both its fault and the full path of its file into the message.
TEST(DocxOpen, EachUnusableFileGetsAMessageNamingIt)
{
    TempDir dir;
    const std::string missing = dir.file("不存在.docx");
    const std::string text = dir.file("文本.docx");
    write_file(text, "这不是压缩包");
    // A workbook renamed to .docx: a valid zip that the opener must recognise as Excel rather than
    // Word.
    const std::string workbook = copy_fixture(dir, "calc-1904.xlsx", "工作簿.docx");
    const std::string old_word = dir.file("旧版.docx");
    // 512 bytes in all, eight leading bytes and zero padding; the case table expects these to be
    // reported as an old-format .doc.
    write_file(old_word, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    const std::string no_main = dir.file("无正文.docx");
    write_zip(no_main, {{"[Content_Types].xml", "<Types/>"}, {"word/styles.xml", "<w:styles/>"}});
    const std::string broken = dir.file("坏的.docx");
    // The w:p is never closed, so the XML does not parse; the expected message is about invalid
    // XML, not about the namespace "x".
    write_zip(broken, minimal_docx("<w:document xmlns:w=\"x\"><w:body><w:p></w:body>"));
    const std::string not_word = dir.file("别的.docx");
    write_zip(not_word, minimal_docx("<html><body/></html>"));
    const std::string no_body = dir.file("无body.docx");
    // The root is in the Word namespace but holds no w:body.
    write_zip(no_body, minimal_docx(std::string("<w:document xmlns:w=\"") + word_ns + "\"/>"));

    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {missing, "文件不存在"},
        {text, "不是有效的 zip 包"},
        {workbook, "这是一个 Excel 工作簿"},
        {old_word, "旧版 Word 的 .doc 文件"},
        {no_main, "没有正文部件 word/document.xml"},
        {broken, "不是有效的 XML"},
        {not_word, "不是 Word 正文"},
        {no_body, "没有正文 w:body"},
    };
    for (const auto& c : cases) {
        const std::string message = failure_of(c.path);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // The path is checked as it was passed, so messages quote the path in full, not just the
        // file name.
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
    }
}

TEST(DocxModel, WriterTemplateParagraphsRunsAndMergedCells)
{
    const DocxDocument doc = DocxDocument::open(fixture("writer-template.docx"));
    const auto paragraphs = doc.paragraphs();
    ASSERT_EQ(paragraphs.size(), 6u);
    std::vector<std::size_t> run_counts;
    for (auto p : paragraphs)
        run_counts.push_back(doc.runs(p).size());
    // P5's link text is inside w:hyperlink, so only "链接：" is a run of the paragraph.
    EXPECT_EQ(run_counts, (std::vector<std::size_t>{1, 3, 5, 2, 1, 1}));

    std::vector<std::string> p3;
    for (auto r : doc.runs(paragraphs[2]))
        p3.push_back(doc.run_text(r));
    // A tab and a line break each come as a run of their own, read back as \t and \n.
    EXPECT_EQ(p3, (std::vector<std::string>{"金额：", "\t", "哦金额哦", "\n", "日期：哦日期哦"}));
    EXPECT_EQ(doc.paragraph_text(paragraphs[1]), "合同编号：哦名称哦");

    const auto tables = doc.tables();
    ASSERT_EQ(tables.size(), 1u);
    const auto entries = doc.cell_entries(tables[0]);
    ASSERT_EQ(entries.size(), 3u);
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : entries) {
        auto& out = texts.emplace_back();
        for (auto cell : row)
            out.push_back(doc.cell_text(cell));
    }
    // Each row has one entry per grid column, so a cell spanning two columns appears twice and a
    // vertically merged cell repeats in the rows it covers.
    EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{
                         {"哦名称哦", "哦名称哦", "哦金额哦"},
                         {"哦日期哦", "单价", "哦备注哦"},
                         {"哦日期哦", "数量：哦金额哦", "结束"},
                     }));
    // The spanned cell and the vertical merge are the same elements, not copies.
    EXPECT_EQ(entries[0][0], entries[0][1]);
    // Same element in both places, so setting the text of either entry changes the one cell.
    EXPECT_EQ(entries[2][0], entries[1][0]);
}

TEST(DocxModel, PictureGivesNoTextAndNestedTableNothingToItsCell)
{
    const DocxDocument doc = DocxDocument::open(fixture("python-docx-template.docx"));
    const auto paragraphs = doc.paragraphs();
    ASSERT_EQ(paragraphs.size(), 5u);
    const auto p4 = doc.runs(paragraphs[3]);
    ASSERT_EQ(p4.size(), 1u);
    // The picture adds no characters, so the run reads as its text alone.
    EXPECT_EQ(doc.run_text(p4[0]), "签名：哦名称哦（哦日期哦）");

    const auto entries = doc.cell_entries(doc.tables().at(0));
    // cell_text joins the cell's own paragraphs with \n and leaves out the nested table's text.
    // The final \n comes from the empty paragraph that follows the nested table.
    ASSERT_EQ(entries.size(), 2u);
    // Its own paragraphs: "外层：哦日期哦" and the empty one after the nested table.
    EXPECT_EQ(doc.cell_text(entries[1][1]), "外层：哦日期哦\n");
}

TEST(DocxModel, GridBeforeAndShortRowsLeaveNoEntries)
{
    TempDir dir;
    const std::string path = dir.file("grid.docx");
    // Builds a cell from the given w:tcPr contents and one paragraph of text.
    const auto tc = [](const std::string& props, const std::string& text) {
        return "<w:tc><w:tcPr>" + props + "</w:tcPr>" + paragraph(text) + "</w:tc>";
    };
    write_docx(path, "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
                     "<w:tr>" + tc("", "a") + tc("<w:vMerge w:val=\"restart\"/>", "b") + tc("", "c") + "</w:tr>"
                     "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" + tc("<w:vMerge/>", "") + tc("", "d") + "</w:tr>"
                     "<w:tr>" + tc("<w:gridSpan w:val=\"2\"/>", "e") + "</w:tr>"
                     "</w:tbl>");
    const DocxDocument doc = DocxDocument::open(path);
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : doc.cell_entries(doc.tables().at(0))) {
        auto& out = texts.emplace_back();
        for (auto cell : row)
            out.push_back(doc.cell_text(cell));
    }
    // Row 2's gridBefore skips grid column 0, so its vMerge continuation sits in column 1 under
    // "b" and the row yields two entries. Row 3's span covers columns 0 and 1 and leaves column 2
    // without an entry.
    EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"b", "d"}, {"e", "e"}}));
}

// set_run_text replaces everything in the run except w:rPr, the w:drawing included. \t becomes
// w:tab and both \n and \r become w:br, so \r reads back as \n. Each text piece gets
// xml:space="preserve", so its leading and trailing spaces survive.
TEST(DocxText, SetRunTextKeepsFormattingAndMapsTabsAndBreaks)
{
    TempDir dir;
    const std::string path = dir.file("run.docx");
    write_docx(path, "<w:p><w:r><w:rPr><w:b/><w:color w:val=\"FF0000\"/></w:rPr><w:t>x</w:t>"
                     "<w:drawing/><w:t>y</w:t></w:r></w:p>");
    DocxDocument doc = DocxDocument::open(path);
    const auto run = doc.runs(doc.paragraphs().at(0)).at(0);
    EXPECT_EQ(doc.run_text(run), "xy");
    doc.set_run_text(run, " a\tb\nc\rd  ");
    EXPECT_EQ(doc.run_text(run), " a\tb\nc\nd  ");
    const std::string xml = doc.document_xml();
    EXPECT_NE(xml.find("<w:r><w:rPr><w:b/><w:color w:val=\"FF0000\"/></w:rPr>"
                       "<w:t xml:space=\"preserve\"> a</w:t><w:tab/><w:t xml:space=\"preserve\">b</w:t><w:br/>"
                       "<w:t xml:space=\"preserve\">c</w:t><w:br/><w:t xml:space=\"preserve\">d  </w:t></w:r>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("w:drawing"), std::string::npos);

    // Empty text leaves the run holding only its properties.
    doc.set_run_text(run, "");
    EXPECT_NE(doc.document_xml().find("<w:r><w:rPr><w:b/><w:color w:val=\"FF0000\"/></w:rPr></w:r>"), std::string::npos);
}

// The cell at row 1, column 1 holds a nested table and an empty paragraph. Setting its text leaves
// w:tcPr and a single paragraph with one run.
TEST(DocxText, SetCellTextOnAPlainCellKeepsOnlyCellProperties)
{
    DocxDocument doc = DocxDocument::open(fixture("python-docx-template.docx"));
    const auto cell = doc.cell_entries(doc.tables().at(0)).at(1).at(1);
    doc.set_cell_text(cell, "一\n二");
    EXPECT_EQ(doc.cell_text(cell), "一\n二");
    std::ostringstream xml;
    // Printed raw, so the comparison is on exact markup with no added indentation.
    cell.print(xml, "", pugi::format_raw);
    // The nested table and the empty paragraph after it are gone.
    EXPECT_EQ(xml.str(), "<w:tc><w:tcPr><w:tcW w:type=\"dxa\" w:w=\"4320\"/></w:tcPr><w:p><w:r>"
                         "<w:t xml:space=\"preserve\">一</w:t><w:br/><w:t xml:space=\"preserve\">二</w:t></w:r></w:p></w:tc>");
}

// The cases fix which formatting survives. The cell keeps its w:tcPr and the first paragraph's
// w:pPr. It also keeps the w:rPr of the first run among the cell's own paragraphs that holds w:t
// characters, or of the first run when none does. rsid attributes are dropped, as the first case
// shows.
TEST(DocxText, SetCellTextKeepsTheFirstParagraphAndTextRunFormat)
{
    const std::string tcPr = "<w:tcPr><w:shd w:fill=\"FFFF00\"/></w:tcPr>";
    const std::string centred = "<w:pPr><w:jc w:val=\"center\"/><w:rPr><w:b/></w:rPr></w:pPr>";
    const std::string bold_red = "<w:rPr><w:b/><w:color w:val=\"FF0000\"/></w:rPr>";
    const std::string italic = "<w:rPr><w:i/></w:rPr>";
    const std::string set = "<w:t xml:space=\"preserve\">李四</w:t>";
    const struct {
        const char* what;
        std::string cell;
        std::string after;
    } cases[] = {
        {"bold red centred key",
         "<w:tc>" + tcPr + "<w:p w:rsidR=\"00A1\">" + centred + "<w:r w:rsidR=\"00B2\">" + bold_red +
             "<w:t>哦名称哦</w:t></w:r></w:p></w:tc>",
         "<w:tc>" + tcPr + "<w:p>" + centred + "<w:r>" + bold_red + set + "</w:r></w:p></w:tc>"},
        {"key split over runs: the first run's format",
         "<w:tc><w:p>" + centred + "<w:r>" + bold_red + "<w:t>哦名</w:t></w:r><w:r>" + italic +
             "<w:t>称哦</w:t></w:r></w:p></w:tc>",
         "<w:tc><w:p>" + centred + "<w:r>" + bold_red + set + "</w:r></w:p></w:tc>"},
        {"runs without characters before the text are passed over",
         "<w:tc><w:p><w:r>" + italic + "<w:tab/></w:r><w:r>" + italic + "<w:t></w:t><w:br/></w:r><w:r>" + bold_red +
             "<w:t>哦名称哦</w:t></w:r></w:p></w:tc>",
         "<w:tc><w:p><w:r>" + bold_red + set + "</w:r></w:p></w:tc>"},
        {"an empty first paragraph gives its properties, the text run a later one",
         "<w:tc>" + tcPr + "<w:p>" + centred + "</w:p><w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r>" +
             bold_red + "<w:t>哦名称哦</w:t></w:r></w:p></w:tc>",
         "<w:tc>" + tcPr + "<w:p>" + centred + "<w:r>" + bold_red + set + "</w:r></w:p></w:tc>"},
        {"runs of a nested table and of a hyperlink are not the cell's own",
         "<w:tc><w:tbl><w:tr><w:tc><w:p><w:r>" + italic + "<w:t>内</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
             "<w:p><w:hyperlink><w:r>" + italic + "<w:t>链接</w:t></w:r></w:hyperlink><w:r>" + bold_red +
             "<w:t>哦名称哦</w:t></w:r></w:p></w:tc>",
         "<w:tc><w:p><w:r>" + bold_red + set + "</w:r></w:p></w:tc>"},
        {"no run holds characters: the first run's format",
         "<w:tc><w:p><w:r>" + italic + "<w:tab/></w:r><w:r>" + bold_red + "<w:br/></w:r></w:p></w:tc>",
         "<w:tc><w:p><w:r>" + italic + set + "</w:r></w:p></w:tc>"},
        {"a run without properties gives none",
         "<w:tc><w:p>" + centred + "<w:r><w:t>哦名称哦</w:t></w:r><w:r>" + bold_red + "<w:t>后</w:t></w:r></w:p></w:tc>",
         "<w:tc><w:p>" + centred + "<w:r>" + set + "</w:r></w:p></w:tc>"},
        {"no paragraph at all",
         "<w:tc>" + tcPr + "</w:tc>",
         "<w:tc>" + tcPr + "<w:p><w:r>" + set + "</w:r></w:p></w:tc>"},
    };
    for (const auto& c : cases) {
        // A one-column table, so the cell is entry [0][0].
        const std::string table = "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr>" + c.cell + "</w:tr></w:tbl>";
        DocxDocument doc = DocxDocument::from_parts(minimal_docx(document_xml(table)));
        const auto cell = doc.cell_entries(doc.tables().at(0)).at(0).at(0);
        doc.set_cell_text(cell, "李四");
        EXPECT_EQ(doc.cell_text(cell), "李四") << c.what;
        // The whole main part, printed as a document holding the expected cell prints: nothing
        // outside the cell changes.
        const std::string expected =
            DocxDocument::from_parts(minimal_docx(document_xml(
                                         "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr>" + c.after + "</w:tr></w:tbl>")))
                .document_xml();
        // The expected text goes through the same parse and print, so only differences in content
        // fail, not differences in how the XML is printed.
        EXPECT_EQ(doc.document_xml(), expected) << c.what;

        // Setting the text again, after an empty text too, gives the same cell.
        doc.set_cell_text(cell, "");
        // After the empty set, the lone run holds no characters, so the first-run rule picks the
        // same format again and the markup matches.
        doc.set_cell_text(cell, "李四");
        EXPECT_EQ(doc.document_xml(), expected) << c.what << " (set again)";
    }
}

// Only the XML declaration is printed differently: double quotes and no newline after it. The
// comment, unused namespace declarations, a lone-space w:t without xml:space and inner spaces all
// come back unchanged.
TEST(DocxText, UnchangedMainPartKeepsSpacesDeclarationAndNamespaces)
{
    TempDir dir;
    const std::string path = dir.file("exact.docx");
    const std::string original =
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
        "<w:document xmlns:w=\"" + std::string(word_ns) + "\" xmlns:unused=\"urn:x\" mc:Ignorable=\"unused\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><w:body>"
        "<w:p><w:r><w:t> </w:t></w:r><w:r><w:t xml:space=\"preserve\">  a &amp; b  </w:t></w:r></w:p>"
        "<!-- kept --><w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr></w:p><w:sectPr/></w:body></w:document>";
    write_zip(path, minimal_docx(original));
    const DocxDocument doc = DocxDocument::open(path);
    EXPECT_EQ(doc.document_xml(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<w:document xmlns:w=\"" + std::string(word_ns) + "\" xmlns:unused=\"urn:x\" mc:Ignorable=\"unused\" "
              "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><w:body>"
              "<w:p><w:r><w:t> </w:t></w:r><w:r><w:t xml:space=\"preserve\">  a &amp; b  </w:t></w:r></w:p>"
              "<!-- kept --><w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr></w:p><w:sectPr/></w:body></w:document>");
    // A w:t holding a single space with no xml:space still reads as that space.
    EXPECT_EQ(doc.run_text(doc.runs(doc.paragraphs()[0])[0]), " ");
}

// Elements made by set_run_text take the prefix that the document binds to the Word namespace,
// here x: rather than w:.
TEST(DocxText, AnotherPrefixForTheWordNamespace)
{
    TempDir dir;
    const std::string path = dir.file("prefix.docx");
    write_zip(path, minimal_docx(std::string("<x:document xmlns:x=\"") + word_ns +
                                 "\"><x:body><x:p><x:r><x:t>哦名称哦</x:t></x:r></x:p></x:body></x:document>"));
    DocxDocument doc = DocxDocument::open(path);
    const auto run = doc.runs(doc.paragraphs().at(0)).at(0);
    EXPECT_EQ(doc.run_text(run), "哦名称哦");
    doc.set_run_text(run, "李四\t");
    EXPECT_NE(doc.document_xml().find("<x:r><x:t xml:space=\"preserve\">李四</x:t><x:tab/></x:r>"), std::string::npos);
}

// One archive entry as stored: its name, compression method, CRC-32 and compressed bytes, never
// inflated.
struct RawEntry {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc;
    std::string compressed;
};

// Walks the entries in index order and reads each with ZIP_FL_COMPRESSED, so the bytes are those
// in the file. Returns an empty list when the archive does not open.
std::vector<RawEntry> raw_entries(const std::string& path)
{
    std::vector<RawEntry> out;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return out;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        RawEntry entry{st.name, st.comp_method, st.crc, std::string(st.comp_size, '\0')};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
        const zip_int64_t got = zip_fread(file, entry.compressed.data(), entry.compressed.size());
        zip_fclose(file);
        // A short read turns the bytes into a marker text, so a read that stops early shows up in
        // the failure output.
        if (got != static_cast<zip_int64_t>(st.comp_size))
            entry.compressed = "(short read)";
        out.push_back(std::move(entry));
    }
    zip_discard(archive);
    return out;
}

// Only the main part is deflated anew; every other entry must keep its method, CRC and compressed
// bytes. This holds even for packages written at level 1 or stored, whose parts would change if
// recompressed.
TEST(DocxSave, UnchangedPartsAreCopiedCompressedAsTheyAre)
{
    // Besides the two real templates, packages deflated at level 1 and stored: deflating their
    // parts again at the usual level would give other bytes.
    std::string styles;
    for (int i = 0; i < 400; ++i)
        styles += "<w:style w:styleId=\"S" + std::to_string(i * 7919 % 1000) + "\"><w:name w:val=\"样式\"/></w:style>";
    Parts own = minimal_docx(document_xml(paragraph("哦名称哦")));
    own.emplace_back("word/styles.xml", "<w:styles>" + styles + "</w:styles>");
    for (const char* name : {"writer-template.docx", "python-docx-template.docx", "level1.docx", "stored.docx"}) {
        TempDir dir;
        const std::string own_name = name;
        // The third argument is the deflate level; 0 stores the parts.
        if (own_name == "level1.docx")
            write_zip(dir.file(name), own, 1);
        if (own_name == "stored.docx")
            write_zip(dir.file(name), own, 0);
        // The generated packages are read where they were written; the two templates are copied
        // from the fixtures first.
        const std::string source = own_name.starts_with("level1") || own_name.starts_with("stored")
                                       ? dir.file(name)
                                       : copy_fixture(dir, name);
        const std::string target = dir.file("out.docx");
        DocxDocument doc = DocxDocument::open(source);
        const auto run = doc.runs(doc.paragraphs().at(0)).at(0);
        doc.set_run_text(run, "改过的文字");
        doc.save(target);

        const auto before = raw_entries(source);
        const auto after = raw_entries(target);
        ASSERT_EQ(before.size(), after.size()) << name;
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].name, after[i].name);
            // The main part is always rewritten deflated, whatever method the source used, stored
            // included.
            if (before[i].name == "word/document.xml") {
                EXPECT_EQ(after[i].method, ZIP_CM_DEFLATE);
                continue;
            }
            EXPECT_EQ(before[i].method, after[i].method) << before[i].name;
            EXPECT_EQ(before[i].crc, after[i].crc) << before[i].name;
            EXPECT_TRUE(before[i].compressed == after[i].compressed) << name << " " << before[i].name;
        }
        const DocxDocument reopened = DocxDocument::open(target);
        EXPECT_EQ(reopened.run_text(reopened.runs(reopened.paragraphs().at(0)).at(0)), "改过的文字");
        EXPECT_EQ(part(target, "word/document.xml"), doc.document_xml());
        // The save writes through a temporary file, which must be gone afterwards.
        EXPECT_TRUE(temp_files(dir.path()).empty());
    }
}

// text_parts lists the package's header, footer, note and comment parts without parsing them.
// part_root stays empty until load_text_parts parses them, and load_text_parts returns one message
// for each part that fails to parse.
TEST(DocxParts, TextPartsAreFoundReadAndWrittenAnewOnlyWhenMarkedChanged)
{
    using vandrel::office::PartKind;
    TempDir dir;
    const std::string source = dir.file("t.docx");
    write_zip(source, rich_parts());
    DocxDocument doc = DocxDocument::open(source);
    // In the package's order, by the main part's relationships.
    std::vector<std::pair<std::string, PartKind>> found;
    for (const auto& p : doc.text_parts())
        found.emplace_back(p.name, p.kind);
    EXPECT_EQ(found, (std::vector<std::pair<std::string, PartKind>>{
                         {"word/footer1.xml", PartKind::footer}, {"word/header2.xml", PartKind::header},
                         {"word/header1.xml", PartKind::header}, {"word/footnotes.xml", PartKind::footnotes},
                         {"word/endnotes.xml", PartKind::endnotes}, {"word/comments.xml", PartKind::comments}}));
    EXPECT_FALSE(doc.part_root("word/header1.xml"));
    ASSERT_TRUE(doc.load_text_parts().empty());
    const pugi::xml_node header = doc.part_root("word/header1.xml");
    ASSERT_TRUE(header);
    EXPECT_EQ(doc.word_prefix(header), "w:");

    // The node operations work on a text part's tree; a clone copies it, changes included.
    const pugi::xml_node run = doc.runs(header.child("w:p")).at(0);
    // runs and set_run_text work on a loaded text part's nodes the same way as on the main part's.
    doc.set_run_text(run, "新页眉");
    // Only a part marked changed is rewritten on save; without the mark, the header would be
    // copied with its old bytes.
    doc.mark_changed("word/header1.xml");
    // The clone carries both the edited tree and the list of changed parts.
    const DocxDocument copy = doc.clone();
    EXPECT_EQ(copy.changed_parts(), std::vector<std::string>{"word/header1.xml"});
    EXPECT_NE(copy.part_xml("word/header1.xml").find("新页眉"), std::string::npos);

    const std::string target = dir.file("out.docx");
    copy.save(target);
    const auto before = raw_entries(source);
    const auto after = raw_entries(target);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].name, after[i].name);
        // Only the main part and the marked header differ in compressed bytes; the other text
        // parts are copied even though they were loaded.
        const bool rewritten = before[i].name == "word/document.xml" || before[i].name == "word/header1.xml";
        EXPECT_EQ(before[i].compressed == after[i].compressed, !rewritten) << before[i].name;
    }
    EXPECT_EQ(part(target, "word/header1.xml"), copy.part_xml("word/header1.xml"));
    // A part that is not one of the loaded text parts is not written anew.
    vandrel::office::ZipLayout layout;
    const std::string main = doc.document_xml();
    // package_with throws when given new content for a part that is not among the loaded text
    // parts.
    EXPECT_THROW(doc.package_with(main, {{"word/styles.xml", "<x/>"}}, layout), Failure);

    // Without relationships for the main part, the text parts go by Word's names; one that does
    // not parse is named, the rest are read.
    Parts parts = minimal_docx(document_xml(paragraph("正文")));
    // With no relationships for the main part, header3, footer1 and endnotes are found by name,
    // and headerless.txt is not. footer1 does not parse and is the one problem reported. endnotes
    // parses, yet part_root still gives nothing for it.
    parts.insert(parts.end(), {{"word/header3.xml", word_part("hdr", paragraph("页眉"))},
                               {"word/footer1.xml", "<w:ftr xmlns:w=\"" + std::string(word_ns) + "\"><w:p>"},
                               {"word/endnotes.xml", "<notes/>"}, {"word/headerless.txt", "x"}});
    write_zip(dir.file("bare.docx"), parts);
    DocxDocument bare = DocxDocument::open(dir.file("bare.docx"));
    EXPECT_EQ(bare.text_parts().size(), 3u);
    const std::vector<std::string> problems = bare.load_text_parts();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("word/footer1.xml 不是有效的 XML，第 ")) << problems[0];
    EXPECT_TRUE(bare.part_root("word/header3.xml"));
    EXPECT_FALSE(bare.part_root("word/endnotes.xml"));
}

// Each clone starts from the template as opened: edits to one clone reach neither the original nor
// a later clone.
TEST(DocxSave, CloneStartsFromTheUnchangedTemplate)
{
    const DocxDocument original = DocxDocument::open(fixture("writer-template.docx"));
    DocxDocument first = original.clone();
    first.set_run_text(first.runs(first.paragraphs()[0])[0], "第一份");
    const DocxDocument second = original.clone();
    EXPECT_EQ(second.run_text(second.runs(second.paragraphs()[0])[0]), "尊敬的哦名称哦先生：");
    EXPECT_EQ(original.document_xml(), second.document_xml());
}

// After each failed save, the older file at target must be unchanged byte for byte and no
// temporary file may remain.
TEST(DocxSave, FailedWriteLeavesTheOlderFileAndNoTemporary)
{
    TempDir dir;
    const std::string source = copy_fixture(dir, "python-docx-template.docx");
    const std::string target = dir.file("结果.docx");
    write_file(target, "older");
    const DocxDocument doc = DocxDocument::open(source);

    // A file size limit makes the write fail half way, whatever the user's rights.
    std::string message;
    {
        // The limit is held only inside this block, so the later saves are not cut short.
        const FileSizeLimit limit(4096);
        try {
            doc.save(target);
        } catch (const Failure& e) {
            message = e.what();
        }
    }

    EXPECT_NE(message.find("无法保存文件：" + target), std::string::npos) << message;
    EXPECT_EQ(read_file(target), "older");
    EXPECT_TRUE(temp_files(dir.path()).empty());

    // A folder in the way: the rename fails and the temporary file goes again.
    const std::string blocked = dir.file("文件夹.docx");
    // Creating 里面 inside it makes the target name a non-empty directory.
    fs::create_directories(vandrel::office::u8path(blocked + "/里面"));
    EXPECT_THROW(doc.save(blocked), Failure);
    EXPECT_TRUE(temp_files(dir.path()).empty());

    // With nothing in the way, the same document saves over the older file.
    doc.save(target);
    EXPECT_NE(read_file(target), "older");
    EXPECT_TRUE(temp_files(dir.path()).empty());
}

// A missing folder gets its own ending in the message, after the target path.
TEST(DocxSave, MissingFolderIsNamedInTheMessage)
{
    TempDir dir;
    const DocxDocument doc = DocxDocument::open(fixture("writer-template.docx"));
    const std::string target = dir.file("没有这个文件夹/结果.docx");
    try {
        doc.save(target);
        FAIL() << "saved into a missing folder";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), "无法保存文件：" + target + "（文件夹不存在）");
    }
}

// append_table(2, 2, 8306) splits the width evenly, 8306 / 2 = 4153 per grid column.
// set_table_style takes the style's display name and writes its id, TableGrid; a name that matches
// no style throws.
TEST(DocxBuild, BlankDocumentWithParagraphsAndAStyledTable)
{
    TempDir dir;
    DocxDocument doc = DocxDocument::from_parts(vandrel::blank_document_parts());
    doc.append_run(doc.append_paragraph(), "测试示例文档");
    const auto table = doc.append_table(2, 2, 8306);
    doc.set_table_style(table, "Table Grid");
    doc.set_cell_text(doc.cell(table, 1, 1), "哦金额哦");
    // A run whose text starts with \n gives a paragraph that reads back starting with that line
    // break.
    doc.append_run(doc.append_paragraph(), "\n第一行\n第二行");
    EXPECT_THROW(doc.set_table_style(table, "No Such Style"), Failure);

    const std::string path = dir.file("新建.docx");
    doc.save(path);
    const DocxDocument reopened = DocxDocument::open(path);
    const auto paragraphs = reopened.paragraphs();
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(reopened.paragraph_text(paragraphs[0]), "测试示例文档");
    EXPECT_EQ(reopened.paragraph_text(paragraphs[1]), "\n第一行\n第二行");
    const auto tables = reopened.tables();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(reopened.cell_text(reopened.cell(tables[0], 1, 1)), "哦金额哦");
    const std::string xml = part(path, "word/document.xml");
    EXPECT_NE(xml.find("<w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"8306\" w:type=\"dxa\"/></w:tblPr>"
                       "<w:tblGrid><w:gridCol w:w=\"4153\"/><w:gridCol w:w=\"4153\"/></w:tblGrid>"),
              std::string::npos)
        << xml;
    // The section properties stay last in the body.
    EXPECT_NE(xml.find("</w:p><w:sectPr>"), std::string::npos);
    // The styles part is written as it came: index 4 of blank_document_parts holds the content
    // compared against word/styles.xml.
    EXPECT_EQ(part(path, "word/styles.xml"), vandrel::blank_document_parts()[4].second);
}

// find_unstorable returns the byte offset of the first character that XML cannot hold, or npos
// when there is none. Tab, LF, CR and DEL pass; other control characters, NUL, U+FFFE, surrogates,
// overlong forms and cut-short sequences do not. "哦\x1f" gives 3 because 哦 takes three bytes in
// UTF-8.
TEST(DocxText, FindUnstorable)
{
    const struct {
        std::string text;
        std::size_t at;
    } cases[] = {
        {"普通文字\t\n\r", std::string::npos},
        {"a\x01" "b", 1},
        {std::string("ab\0c", 4), 2},
        {"哦\x1f", 3},
        {"\x7f", std::string::npos},
        {"x\xEF\xBF\xBE", 1},          // U+FFFE
        {"\xED\xA0\x80", 0},           // a surrogate
        {"\xC0\xAF", 0},               // an overlong form
        {"\xE5\x93", 0},               // cut short
        {"\xF0\x9F\x98\x80", std::string::npos},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vandrel::office::find_unstorable(c.text), c.at) << c.text;
}

// The package relationships of a package whose main part is target; type names the kind.
std::string package_relationships(const std::string& target, const std::string& type = "officeDocument",
                                  const std::string& mode = "")
{
    // One relationship, rId1, of the given type. mode is inserted as raw attribute text, such as a
    // TargetMode.
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
           type + "\" Target=\"" + target + "\"" + mode + "/></Relationships>";
}

// A package as Word for the web writes it: its main part word/document2.xml, with the main
// part's own relationships beside it.
Parts online_docx(const std::string& body_xml)
{
    // Index 2 is the main part, which later tests replace to break only that part.
    return {
        {"[Content_Types].xml", "<Types/>"},
        {"_rels/.rels", package_relationships("/word/document2.xml")},
        {"word/document2.xml", document_xml(body_xml)},
        {"word/_rels/document2.xml.rels", package_relationships("styles.xml", "styles")},
        {"word/styles.xml", std::string("<w:styles xmlns:w=\"") + word_ns + "\"/>"},
    };
}

// The officeDocument relationship picks the main part whether its target is relative, absolute or
// percent-encoded. word/document.xml is read instead when the relationship names no part in the
// package, or is missing, malformed, of another type or external.
TEST(DocxMainPart, TheOfficeDocumentRelationshipNamesIt)
{
    const Parts usual = {{"word/document.xml", document_xml(paragraph("一"))}};
    const Parts second = {{"word/document2.xml", document_xml(paragraph("二"))}};
    const Parts chinese = {{"word/正文.xml", document_xml(paragraph("三"))}};
    const struct {
        std::string label;
        std::string relationships;
        Parts parts;
        std::string text;
    } cases[] = {
        {"relative target", package_relationships("word/document2.xml"), second, "二"},
        {"absolute target", package_relationships("/word/document2.xml"), second, "二"},
        {"target beside word/document.xml", package_relationships("word/document2.xml"),
         {usual[0], second[0]}, "二"},
        {"percent-encoded target", package_relationships("word/%E6%AD%A3%E6%96%87.xml"), chinese, "三"},
        {"target not in the package", package_relationships("word/document2.xml"), usual, "一"},
        {"no package relationships", "", usual, "一"},
        {"malformed package relationships", "<Relationships><Relationship", {usual[0], second[0]}, "一"},
        {"no officeDocument relationship", package_relationships("word/document2.xml", "styles"),
         {usual[0], second[0]}, "一"},
        {"external officeDocument", package_relationships("word/document2.xml", "officeDocument", " TargetMode=\"External\""),
         {usual[0], second[0]}, "一"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The package relationships go in only when the case has them, so one case has no
        // _rels/.rels at all.
        Parts parts = {{"[Content_Types].xml", "<Types/>"}};
        if (!c.relationships.empty())
            parts.emplace_back("_rels/.rels", c.relationships);
        parts.insert(parts.end(), c.parts.begin(), c.parts.end());
        write_zip(dir.file("t.docx"), parts);
        const DocxDocument doc = DocxDocument::open(dir.file("t.docx"));
        EXPECT_EQ(doc.paragraph_text(doc.paragraphs().at(0)), c.text) << c.label;
    }
}

// The main part is saved back as word/document2.xml, not as word/document.xml, and every other
// entry keeps its compressed bytes.
TEST(DocxMainPart, IsWrittenBackUnderItsOwnNameAndNothingElseChanges)
{
    TempDir dir;
    const std::string source = dir.file("网页版.docx");
    const std::string target = dir.file("out.docx");
    write_zip(source, online_docx(paragraph("尊敬的哦名称哦：")));
    DocxDocument doc = DocxDocument::open(source);
    doc.set_run_text(doc.runs(doc.paragraphs().at(0)).at(0), "尊敬的李四：");
    doc.save(target);

    const auto before = raw_entries(source);
    const auto after = raw_entries(target);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].name, after[i].name);
        if (before[i].name != "word/document2.xml") {
            EXPECT_TRUE(before[i].compressed == after[i].compressed) << before[i].name;
        }
    }
    EXPECT_EQ(part(target, "word/document2.xml"), doc.document_xml());
    EXPECT_NE(doc.document_xml().find("尊敬的李四："), std::string::npos);
    const DocxDocument reopened = DocxDocument::open(target);
    EXPECT_EQ(reopened.paragraph_text(reopened.paragraphs().at(0)), "尊敬的李四：");
}

// The style name 网格表 is looked up in looks.xml, the styles part that the main part's relationships
// point to, which gives the id Own. word/styles.xml, with the id Usual, is not the one used.
TEST(DocxMainPart, TableStylesComeFromTheMainPartsOwnStylesPart)
{
    const auto styles = [](const std::string& id) {
        return std::string("<w:styles xmlns:w=\"") + word_ns + "\"><w:style w:type=\"table\" w:styleId=\"" + id +
               "\"><w:name w:val=\"网格表\"/></w:style></w:styles>";
    };
    const Parts parts = {
        {"_rels/.rels", package_relationships("word/main.xml")},
        {"word/main.xml", document_xml("")},
        {"word/_rels/main.xml.rels", package_relationships("looks.xml", "styles")},
        {"word/looks.xml", styles("Own")},
        // What Word would call the styles, left there to show that the relationship decides.
        {"word/styles.xml", styles("Usual")},
    };
    DocxDocument doc = DocxDocument::from_parts({parts.begin(), parts.end()});
    const pugi::xml_node table = doc.append_table(1, 1, 1000);
    doc.set_table_style(table, "网格表");
    EXPECT_NE(doc.document_xml().find("<w:tblStyle w:val=\"Own\"/>"), std::string::npos) << doc.document_xml();
}

// The expected offset is what pugixml reports for the same text under parse_full and
// parse_ws_pcdata, so the message must carry that byte position.
TEST(DocxMainPart, FailuresNameThePartAndSayWhatIsWrongInChinese)
{
    TempDir dir;
    const std::string mismatched = "<w:document xmlns:w=\"" + std::string(word_ns) + "\"><w:body><w:p></w:body></w:document>";
    pugi::xml_document probe;
    const std::ptrdiff_t offset = probe.load_string(mismatched.c_str(), pugi::parse_full | pugi::parse_ws_pcdata).offset;
    Parts broken = online_docx("");
    // Index 2 of online_docx is word/document2.xml, so each variant breaks only the main part.
    broken[2].second = mismatched;
    Parts bodiless = online_docx("");
    bodiless[2].second = "<w:document xmlns:w=\"" + std::string(word_ns) + "\"/>";
    Parts not_word = online_docx("");
    not_word[2].second = "<html/>";
    const struct {
        std::string name;
        Parts parts;
        std::string message;
    } cases[] = {
        {"broken.docx", broken,
         "Word 文档已损坏：{}（word/document2.xml 不是有效的 XML，第 " + std::to_string(offset) +
             " 字节处：开始标记与结束标记不配对）"},
        {"bodiless.docx", bodiless, "Word 文档已损坏：{}（word/document2.xml 中没有正文 w:body）"},
        {"not-word.docx", not_word, "不是 Word 文档：{}（word/document2.xml 不是 Word 正文）"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        write_zip(path, c.parts);
        std::string expected = c.message;
        // {} stands for the file's path in each expected message.
        expected.replace(expected.find("{}"), 2, path);
        EXPECT_EQ(failure_of(path), expected);
    }
}

TEST(DocxOpen, WindowsStyleNamesInsideThePackageSayHowToRepairIt)
{
    TempDir dir;
    const std::string path = dir.file("反斜杠.docx");
    Parts parts;
    for (auto [name, content] : minimal_docx(document_xml(paragraph("哦名称哦")))) {
        // Turns every / into \, so all parts, the main one included, get Windows-style names.
        for (char& c : name)
            if (c == '/')
                c = '\\';
        parts.emplace_back(name, content);
    }
    write_zip(path, parts);
    EXPECT_EQ(failure_of(path), "Word 文档无法读取：" + path +
                                    "（包中各部件的名称用的是 Windows 式的反斜杠，如 word\\document.xml，"
                                    "这是写出它的程序的错误；请在 Word 或 WPS 中打开它并重新保存后再使用）");

    // A stray entry of that kind beside a main part under its own name does no harm.
    parts = minimal_docx(document_xml(paragraph("哦名称哦")));
    parts.emplace_back("word\\media\\image1.png", "png");
    write_zip(path, parts);
    EXPECT_EQ(failure_of(path), "(opened)");
}

} // namespace
