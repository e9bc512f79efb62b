#include "office/xlsx_pieces.h"

#include "office/failure.h"
#include "office/xlsx_package.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vandrel::office {

namespace {

// A part inflated a block at a time, with the size bound of ZipReader::read.
class PartStream {
public:
    PartStream(const ZipReader& package, const std::string& part)
        : package_(package), part_(part), in_(opened(package, part), part),
          declared_(in_.declared_size() ? in_.declared_size() : block)
    {
    }

    // Appends the next block to out; false at the end of the part.
    bool append_to(std::string& out)
    {
        // Sized by what the entry declares, so a small part does not clear a whole block; the
        // declaration is only a hint (the zip library checks the real size), hence the floor.
        const std::size_t left = declared_ > total_ ? static_cast<std::size_t>(declared_ - total_) : 0;
        if (left == 0) {
            // All that the entry declares was read: the end (which checks the CRC) is asked for
            // without growing out, which would copy it.
            char probe[4096];
            const std::size_t n = in_.read(probe, sizeof probe);
            out.append(probe, n);
            total_ += n;
            check_total();
            return n > 0;
        }
        const std::size_t want = std::clamp<std::size_t>(left + 1, 4096, block);
        const std::size_t old = out.size();
        out.resize(old + want);
        std::size_t n = 0;
        try {
            n = in_.read(out.data() + old, want);
        } catch (...) {
            out.resize(old);
            throw;
        }
        out.resize(old + n);
        total_ += n;
        check_total();
        return n > 0;
    }

private:
    static const ZipReader& opened(const ZipReader& package, const std::string& part)
    {
        if (!package.has(part))
            throw Failure("工作簿缺少部件 " + part + "，文件可能已损坏：" + package.path());
        return package;
    }

    void check_total() const
    {
        if (total_ > ZipReader::default_limit)
            throw Failure("部件 " + part_ + " 解压后过大（超过 " + std::to_string(ZipReader::default_limit >> 20) +
                          " MB），文件可能已损坏：" + package_.path());
    }

