/*
 * Thin wrappers that parse parts with pugixml and write trees back as text. parse_part stores a
 * part's name and bytes in an XmlPart, and the tree is parsed in place over those bytes. too_deep
 * walks a tree against max_nesting. The writers go through StringWriter with the raw format, so
 * nothing such as indentation is added.
 */
#include "office/xml_part.h"

#include "office/failure.h"
#include "office/package.h"

namespace vandrel::office {

pugi::xml_parse_result parse_part(const Package& package, const std::string& name, XmlPart& out, unsigned options)
{
    // Reads the part's bytes and hands them to the overload below.
    return parse_part(name, package.read(name), out, options);
}

pugi::xml_parse_result parse_part(std::string name, std::string text, XmlPart& out, unsigned options)
{
    // The bytes are moved into out before parsing, because the in-place parse leaves the tree
    // pointing into out.buffer.
    out.name = std::move(name);
    out.buffer = std::move(text);
    // The in-place parse writes into buffer, and encoding_auto detects the encoding from the
    // bytes.
    return out.document.load_buffer_inplace(out.buffer.data(), out.buffer.size(), options, pugi::encoding_auto);
}

pugi::xml_parse_result parse_xml(pugi::xml_document& tree, std::string_view xml, unsigned options)
{
    // load_buffer copies xml, so the text need not outlive tree.
    return tree.load_buffer(xml.data(), xml.size(), options);
}

bool too_deep(const pugi::xml_document& tree)
{
    struct Depth : pugi::xml_tree_walker {
        bool deep = false;
        bool for_each(pugi::xml_node&) override
        {
            // depth() counts from 0 for the document's own children.
            deep = static_cast<std::size_t>(depth()) > max_nesting;
            return !deep;
        }
    } walker;
    // pugixml's traverse is not const; this walker only reads.
    const_cast<pugi::xml_document&>(tree).traverse(walker);
    return walker.deep;
}

std::string tree_text(const pugi::xml_document& tree)
{
    std::string out;
    StringWriter writer(out);
    // format_no_declaration stops the writer adding a declaration. A declaration that was parsed
    // is a node of the tree, so it is still written.
    tree.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out;
}

void append_node_text(pugi::xml_node node, std::string& out)
{
    StringWriter writer(out);
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
}

AroundRootEnd around_root_end(std::string_view xml, const std::string& part)
{
    // The last "</" in the text is taken as the root's end tag.
    const std::size_t close = xml.rfind("</");
    if (close == std::string_view::npos)
        throw Failure(part + " 无法读取");
    // For "<a><b/></a>" the head is "<a><b/>" and the tail is "</a>".
    return {std::string(xml.substr(0, close)), std::string(xml.substr(close))};
}

std::string named_as(pugi::xml_node root, std::string_view local)
{
    const std::string_view name = root.name();
    const std::size_t colon = name.find(':');
    // A root named "w:document" with local "body" gives "w:body"; an unprefixed root gives "body".
    return std::string(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1)) +
           std::string(local);
}

void append_empty_element(std::string& out, const std::string& name,
                          std::initializer_list<std::pair<const char*, std::string_view>> attributes)
{
    // The element is built in a scratch tree and printed the way append_node_text prints, so its
    // spelling matches the rest of the text.
    pugi::xml_document scratch;
    pugi::xml_node element = scratch.append_child(name.c_str());
    for (const auto& [attribute, value] : attributes)
        element.append_attribute(attribute).set_value(std::string(value).c_str());
    append_node_text(element, out);
}

} // namespace vandrel::office
