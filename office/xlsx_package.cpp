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

void load_xml_part(const ZipReader& package, const std::string& name, XmlPart& out, unsigned options)
{
    if (!package.has(name))
        throw Failure("工作簿缺少部件 " + name + "，文件可能已损坏：" + package.path());
    const pugi::xml_parse_result result = parse_part(name, package.read_tree_part(name), out, options);
    if (!result)
        throw Failure(malformed_part_message(package.path(), name, result.status, result.offset));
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
