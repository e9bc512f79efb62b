#pragma once
// Parsing a part into a tree and writing a tree back as text: the one way the package layer
// does either. A part is read within the tree limits of the zip layer, parsed with the options
// its reader needs, and checked for a nesting no real document reaches.

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <initializer_list>
#include <utility>

namespace vandrel::office {

class Package;

// How the document layer reads WordprocessingML parts: whitespace-only text (a w:t holding one
// space), the declaration with its standalone flag, comments, processing instructions and the
// doctype are all kept, so that what is written differs from what was read only where the text
// was changed.
inline constexpr unsigned keep_everything = pugi::parse_full | pugi::parse_ws_pcdata;

// Deeper element nesting is refused where a tree is edited: removing a subtree recurses once
// per level, and a hostile part would exhaust a thread's stack.
inline constexpr std::size_t max_nesting = 2000;

// A parsed part. The tree points into buffer (parsed in place), so both live together.
struct XmlPart {
    std::string name;
    std::string buffer;
    pugi::xml_document document;

    pugi::xml_node root() const { return document.document_element(); }
};

// Reads part name of package (Failure when it is missing or beyond the tree limits) and parses
// it in place into out with options; the parser's result, which says whether it is well-formed.
pugi::xml_parse_result parse_part(const Package& package, const std::string& name, XmlPart& out,
                                  unsigned options = pugi::parse_default);
// The same for a part read already: text, the bytes of part name.
pugi::xml_parse_result parse_part(std::string name, std::string text, XmlPart& out,
                                  unsigned options = pugi::parse_default);
// Parses xml, text held elsewhere, into tree (a copy of it).
pugi::xml_parse_result parse_xml(pugi::xml_document& tree, std::string_view xml, unsigned options = keep_everything);

// Whether tree nests elements deeper than max_nesting.
bool too_deep(const pugi::xml_document& tree);

// A part's text cut before the end tag of its root element, for writing it anew with more
// elements there and every byte of the rest as it was.
struct AroundRootEnd {
    std::string head, tail;
};
// Failure (naming part) when xml has no end tag.
AroundRootEnd around_root_end(std::string_view xml, const std::string& part);

// The name of local with the namespace prefix that root's own name carries ("w:" + local).
std::string named_as(pugi::xml_node root, std::string_view local);
// Appends <name a="v" .../> as tree_text writes it.
void append_empty_element(std::string& out, const std::string& name,
                          std::initializer_list<std::pair<const char*, std::string_view>> attributes);

// Appends what pugixml writes to a string.
struct StringWriter : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The tree as a save writes it: raw, the parsed declaration (if any) as it was, none added.
std::string tree_text(const pugi::xml_document& tree);
// Appends node as tree_text writes it (a node of any tree).
void append_node_text(pugi::xml_node node, std::string& out);

} // namespace vandrel::office
