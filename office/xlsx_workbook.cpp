/*
 * Opens a workbook package and reads its workbook part once, keeping the date system, the sheet
 * list in workbook order and the workbook part's relationships. Compound files are refused before
 * the zip layer opens the path, and other packages get a message that names what they seem to be.
 * The constructor relies on member order: package_ is opened first, and then zip_ binds to the zip
 * reader package_ holds. A sheet is found by name, then by its relationship id, then by that
 * relationship's target. sheet() reads the shared strings and styles anew on each call and passes
 * them to the Sheet it builds.
 */
#include "office/xlsx_workbook.h"

#include "office/failure.h"
#include "office/xlsx_package.h"

#include <algorithm>
#include <memory>

namespace vandrel::office {

namespace {

// An old binary .xls and an encrypted (password-protected) .xlsx are both OLE compound files,
// which the zip layer would only call "not a zip package". Returns path.
const std::string& refuse_compound_file(const std::string& path)
{
    if (is_compound_file(path))
        throw Failure("文件不是 .xlsx 格式的工作簿：它是旧版 Excel 97-2003 工作簿（.xls），或是设置了打开密码的加密工作簿。"
                      "请在 Excel 中打开它（如有密码先取消密码），“另存为” Excel 工作簿（*.xlsx）后再选择：" +
                      path);
    // Returning path lets this check sit inside package_'s initializer, so it runs before the
    // package is opened.
    return path;
}

bool starts_with(std::string_view text, std::string_view prefix)
{
    // substr clamps its count to the text's length, so a prefix longer than text compares unequal
    // instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix)
{
    // The size test comes first, because text.size() - suffix.size() would wrap around for a short
    // text and substr would then throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Checks run from the most specific reason to the general one, and the first that applies throws;
// the last line covers every package with no usable workbook part.
[[noreturn]] void refuse_other_package(const ZipReader& package, std::string_view main_part)
{
    const std::string& path = package.path();
    if (starts_with(main_part, "word/") || package.has("word/document.xml"))
        throw Failure("文件不是 Excel 工作簿，而是 Word 文档（可能只是扩展名被改成了 .xlsx）。请选择 .xlsx 格式的 Excel 工作簿：" +
                      path);
    if (package.has(windows_name(main_part)))
        throw Failure("文件无法读取：包中各部件的名称用的是 Windows 式的反斜杠（如 " + windows_name(main_part) +
                      "），这是写出它的程序的错误。请在 Excel 或 WPS 中打开它并重新保存后再选择：" + path);
    // A main part ending in .bin is taken as the binary workbook format.
    if (ends_with(main_part, ".bin"))
        throw Failure("文件是 Excel 二进制工作簿（.xlsb），本工具只能读取 .xlsx。请在 Excel 中“另存为” Excel 工作簿（*.xlsx）后再选择：" +
                      path);
    throw Failure("文件不是 Excel 工作簿（包中没有工作簿部件 xl/workbook.xml）。请选择 .xlsx 格式的 Excel 工作簿：" + path);
}

std::shared_ptr<const SharedStrings> read_shared_strings(const ZipReader& package, const Relationship* relationship)
{
    // With no sharedStrings relationship the sheet gets an empty table rather than a null pointer.
    if (!relationship)
        return std::make_shared<SharedStrings>();
    return std::make_shared<SharedStrings>(package, relationship->target);
}

Styles read_styles(const ZipReader& package, const Relationship* relationship)
{
    // With no styles relationship the sheet gets default-constructed Styles.
    if (!relationship)
        return Styles();
    XmlPart part;
    load_xml_part(package, relationship->target, part);
    return Styles(part.root());
}

} // namespace

Workbook::Workbook(const std::string& path)
    : package_(refuse_compound_file(path)), zip_(*package_.zip())
{
    // The empty part name reads the package-level relationships.
    const std::vector<Relationship> package_relationships = read_relationships(package_, "");
    const Relationship* main = find_relationship(package_relationships, "officeDocument");
    // With no officeDocument relationship, xl/workbook.xml is tried.
    workbook_part_ = main ? main->target : std::string("xl/workbook.xml");
    // A .bin target is refused even when it is present, because the code below parses it as XML.
    if (!package_.has(workbook_part_) || ends_with(workbook_part_, ".bin"))
        refuse_other_package(zip_, workbook_part_);

    XmlPart part;
    load_xml_part(zip_, workbook_part_, part);
    // is_element ignores the prefix, so x:workbook is accepted as well as workbook.
    if (!is_element(part.root(), "workbook"))
        refuse_other_package(zip_, workbook_part_);

    // If workbookPr is missing, child_element gives an empty node, and its attribute value is ""
    // in pugixml. So only "1" or "true" select d1904; "0", "false" or no attribute select d1900.
    const std::string_view date1904 = child_element(part.root(), "workbookPr").attribute("date1904").value();
    date_system_ = date1904 == "1" || date1904 == "true" ? DateSystem::d1904 : DateSystem::d1900;

    // An empty sheets node has no children, so a workbook without one lists no sheets.
    for (pugi::xml_node sheet : child_element(part.root(), "sheets").children()) {
        if (!is_element(sheet, "sheet"))
            continue;
        // The id is matched with any prefix (r:id), and xmlns declarations are skipped.
        sheets_.push_back({sheet.attribute("name").value(), prefixed_attribute(sheet, "id").value()});
    }
    relationships_ = read_relationships(package_, workbook_part_);
}

std::vector<std::string> Workbook::sheet_names() const
{
    std::vector<std::string> out;
    out.reserve(sheets_.size());
    for (const auto& sheet : sheets_)
        out.push_back(sheet.name);
    return out;
}

std::string Workbook::sheet_part(std::string_view name) const
{
    // The first sheet whose name matches exactly is used, so of two sheets with the same name the
    // earlier wins.
    const SheetEntry* entry = nullptr;
    for (const auto& sheet : sheets_) {
        if (sheet.name == name) {
            entry = &sheet;
            break;
        }
    }
    if (!entry) {
        std::string names;
        // Builds the list with 、 between quoted names, for example “A”、“B”.
        for (const auto& sheet : sheets_)
            names += (names.empty() ? "“" : "、“") + sheet.name + "”";
        throw Failure("工作簿中没有名为“" + std::string(name) + "”的工作表（现有的工作表：" +
                      (names.empty() ? std::string("无") : names) + "）。请把要读取的工作表改名为“" +
                      std::string(name) + "”：" + path());
    }

    const Relationship* target = nullptr;
    for (const auto& relationship : relationships_)
        if (relationship.id == entry->relationship_id && !relationship.external)
            target = &relationship;
    if (!target)
        throw Failure("工作簿已损坏：工作表“" + entry->name + "”在 " + workbook_part_ +
                      " 中登记的部件找不到：" + path());
    // Any relationship kind other than worksheet, such as a chart sheet, is refused here.
    if (target->kind != "worksheet")
        throw Failure("“" + entry->name + "”不是普通工作表（可能是图表或对话框工作表），无法读取其中的单元格：" + path());
    return target->target;
}

Sheet Workbook::sheet(std::string_view name) const
{
    // The part is looked up first, so an unknown name throws before shared strings or styles are
    // read.
    const std::string part = sheet_part(name);
    return Sheet(zip_, std::string(name), part, read_shared_strings(zip_, find_relationship(relationships_, "sharedStrings")),
                 read_styles(zip_, find_relationship(relationships_, "styles")), date_system_);
}

} // namespace vandrel::office
