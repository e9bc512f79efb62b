/*
 * Reads a source part's relationships part, resolves each Target into a package part name, and
 * lets new relationships be added and written back. relationships_part names the .rels part,
 * relationships_in turns its elements into Relationship values through resolve_target, and
 * target_of goes the other way when adding. Relationships keeps the text as read along with the
 * number of entries read. As a result, text() reproduces the original bytes and splices in only
 * the added elements before the root end tag.
 */
#include "office/opc_relationships.h"

#include "office/package.h"
#include "office/text.h"
#include "office/xml_names.h"

#include <algorithm>
#include <cstdint>

namespace vandrel::office {

namespace {

// Relationship targets are URIs: a non-ASCII part name stands there percent-encoded, while
// the zip entry holds it raw.
std::string percent_decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two following characters. An invalid or incomplete escape is copied as it
        // stands, so "%zz" and a trailing "%4" pass through unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // The two hex digits make one byte: "%e4" gives byte 228.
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

std::string relationships_part(const std::string& source_part)
{
    // For example, "word/document.xml" gives "word/_rels/document.xml.rels". A name with no slash,
    // including the package's "", just gets "_rels/" put in front.
    const auto slash = source_part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + source_part + ".rels";
    return source_part.substr(0, slash + 1) + "_rels/" + source_part.substr(slash + 1) + ".rels";
}

std::vector<Relationship> relationships_in(pugi::xml_node root, const std::string& source_part)
{
    std::vector<Relationship> out;
    for (pugi::xml_node node : root.children()) {
        if (!is_element(node, "Relationship"))
            continue;
        Relationship relationship;
        relationship.id = node.attribute("Id").value();
        const std::string_view type = node.attribute("Type").value();
        relationship.type = std::string(type);
        const auto slash = type.rfind('/');
        // The kind is everything after the type URI's last slash, or the whole type when it has
        // none.
        relationship.kind = std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
        relationship.external = std::string_view(node.attribute("TargetMode").value()) == "External";
        const std::string_view target = node.attribute("Target").value();
        relationship.raw_target = std::string(target);
        // External targets are kept as written, and all others are resolved against the source
        // part.
        relationship.target = relationship.external ? std::string(target) : resolve_target(source_part, target);
        out.push_back(std::move(relationship));
    }
    return out;
}

const Relationship* find_relationship(const std::vector<Relationship>& relationships, std::string_view kind)
{
    // A linear scan that returns the first internal match in list order, which puts added
    // relationships last.
    for (const auto& relationship : relationships)
        if (!relationship.external && relationship.kind == kind)
            return &relationship;
    return nullptr;
}

std::string resolve_target(const std::string& source_part, std::string_view target)
{
    const std::string decoded = percent_decoded(target);
    std::string joined;
    // A leading slash makes the target absolute: the slash is dropped and the source folder is
    // ignored.
    if (!decoded.empty() && decoded.front() == '/') {
        joined = decoded.substr(1);
    } else {
        const auto slash = source_part.rfind('/');
        // Otherwise the target is appended to the source part's folder.
        joined = (slash == std::string::npos ? std::string() : source_part.substr(0, slash + 1)) + decoded;
    }

    // Normalise "." and ".." segments; ".." never climbs above the package root.
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The loop ends once start passes the end, and empty segments from doubled slashes are
    // dropped. For example, source "word/document.xml" with "../customXml/item1.xml" joins to
    // "word/../customXml/item1.xml" and comes out as "customXml/item1.xml".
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

namespace {

constexpr std::string_view relationships_namespace = "http://schemas.openxmlformats.org/package/2006/relationships";

} // namespace

Relationships::Relationships()
{
    // A default-constructed set counts as parsed, so a source part without a relationships part
    // passes callers' parsed() checks and holds none.
    parsed_.status = pugi::status_ok;
}
Relationships::~Relationships() = default;
Relationships::Relationships(Relationships&&) noexcept = default;
Relationships& Relationships::operator=(Relationships&&) noexcept = default;

Relationships Relationships::read(const Package& package, const std::string& source_part)
{
    Relationships out;
    out.source_part_ = source_part;
    const std::string name = relationships_part(source_part);
    if (!package.has(name))
        return out;
    out.text_ = package.read(name);
    out.tree_ = std::make_unique<pugi::xml_document>();
    // A part that fails to parse keeps its text but leaves all_ empty; parsed_ records the
    // outcome.
    out.parsed_ = parse_xml(*out.tree_, out.text_, pugi::parse_default);
    if (out.parsed_)
        out.all_ = relationships_in(out.root(), source_part);
    // Every entry from this index on is an addition, which is what text() and changed() rely on.
    out.read_count_ = out.all_.size();
    return out;
}

std::string Relationships::fresh_id() const
{
    std::uint64_t highest = 0;
    for (const Relationship& r : all_) {
        const std::string_view id = r.id;
        // Only "rId" followed by one to nine characters is considered, which keeps n below ten to
        // the ninth, well short of overflow. For example, ids rId1, rId7 and rIdx give rId8.
        if (!id.starts_with("rId") || id.size() == 3 || id.size() > 12)
            continue;
        std::uint64_t n = 0;
        bool digits = true;
        for (const char c : id.substr(3))
            digits = digits && c >= '0' && c <= '9', n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (digits)
            highest = std::max(highest, n);
    }
    return "rId" + decimal(highest + 1);
}

std::string Relationships::fresh_prefix(std::string prefix) const
{
    // Each pass appends one x: with an id "img1" present, prefix "img" becomes "imgx".
    while (std::any_of(all_.begin(), all_.end(), [&](const Relationship& r) { return r.id.starts_with(prefix); }))
        prefix += "x";
    return prefix;
}

std::string Relationships::add(std::string_view type, const std::string& part)
{
    // The new entry is appended before fresh_id runs, but its id is still empty then, so it does
    // not change the number chosen.
    Relationship& r = all_.emplace_back();
    r.id = fresh_id();
    r.type = std::string(type);
    const auto slash = r.type.rfind('/');
    r.kind = slash == std::string::npos ? r.type : r.type.substr(slash + 1);
    r.target = part;
    r.raw_target = target_of(source_part_, part);
    return r.id;
}

AroundRootEnd Relationships::around() const
{
    // With no tree, or one that failed to parse, a fresh part is started: an XML declaration and
    // an empty Relationships root in the package relationships namespace.
    if (!tree_ || !parsed_)
        return {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"" +
                    std::string(relationships_namespace) + "\">",
                "</Relationships>"};
    return around_root_end(text_, part_name());
}

void Relationships::append_element(std::string& out, std::string_view id, std::string_view type,
                                   std::string_view target) const
{
    // named_as takes the element name from the read root; without a parsed root the plain name is
    // used.
    const std::string element = parsed_ && root() ? named_as(root(), "Relationship") : "Relationship";
    append_empty_element(out, element, {{"Id", id}, {"Type", type}, {"Target", target}});
}

std::string Relationships::text() const
{
    // Only entries past read_count_ are written, because the read entries are already in the
    // original text.
    AroundRootEnd cut = around();
    for (std::size_t i = read_count_; i < all_.size(); ++i)
        append_element(cut.head, all_[i].id, all_[i].type, all_[i].raw_target);
    return cut.head + cut.tail;
}

std::string target_of(const std::string& source_part, const std::string& part)
{
    // rfind returns npos for a name without a slash, and npos + 1 wraps to 0, so the folder is
    // empty and every part comes back unchanged. From "word/document.xml", "word/media/image3.png"
    // gives "media/image3.png" and "customXml/item1.xml" gives "/customXml/item1.xml".
    const std::string folder = source_part.substr(0, source_part.rfind('/') + 1);
    if (part.starts_with(folder))
        return part.substr(folder.size());
    return "/" + part;
}

} // namespace vandrel::office