    // Each block makes about one piece. Small blocks let every piece reuse the memory of the one
    // before (the text and the parser's tree stay in the same few pages), which keeps the reading
    // of a large sheet fast.
    static constexpr std::size_t block = std::size_t{1} << 15;
    const ZipReader& package_;
    const std::string& part_;
    ZipReader::Stream in_;
    std::size_t total_ = 0;
    std::uint64_t declared_;
};

struct Tag {
    enum Kind { start, end, empty, other } kind = other;
    std::string_view local;
    std::size_t begin = 0;
    std::size_t after = 0;
};

enum class Scan { tag, need_more, broken };

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

Scan skip_to(std::string_view text, std::size_t from, std::string_view marker, std::size_t& after)
{
    const auto found = text.find(marker, from);
    if (found == std::string_view::npos)
        return Scan::need_more;
    after = found + marker.size();
    return Scan::tag;
}

// The next piece of markup at or after at. need_more when the text ends before it does; then
// tag.begin is where it starts (the end of text when no '<' is there), the place to scan again.
Scan next_tag(std::string_view text, std::size_t at, Tag& tag)
{
    const void* found = at < text.size() ? std::memchr(text.data() + at, '<', text.size() - at) : nullptr;
    if (!found) {
        tag.begin = text.size();
        return Scan::need_more;
    }
    tag.begin = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    tag.kind = Tag::other;
    tag.local = {};
    const std::string_view rest = text.substr(tag.begin);
    // Whether rest starts with marker; unknown while rest is a shorter beginning of it.
    bool unknown = false;
    const auto starts_with = [&](std::string_view marker) {
        if (rest.size() < marker.size()) {
            unknown = unknown || marker.substr(0, rest.size()) == rest;
            return false;
        }
        return rest.substr(0, marker.size()) == marker;
    };
    if (starts_with("<!--"))
        return skip_to(text, tag.begin + 4, "-->", tag.after);
    if (starts_with("<![CDATA["))
        return skip_to(text, tag.begin + 9, "]]>", tag.after);
    if (unknown || rest.size() < 2)
        return Scan::need_more;
    if (rest.substr(0, 2) == "<?")
        return skip_to(text, tag.begin + 2, "?>", tag.after);
    // A document type declaration could declare entities, which only a real parser expands.
    if (rest[1] == '!')
        return Scan::broken;

    const bool closing = rest[1] == '/';
    std::size_t i = tag.begin + (closing ? 2 : 1);
    const std::size_t name_begin = i;
    while (i < text.size() && !is_space(text[i]) && text[i] != '>' && text[i] != '/')
        ++i;
    std::string_view name = text.substr(name_begin, i - name_begin);
    if (const auto colon = name.find(':'); colon != std::string_view::npos)
        name = name.substr(colon + 1);
    // Attribute values may hold '>' and '/', so quoted text is skipped whole.
    char quote = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (i >= text.size())
        return Scan::need_more;
    if (name.empty())
        return Scan::broken;
    tag.local = name;
    tag.after = i + 1;
    tag.kind = closing ? Tag::end : (text[i - 1] == '/' ? Tag::empty : Tag::start);
    return Scan::tag;
}

// Only UTF-8 (or ASCII) text can be cut at the bytes where '<' stands.
bool is_utf8_text(std::string_view xml)
{
    if (xml.size() >= 2 && ((xml[0] == '\xFF' && xml[1] == '\xFE') || (xml[0] == '\xFE' && xml[1] == '\xFF')))
        return false;
    if (xml.substr(0, 4).find('\0') != std::string_view::npos)
        return false;
    if (xml.substr(0, 5) != "<?xml")
        return true;
    const std::string_view declaration = xml.substr(0, xml.find("?>"));
    const auto encoding = declaration.find("encoding");
    if (encoding == std::string_view::npos)
        return true;
    std::string value;
    for (std::size_t i = encoding + 8; i < declaration.size(); ++i) {
        const char c = declaration[i];
        if (c == '"' || c == '\'' || c == '=' || is_space(c)) {
            if (!value.empty())
                break;
            continue;
        }
        value.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return value == "utf-8" || value == "utf8";
}

} // namespace

bool stream_children(const ZipReader& package, const std::string& part, std::string_view container,
                     std::string_view child, int container_depth,
                     const std::function<bool(char*, std::size_t, std::size_t)>& piece, PartOutline& outline)
{
    outline = {};
    PartStream in(package, part);
    std::string window;
    in.append_to(window);
    if (!is_utf8_text(window))
        return false;

    // Down to the container, tag by tag; everything up to it is kept.
    std::size_t at = 0;
    Tag tag;
    int depth = 0;
    for (;;) {
        const Scan scan = next_tag(window, at, tag);
        if (scan == Scan::broken)
            return false;
        if (scan == Scan::need_more) {
            // The scan starts again where the unfinished markup begins (text before it is not
            // looked at again): reading at least as much again as waits keeps a long stretch
            // inside one piece of markup (a long comment, spaces in a tag) linear.
            at = tag.begin;
            const std::size_t waiting = window.size() - at;
            bool grew = false;
            while (in.append_to(window)) {
                grew = true;
                if (window.size() - at >= 2 * waiting)
                    break;
            }
            if (grew)
                continue;
            // The part ends without the container (or in the middle of a tag, which the check
            // of the outline reports).
            outline.text = std::move(window);
            outline.cut_at = outline.text.size();
            return true;
        }
        at = tag.after;
        if (depth == container_depth && tag.local == container && tag.kind == Tag::empty) {
            outline.text = std::move(window);
            while (in.append_to(outline.text)) {
            }
            outline.cut_at = outline.text.size();
            return true;
        }
        if (tag.kind == Tag::start) {
            if (depth == container_depth && tag.local == container)
                break;
            ++depth;
        } else if (tag.kind == Tag::end) {
            --depth;
        }
    }

    // The children are cut after the last end tag of a child in each block, found as text: a
    // cut that falls inside a comment or CDATA section leaves a piece that does not parse, and
    // the caller then parses the part whole.
    const std::size_t name_begin = tag.begin + 1;
    const std::string prefix =
        window.substr(name_begin, static_cast<std::size_t>(tag.local.data() - window.data()) - name_begin);
    const std::string child_end = "</" + prefix + std::string(child) + ">";
    const std::string container_end = "</" + prefix + std::string(container) + ">";

    // What lies before the children becomes the outline's beginning as it is, without a copy
    // (it may be long padding); only what was read beyond it is copied into a new window.
    std::string rest = window.substr(at);
    outline.text = std::move(window);
    outline.text.resize(at);
    outline.cut_at = at;
    window = std::move(rest);
    // The children start at window[start]. What lies before is dropped only once it outweighs
    // what is left, so a part read in one block is never moved.
    std::size_t start = 0;
    std::size_t base = at;
    // Only the new block (and a tag it may complete) is searched: children without end tags,
    // such as millions of "<row/>", would otherwise make each block rescan the whole window.
    std::size_t searched = start;
    for (;;) {
        if (start > 0 && start >= window.size() - start) {
            window.erase(0, start);
            searched -= start;
            start = 0;
        }
        if (in.append_to(window)) {
            const std::size_t lowest = searched >= child_end.size() ? searched - child_end.size() + 1 : 0;
            const std::size_t from = std::max(lowest, start);
            searched = window.size();
            const auto found = std::string_view(window).substr(from).rfind(child_end);
            if (found == std::string_view::npos)
                continue;
            const std::size_t cut = from + found + child_end.size();
            if (!piece(window.data() + start, cut - start, base))
                return false;
            base += cut - start;
            start = cut;
            // What is left lies after the last end tag found.
            searched = window.size();
            continue;
        }
        const auto end = window.find(container_end, start);
        if (end == std::string::npos)
            return false;
        if (end > start && !piece(window.data() + start, end - start, base))
            return false;
        outline.cut_size = base + (end - start) - outline.cut_at;
        outline.text.append(window, end);
        return true;
    }
}

void parse_in_pieces(const ZipReader& package, const std::string& part, std::string_view container,
                     std::string_view child, int container_depth, unsigned options,
                     const std::function<void(pugi::xml_node)>& children, const std::function<void()>& restart)
{
    const std::string& path = package.path();
    {
        pugi::xml_document document;
        PartOutline outline;
        std::string escaped;
        const bool cut = stream_children(
            package, part, container, child, container_depth,
            [&](char* data, std::size_t size, std::size_t) {
                if (escape_nul_references({data, size}, escaped)) {
                    data = escaped.data();
                    size = escaped.size();
                }
                if (!document.load_buffer_inplace(data, size, options | pugi::parse_fragment))
                    return false;
                children(document);
                return true;
            },
            outline);
        if (cut) {
            const auto result = document.load_buffer_inplace(outline.text.data(), outline.text.size(), pugi::parse_default);
            if (!result) {
                auto offset = static_cast<std::size_t>(result.offset);
                if (offset >= outline.cut_at)
                    offset += outline.cut_size;
                throw Failure(malformed_part_message(path, part, result.status, static_cast<std::ptrdiff_t>(offset)));
            }
            if (!document.document_element())
                throw Failure("工作簿的部件 " + part + " 已损坏（没有内容）：" + path);
            return;
        }
    }

    restart();
    XmlPart whole;
    load_xml_part(package, part, whole, options);
    pugi::xml_node parent = whole.root();
    if (container_depth == 1)
        parent = child_element(parent, container);
    else if (!is_element(parent, container))
        parent = {};
    children(parent);
}

} // namespace vandrel::office
