/*
 * Keeps a package's [Content_Types].xml three ways: as the text that was read, as a parsed tree
 * used for lookups, and as a list of entries added since. Lookups check the added entries first
 * and then the tree. text() cuts the original text before the root's end tag with around(),
 * appends each added entry in the order it was added, and joins the halves, so the original bytes
 * stay as they were. A default-made object has no text and no tree, so its lookups see only the
 * added list.
 */
#include "office/content_types.h"

#include "office/package.h"
#include "office/xml_names.h"

#include <algorithm>

namespace vandrel::office {

namespace {

// Only ASCII letters are folded; every other byte must match exactly. The four-iterator std::equal
// makes strings of different lengths unequal.
bool same_letters(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

ContentTypes::ContentTypes()
{
    // With nothing to parse, a default-made set counts as well-formed.
    parsed_.status = pugi::status_ok;
}
ContentTypes::~ContentTypes() = default;
ContentTypes::ContentTypes(ContentTypes&&) noexcept = default;
ContentTypes& ContentTypes::operator=(ContentTypes&&) noexcept = default;

ContentTypes ContentTypes::read(const Package& package)
{
    ContentTypes out;
    out.text_ = package.read(Package::content_types_part);
    out.tree_ = std::make_unique<pugi::xml_document>();
    out.parsed_ = parse_xml(*out.tree_, out.text_, pugi::parse_default);
    return out;
}

std::string ContentTypes::override_of(std::string_view part) const
{
    // Added entries come first, so an added Override hides the tree's one for the same part. Of
    // several added for one part, the earliest added answers here.
    for (const Added& a : added_)
        if (!a.is_default && a.key == part)
            return a.type;
    // Of two for one part, the last holds.
    std::string type;
    // The file's part names carry a leading slash, so "word/document.xml" matches PartName
    // "/word/document.xml". The match is exact and case-sensitive.
    if (tree_)
        for (const pugi::xml_node n : tree_->document_element().children())
            if (is_element(n, "Override") && n.attribute("PartName").value() == "/" + std::string(part))
                type = n.attribute("ContentType").value();
    return type;
}

std::string ContentTypes::default_of(std::string_view extension) const
{
    for (const Added& a : added_)
        if (a.is_default && same_letters(a.key, extension))
            return a.type;
    // Unlike override_of, the first matching Default in the tree answers.
    if (tree_)
        for (const pugi::xml_node n : tree_->document_element().children())
            if (is_element(n, "Default") && same_letters(n.attribute("Extension").value(), extension))
                return n.attribute("ContentType").value();
    return {};
}

std::string ContentTypes::type_of(std::string_view part) const
{
    if (std::string type = override_of(part); !type.empty())
        return type;
    // For "word/media/image1.png" the last dot comes after the last slash, giving "png". In
    // "word.d/file" the dot lies in a folder name, so there is no extension and no Default is
    // used.
    const std::size_t dot = part.rfind('.');
    const std::size_t slash = part.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return default_of(part.substr(dot + 1));
}

void ContentTypes::add_default(std::string_view extension, std::string_view type)
{
    // The check covers both the tree and earlier additions, so "PNG" after an existing "png" adds
    // nothing.
    if (default_of(extension).empty())
        added_.push_back({true, std::string(extension), std::string(type)});
}

void ContentTypes::add_override(std::string_view part, std::string_view type)
{
    // Nothing is checked here: adding the same part twice keeps both entries, and text() writes
    // both.
    added_.push_back({false, std::string(part), std::string(type)});
}

AroundRootEnd ContentTypes::around() const
{
    return around_root_end(text_, std::string(Package::content_types_part));
}

void ContentTypes::append_override(std::string& out, std::string_view part, std::string_view type) const
{
    // The element name comes from the document element through named_as, so it is written the way
    // the root is named. This needs tree_, which only read() makes.
    append_empty_element(out, named_as(tree_->document_element(), "Override"),
                         {{"PartName", "/" + std::string(part)}, {"ContentType", type}});
}

void ContentTypes::append_default(std::string& out, std::string_view extension, std::string_view type) const
{
    append_empty_element(out, named_as(tree_->document_element(), "Default"),
                         {{"Extension", extension}, {"ContentType", type}});
}

std::string ContentTypes::text() const
{
    // The cut throws Failure when the text cannot be cut. Each added entry goes into the head,
    // just before the root's end tag.
    AroundRootEnd cut = around();
    for (const Added& a : added_)
        if (a.is_default)
            append_default(cut.head, a.key, a.type);
        else
            append_override(cut.head, a.key, a.type);
    return cut.head + cut.tail;
}

} // namespace vandrel::office
