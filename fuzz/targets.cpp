#include "fuzz/targets.h"

#include "batch/combined_document.h"
#include "batch/compiled_template.h"
#include "batch/date_formats.h"
#include "batch/hints.h"
#include "batch/options.h"
#include "batch/number_text.h"
#include "batch/output_name.h"
#include "batch/picture_placeholders.h"
#include "batch/substitution.h"
#include "batch/table_reader.h"
#include "office/docx_document.h"
#include "office/failure.h"
#include "office/opc_relationships.h"
#include "office/package.h"
#include "office/platform.h"
#include "office/zip_reader.h"
#include "tests/support/package_builder.h"
#include "tests/support/shown_text.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::fuzz {

namespace {

[[noreturn]] void broken(const std::string& what)
{
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what.c_str());
    std::abort();
}

// One scratch folder per process, in memory where the system has one.
const std::string& scratch()
{
    static const std::string folder = [] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        const std::filesystem::path dir = base / ("vandrel-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(
                (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                           : std::filesystem::temp_directory_path()) /
                    ("vandrel-fuzz-" + std::to_string(getpid())),
                ignored);
        });
        return office::path_text(dir);
    }();
    return folder;
}

std::string write_input(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = scratch() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// Parts given as texts separated by this line, in the order of a target's part names.
constexpr std::string_view part_separator = "\n@@\n";

struct PartDefault {
    const char* name;
    const char* text;
};

constexpr PartDefault workbook_parts[] = {
    {"xl/worksheets/sheet1.xml",
     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
     "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"},
    {"xl/sharedStrings.xml",
     "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>哦名称哦</t></si></sst>"},
    {"xl/styles.xml",
     "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs>"
     "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
    {"xl/workbook.xml",
     "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
     "<sheet name=\"替换信息\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
    {"xl/_rels/workbook.xml.rels",
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
     "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
     "Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
     "</Relationships>"},
    {"[Content_Types].xml",
     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
     "<Override PartName=\"/xl/workbook.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
    {"_rels/.rels",
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
     "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
};

constexpr PartDefault document_parts[] = {
    {"word/document.xml",
     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
     "<w:p><w:r><w:t>哦名称哦</w:t></w:r></w:p><w:sectPr/></w:body></w:document>"},
    {"word/styles.xml",
     "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>"},
    {"[Content_Types].xml",
     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
     "<Override PartName=\"/word/document.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
    {"_rels/.rels",
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
     "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
    // Found by its name, the main part having no relationships.
    {"word/header1.xml",
     "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
     "<w:p><w:r><w:t>哦名</w:t></w:r><w:r><w:t>称哦</w:t></w:r></w:p></w:hdr>"},
};

// The input as a package file: a zip as it stands, or else part texts that are stored in a
// fresh zip (missing ones take their defaults), so that mutations reach the XML past the CRCs.
template <std::size_t N>
std::string package_input(const std::string& name, const std::uint8_t* data, std::size_t size,
                          const PartDefault (&defaults)[N])
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with("PK"))
        return write_input(name, data, size);
    std::vector<std::string_view> texts;
    for (std::size_t at = 0; texts.size() < N;) {
        const std::size_t end = input.find(part_separator, at);
        texts.push_back(input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            break;
        at = end + part_separator.size();
    }
    std::vector<std::pair<std::string_view, std::string_view>> parts;
    for (std::size_t i = 0; i < N; ++i)
        parts.emplace_back(defaults[i].name, i < texts.size() ? texts[i] : std::string_view(defaults[i].text));
    const std::string path = scratch() + "/" + name;
    try {
        test::write_package(path, parts, 0);
    } catch (const Failure& e) {
        broken(std::string("cannot write the scratch package: ") + e.what());
    }
    return path;
}

// Whether every picture that the main part of the package at path, or a header or footer it
// leads to, shows is a part of the package. Failure where the package does not read.
bool pictures_resolve(const std::string& path)
{
    const office::Package package(path);
    const office::Relationships package_relationships = office::Relationships::read(package, "");
    const office::Relationship* document = package_relationships.find("officeDocument");
    if (!document)
        return false;
    const std::string main = document->target;
    std::vector<std::string> parts{main};
    const office::Relationships main_relationships = office::Relationships::read(package, main);
    for (const office::Relationship& r : main_relationships.all())
        if (!r.external && (r.kind == "header" || r.kind == "footer"))
            parts.push_back(r.target);
    for (const std::string& part : parts) {
        const office::Relationships relationships = office::Relationships::read(package, part);
        pugi::xml_document xml;
        const std::string text = package.read(part);
        if (!xml.load_buffer(text.data(), text.size()))
            continue;
        for (const pugi::xpath_node& blip : xml.select_nodes("//*[local-name()='blip']/@*[local-name()='embed']")) {
            const std::string id = blip.attribute().value();
            const auto& all = relationships.all();
            const auto r = std::find_if(all.begin(), all.end(), [&](const office::Relationship& x) { return x.id == id; });
            if (r == all.end() || (!r->external && !package.has(r->target)))
                return false;
        }
    }
    return true;
}

// Three rows of row in the combined document of the template at path (the middle one made from
// the marked template), each of whose documents, saved at own, has main_xml and the parts
// changed: the package must open whole, and each row's pages show what its own document shows.
// With pictures, the first and last rows show one for each placeholder and the middle none, and
// every picture shown must resolve.
void combined_under(const std::string& path, const replace_dict& row, const Options& options,
                    const std::string& main_xml, const std::vector<std::string>& names,
                    const std::vector<std::string>& xmls, const std::string& own)
{
    const std::string out = scratch() + "/combined.docx";
    try {
        office::DocxDocument base = office::DocxDocument::open(path);
        if (options.all_parts)
            base.load_text_parts();
        std::vector<office::PartXml> changed;
        for (std::size_t i = 0; i < names.size(); ++i)
            changed.push_back({names[i], xmls[i]});
        std::optional<PicturePlaceholders> placeholders;
        if (options.pictures)
            placeholders.emplace(base, row, options);
        CombinedDocument combined(base, row, out, 3, options, placeholders ? &*placeholders : nullptr);
        // A row with one key more does not fit the marked template: its copy comes from the tree.
        replace_dict wider = row;
        wider.set("vandrel-fuzz-unfitting-key", "");
        CombinedRow copy, from_tree;
        for (std::size_t k = 1; k <= 3; ++k) {
            LoadedPictures pictures;
            if (placeholders)
                pictures.assign(placeholders->keys().size(),
                                k == 2 ? std::nullopt : std::optional(RowPicture{"picture", {office::ImageFormat::png, 3, 2, 1}}));
            combined.take_pictures(pictures, k - 1, copy);
            combined.take_pictures(pictures, k - 1, from_tree);
            combined.prepare(main_xml, changed, row, k, copy);
            combined.prepare(main_xml, changed, wider, k, from_tree);
            if (copy.body != from_tree.body)
                broken("row " + std::to_string(k) + " of a combined document from the marked template differs from the tree's");
            combined.append(copy);
        }
        combined.commit();
    } catch (const Failure&) {
        return;
    }
    // The template's parts are copied as stored, damage and all: every other part must read.
    try {
        const office::ZipReader zip(out);
        const office::ZipReader template_zip(path);
        for (const std::string& name : zip.names()) {
            try {
                zip.read(name, std::size_t{1} << 30);
            } catch (const Failure& e) {
                bool inherited = false;
                try {
                    template_zip.read(name, std::size_t{1} << 30);
                } catch (const Failure&) {
                    inherited = true;
                }
                if (!inherited)
                    broken(std::string("a part of a combined document does not read: ") + e.what());
            }
        }
        office::DocxDocument::open(out);
    } catch (const Failure& e) {
        broken(std::string("a combined document does not open: ") + e.what());
    }
    // The rows' pictures lead to parts of their own, wherever the template's lead.
    bool template_resolves = false;
    try {
        template_resolves = options.pictures && pictures_resolve(path);
    } catch (const Failure&) {
    }
    try {
        if (template_resolves && !pictures_resolve(out))
            broken("a picture of a combined document leads to no part");
    } catch (const Failure& e) {
        broken(std::string("a combined document does not read: ") + e.what());
    }
    try {
        const test::Shown shown_own = test::shown(own);
        const test::Shown rows = test::shown(out, shown_own.sections);
        for (std::size_t k = 0; k < 3; ++k)
            if (k >= rows.rows.size() || rows.rows[k] != shown_own.rows.front())
                broken("row " + std::to_string(k + 1) + " of a combined document shows otherwise than its own document");
    } catch (const Failure&) {
        // A part too large to read back is the limits' concern, not this check's.
    }
}

// The document at path filled with row under options, saved and reopened.
void document_under(const std::string& path, const replace_dict& row, const Options& options)
{
    HeldLog quiet(HeldLog::Keep::nothing);
    std::string saved_xml;
    std::vector<std::string> saved_parts;
    const std::string out = scratch() + "/output.docx";
    try {
        office::DocxDocument doc = office::DocxDocument::open(path);
        if (options.all_parts && !doc.load_text_parts().empty())
            return;
        template_hints(doc, row, options);
        // The placeholders are found on the template, before the row changes the tree.
        std::optional<PicturePlaceholders> placeholders;
        if (options.pictures)
            placeholders.emplace(doc, row, options);
        // The batch renders rows from a plan of the template; it must give what the tree gives.
        RenderedParts rendered;
        const CompiledTemplate compiled(doc, row, options);
        const bool fits = compiled.fits(row);
        if (fits)
            compiled.render(quiet, row, rendered);
        check_and_change(quiet, doc, row, options);
        saved_xml = doc.document_xml();
        if (fits && rendered.main != saved_xml)
            broken("a row rendered from the plan differs from check_and_change");
        const std::vector<std::string> changed = doc.changed_parts();
        if (fits && rendered.others.size() != changed.size())
            broken("a row rendered from the plan changes other parts than check_and_change");
        for (std::size_t i = 0; i < changed.size(); ++i) {
            saved_parts.push_back(doc.part_xml(changed[i]));
            if (fits && (rendered.others[i].first != changed[i] || rendered.others[i].second != saved_parts.back()))
                broken("a part rendered from the plan differs from check_and_change: " + changed[i]);
        }
        if (!options.all_parts && !changed.empty())
            broken("a part beside the main part changed without all_parts");
        // Each placeholder shows a picture of its own, or is left out: the parts stay well-formed.
        if (placeholders && !placeholders->empty()) {
            for (const bool left_out : {false, true}) {
                const std::vector<PlacedPicture> pictures(placeholders->keys().size(),
                                                          left_out ? PlacedPicture{} : PlacedPicture{"rIdFuzzPicture", 3, 2});
                for (const std::string& part : placeholders->parts()) {
                    std::string xml = part == doc.main_part() ? saved_xml : doc.part_xml(part);
                    placeholders->place(part, xml, pictures);
                    pugi::xml_document reparsed;
                    if (!reparsed.load_buffer(xml.data(), xml.size()))
                        broken("a part with its pictures placed is not well-formed: " + part);
                }
            }
        }
        doc.save(out);
        // The saved parts are what the tree holds.
        for (std::size_t i = 0; i < changed.size(); ++i)
            if (office::ZipReader(out).read(changed[i], std::size_t{1} << 30) != saved_parts[i])
                broken("the saved part reads back differently: " + changed[i]);
        // Three copies of a large main part only slow the search down: its scale is the tests'.
        if (saved_xml.size() < (std::size_t{1} << 20))
            combined_under(path, row, options, saved_xml, changed, saved_parts, out);
    } catch (const Failure&) {
        return;
    }
    // What was saved must open again, with the same main part, and hold the template's entries
    // under their own names in their order: the main part too, whatever it is called.
    try {
        office::DocxDocument again = office::DocxDocument::open(out);
        if (again.document_xml() != saved_xml)
            broken("the saved main part reads back differently");
        if (office::ZipReader(out).names() != office::ZipReader(path).names())
            broken("the saved package names its entries otherwise than the template");
        if (options.all_parts && !again.load_text_parts().empty())
            broken("a saved text part does not parse");
    } catch (const Failure& e) {
        broken(std::string("a saved document does not open: ") + e.what());
    }
}

} // namespace

void workbook(const std::uint8_t* data, std::size_t size)
{
    const std::string path = package_input("input.xlsx", data, size, workbook_parts);
    // Each way of writing numbers and dates, by index: 1 Excel's number formats, 2 Excel's date
    // formats. Excel's number formats change texts, never which rows there are or whether and why
    // the workbook is refused; Excel's date formats render some dates the chosen format refuses
    // (a time of day alone, early 1900), never refuse one it renders.
    std::string failures[4];
    std::size_t rows[4] = {0, 0, 0, 0};
    for (int choice = 0; choice < 4; ++choice) {
        try {
            Options options;
            options.excel_number_formats = (choice & 1) != 0;
            options.excel_date_formats = (choice & 2) != 0;
            const replace_dict_list table = getExcelData(path, "替换信息", "yyyy-mm-dd HH:MM:SS", options);
            rows[choice] = table.size();
            for (const replace_dict& row : table)
                for (const auto& [key, value] : row)
                    if (key.size() + value.size() > (std::size_t{1} << 30))
                        broken("a cell text larger than its part");
        } catch (const Failure& e) {
            if (std::strlen(e.what()) == 0)
                broken("a failure without a message");
            failures[choice] = e.what();
        }
    }
    for (const int dates : {0, 2})
        if (failures[dates] != failures[dates + 1])
            broken("Excel number formats fail otherwise: \"" + failures[dates] + "\" and \"" + failures[dates + 1] + "\"");
    if (!failures[2].empty() && failures[0].empty())
        broken("Excel date formats refuse a workbook the chosen format reads: \"" + failures[2] + "\"");
    for (int choice = 1; choice < 4; ++choice)
        if (failures[0].empty() && failures[choice].empty() && rows[0] != rows[choice])
            broken("Excel number or date formats give another number of rows");
}

void document(const std::uint8_t* data, std::size_t size)
{
    const std::string path = package_input("input.docx", data, size, document_parts);
    replace_dict row;
    row.set("哦名称哦", "李四");
    row.set("哦金额哦", "3000.0");
    row.set("哦备注哦", "第一行\n第二行\t末尾 ");
    row.set("哦照片哦", "照片/李四.png");
    // An empty value, for the lines that drop_empty_lines leaves out.
    row.set("哦日期哦", "");
    // Every combination of the options that change the document.
    for (int choice = 0; choice < 16; ++choice) {
        Options options;
        options.join_split_keys = (choice & 1) != 0;
        options.all_parts = (choice & 2) != 0;
        options.drop_empty_lines = (choice & 4) != 0;
        options.pictures = (choice & 8) != 0;
        document_under(path, row, options);
    }
}

void dates(const std::uint8_t* data, std::size_t size)
{
    if (size < 10)
        return;
    double serial = 0;
    std::memcpy(&serial, data, sizeof serial);
    const auto system = data[8] & 1 ? office::DateSystem::d1904 : office::DateSystem::d1900;
    const std::string_view format = date_format_names[data[9] % date_format_names.size()];
    try {
        const std::string text = format_date_cell(serial, system, format);
        if (text.empty())
            broken("an empty date text");
    } catch (const Failure& e) {
        if (std::strlen(e.what()) == 0)
            broken("a date failure without a message");
    }
    if (std::isfinite(serial)) {
        const std::string text = number_text(serial);
        const double back = std::strtod(text.c_str(), nullptr);
        if (std::memcmp(&back, &serial, sizeof back) != 0 && !(serial == 0 && back == 0 && std::signbit(back) == std::signbit(serial)))
            broken("number text " + text + " does not read back");
        if (text.find('.') == std::string::npos && text.find('e') == std::string::npos)
            broken("number text " + text + " without a point or an exponent");
    }
}

void output_name(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::string_view templates[] = {
        "/tmp/报告/工资表.docx", "C:/报告/工资表.旧版.docx", "C:/工资表.docx", "/工资表.docx",
        "//server/share/模板.docx", "模板.docx", "/tmp/报告/.隐藏.docx", "/tmp/a/b/../模板.docx",
    };
    if (size < 1)
        return;
    const std::string_view word_folder = templates[data[0] % std::size(templates)];
    const std::string_view value(reinterpret_cast<const char*>(data + 1), size - 1);
    const OutputNaming naming = output_naming(word_folder);
    if (!file_name_problem(naming, value).empty())
        return;
    const std::string out = output_path(naming, value);
    const std::string expected_name = naming.stem + "-" + std::string(value) + ".docx";
    if (out != naming.folder + expected_name)
        broken("output path " + out + " is not folder + name");
    if (expected_name.find('/') != std::string::npos || expected_name.find('\\') != std::string::npos ||
        expected_name.find('\0') != std::string::npos)
        broken("accepted file name " + expected_name + " holds a separator");
    const std::filesystem::path path = office::u8path(out);
    if (office::path_text(path.filename()) != expected_name)
        broken("the file name of " + out + " is not " + expected_name);
    // The same folder as the template's, however the path spells it.
    const std::filesystem::path template_path = office::u8path(word_folder);
    if (path.lexically_normal().parent_path() != template_path.lexically_normal().parent_path())
        broken("output " + out + " is not in the folder of " + std::string(word_folder));
}

} // namespace vandrel::fuzz
