#include "office/opc_relationships.h"

#include "office/text.h"
#include "office/xml_names.h"

namespace vandrel::office {

namespace {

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

std::string relationships_part(const std::string& source_part)
{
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
        const auto slash = type.rfind('/');
        relationship.kind = std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
        relationship.external = std::string_view(node.attribute("TargetMode").value()) == "External";
        const std::string_view target = node.attribute("Target").value();
        relationship.target = relationship.external ? std::string(target) : resolve_target(source_part, target);
        out.push_back(std::move(relationship));
    }
    return out;
}

const Relationship* find_relationship(const std::vector<Relationship>& relationships, std::string_view kind)
{
    for (const auto& relationship : relationships)
        if (!relationship.external && relationship.kind == kind)
            return &relationship;
    return nullptr;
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

} // namespace vandrel::office
