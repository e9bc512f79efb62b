/*
 * Loads one XML part of a workbook package and reads the relationships of a part, turning each way
 * they can fail into a Failure whose Chinese message names the file and the part. load_xml_part
 * checks that the part exists and rewrites character references to U+0000 before parsing. It then
 * requires a root element. read_relationships applies the same checks to a relationship part, and
 * returns nothing when there is no such part.
 */
#include "office/xlsx_package.h"

#include "office/failure.h"
#include "office/text.h"
#include "office/xml_errors.h"

namespace vandrel::office {

std::string malformed_part_message(const std::string& path, const std::string& part, pugi::xml_parse_status status,
                                   std::ptrdiff_t offset)
{
    return "工作簿的部件 " + part + " 已损坏（XML 格式错误：" + std::string(xml_error_text(status)) + "，在第 " + decimal_signed(offset) +
           " 字节处）：" + path;
}

bool escape_nul_references(std::string_view xml, std::string& out)
{
    std::size_t copied = 0;
    bool found = false;
    // Each search resumes two bytes after the last "&#", so "&#&#0;" still finds the second
    // reference at offset 2 once the first is rejected.
    for (std::size_t at = xml.find("&#"); at != std::string_view::npos; at = xml.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < xml.size() && (xml[i] == 'x' || xml[i] == 'X');
        i += hex ? 1 : 0;
        const std::size_t digits = i;
        while (i < xml.size() && xml[i] == '0')
            ++i;
        // Only zeros may stand between "&#" or "&#x" and ';': "&#0;" and "&#x00;" match, while
        // "&#;" (no digit) and "&#10;" (a nonzero digit) are left as they are.
        if (i == digits || i >= xml.size() || xml[i] != ';')
            continue;
        if (!found)
            out.clear();
        found = true;
        out.append(xml.substr(copied, at - copied)).append("_x0000_");
        // copied points just past the ';', so the text between two matches is appended exactly
        // once and the tail is added after the loop.
        copied = i + 1;
    }
    if (found)
        out.append(xml.substr(copied));
    return found;
}

void load_xml_part(const ZipReader& package, const std::string& name, XmlPart& out, unsigned options)
{
    if (!package.has(name))
        throw Failure("工作簿缺少部件 " + name + "，文件可能已损坏：" + package.path());
    std::string text = package.read_tree_part(name);
    // The escaped copy replaces text only when a reference was found, so most parts are parsed
    // from the text as read.
    if (std::string escaped; escape_nul_references(text, escaped))
        text = std::move(escaped);
    const pugi::xml_parse_result result = parse_part(name, std::move(text), out, options);
    if (!result)
        throw Failure(malformed_part_message(package.path(), name, result.status, result.offset));
    // A part that parses but holds no element, such as one with only a declaration or comments, is
    // refused as empty.
    if (!out.document.document_element())
        throw Failure("工作簿的部件 " + name + " 已损坏（没有内容）：" + package.path());
}

std::vector<Relationship> read_relationships(const Package& package, const std::string& source_part)
{
    const Relationships relationships = Relationships::read(package, source_part);
    if (!relationships.exists())
        return {};
    const std::string part = relationships.part_name();
    if (!relationships.parsed())
        throw Failure(malformed_part_message(package.path(), part, relationships.parsed().status,
                                             relationships.parsed().offset));
    if (!relationships.root())
        throw Failure("工作簿的部件 " + part + " 已损坏（没有内容）：" + package.path());
    return relationships.all();
}

} // namespace vandrel::office
