#include "office/xlsx_package.h"

#include "office/failure.h"
#include "office/text.h"

#include <cstring>

namespace vandrel::office {

namespace {

std::string relationships_part(const std::string& source_part)
{
    const auto slash = source_part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + source_part + ".rels";
    return source_part.substr(0, slash + 1) + "_rels/" + source_part.substr(slash + 1) + ".rels";
}


// Relationship targets are URIs: a non-ASCII part name stands there percent-encoded, while
// the zip entry holds it raw.
std::string percent_decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

std::string malformed_part_message(const std::string& path, const std::string& part, pugi::xml_parse_status status,
                                   std::ptrdiff_t offset)
{
    const char* reason = "无法解析";
    switch (status) {
    case pugi::status_bad_start_element: reason = "开始标记有误"; break;
    case pugi::status_bad_attribute: reason = "属性有误"; break;
    case pugi::status_bad_end_element: reason = "结束标记有误"; break;
    case pugi::status_end_element_mismatch: reason = "开始标记与结束标记不配对"; break;
    case pugi::status_unrecognized_tag: reason = "无法识别的标记"; break;
    case pugi::status_bad_pi: reason = "处理指令有误"; break;
    case pugi::status_bad_comment: reason = "注释有误"; break;
    case pugi::status_bad_cdata: reason = "CDATA 段有误"; break;
    case pugi::status_bad_doctype: reason = "文档类型声明有误"; break;
    case pugi::status_bad_pcdata: reason = "文本内容有误"; break;
    case pugi::status_no_document_element: reason = "没有根元素"; break;
    case pugi::status_out_of_memory: reason = "内存不足"; break;
    default: break;
    }
    return "工作簿的部件 " + part + " 已损坏（XML 格式错误：" + reason + "，在第 " + decimal_signed(offset) +
           " 字节处）：" + path;
}

void load_xml_part(const ZipReader& package, const std::string& name, XmlPart& out, unsigned options)
{
    if (!package.has(name))
        throw Failure("工作簿缺少部件 " + name + "，文件可能已损坏：" + package.path());
    out.name = name;
    out.buffer = package.read_tree_part(name);
    const pugi::xml_parse_result result =
        out.document.load_buffer_inplace(out.buffer.data(), out.buffer.size(), options, pugi::encoding_auto);
    if (!result)
        throw Failure(malformed_part_message(package.path(), name, result.status, result.offset));
    if (!out.document.document_element())
        throw Failure("工作簿的部件 " + name + " 已损坏（没有内容）：" + package.path());
}

std::string_view local_name(pugi::xml_node node)
{
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_element(pugi::xml_node node, std::string_view local)
{
    if (node.type() != pugi::node_element)
        return false;
    // Called for every cell of a sheet: compare without measuring the name first.
    const char* name = node.name();
    if (std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0')
        return true;
    const char* colon = std::strchr(name, ':');
    return colon && std::strncmp(colon + 1, local.data(), local.size()) == 0 && colon[1 + local.size()] == '\0';
}

pugi::xml_node child_element(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (is_element(child, local))
            return child;
    return {};
}

pugi::xml_attribute prefixed_attribute(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const std::string_view name = attribute.name();
        const auto colon = name.find(':');
        if (colon != std::string_view::npos && name.substr(colon + 1) == local && name.substr(0, colon) != "xmlns")
            return attribute;
    }
    return {};
}

std::string resolve_target(const std::string& source_part, std::string_view target)
{
    const std::string decoded = percent_decoded(target);
    std::string joined;
    if (!decoded.empty() && decoded.front() == '/') {
        joined = decoded.substr(1);
    } else {
        const auto slash = source_part.rfind('/');
        joined = (slash == std::string::npos ? std::string() : source_part.substr(0, slash + 1)) + decoded;
    }

    // Normalise "." and ".." segments; ".." never climbs above the package root.
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        auto end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& segment : segments) {
        if (!out.empty())
            out.push_back('/');
        out += segment;
    }
    return out;
}


std::vector<Relationship> read_relationships(const ZipReader& package, const std::string& source_part)
{
    const std::string part = source_part.empty() ? "_rels/.rels" : relationships_part(source_part);
    std::vector<Relationship> out;
    if (!package.has(part))
        return out;

    XmlPart xml;
    load_xml_part(package, part, xml);
    for (pugi::xml_node node : xml.root().children()) {
        if (!is_element(node, "Relationship"))
            continue;
        Relationship relationship;
        relationship.id = node.attribute("Id").value();
        const std::string_view type = node.attribute("Type").value();
        const auto slash = type.rfind('/');
        relationship.kind = std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
        relationship.external = std::string_view(node.attribute("TargetMode").value()) == "External";
        const std::string_view target = node.attribute("Target").value();
        relationship.target = relationship.external ? std::string(target) : resolve_target(source_part, target);
        out.push_back(std::move(relationship));
    }
    return out;
}

} // namespace vandrel::office
