/*
 * Serves parts either from an open zip through ZipReader or from an in-memory list of name and
 * bytes pairs. Every accessor checks zip_ first and falls back to the list. fresh_part_name picks
 * new numbered names against both the package's names and the names the caller has already taken.
 */
#include "office/package.h"

#include "office/failure.h"
#include "office/text.h"
#include "office/zip_reader.h"

#include <algorithm>

namespace vandrel::office {

Package::Package(const std::string& path) : path_(path), zip_(std::make_unique<ZipReader>(path)) {}

Package::Package(std::vector<std::pair<std::string, std::string>> parts, std::time_t mtime)
    : parts_(std::move(parts)), mtime_(mtime)
{
}

Package::~Package() = default;

std::vector<std::string> Package::names() const
{
    if (zip_)
        return zip_->names();
    std::vector<std::string> names;
    for (const auto& part : parts_)
        names.push_back(part.first);
    return names;
}

bool Package::has(std::string_view name) const
{
    if (zip_)
        return zip_->has(name);
    return std::any_of(parts_.begin(), parts_.end(), [&](const auto& part) { return part.first == name; });
}

long long Package::index_of(std::string_view name) const
{
    return zip_ ? zip_->index_of(name) : -1;
}

std::string Package::read(std::string_view name) const
{
    if (zip_)
        return zip_->read_tree_part(name);
    // In memory, the first pair with that name wins.
    for (const auto& [part, bytes] : parts_)
        if (part == name)
            return bytes;
    throw Failure("文档缺少部件 " + std::string(name));
}

std::time_t Package::modified(std::string_view name) const
{
    const long long index = index_of(name);
    // A non-negative index only comes from an open zip, so zip_ is never dereferenced for parts
    // held in memory.
    return index >= 0 ? zip_->modified(static_cast<std::size_t>(index)) : mtime_;
}

std::string fresh_part_name(const Package& package, const std::vector<std::string>& taken, std::string_view stem,
                            std::string_view extension)
{
    // A number is taken with any extension, as Word numbers its media.
    const std::vector<std::string> names = package.names();
    for (std::size_t n = 1;; ++n) {
        // The trailing dot is part of the test, so "image10.png" does not block 1. With
        // "image1.png" stored and "image2.jpeg" taken, n becomes 3. The dot is then dropped before
        // extension is appended as given.
        const std::string numbered = std::string(stem) + decimal(n) + ".";
        const auto uses = [&](const std::string& name) { return name.starts_with(numbered); };
        if (std::none_of(names.begin(), names.end(), uses) && std::none_of(taken.begin(), taken.end(), uses))
            return numbered.substr(0, numbered.size() - 1) + std::string(extension);
    }
}

} // namespace vandrel::office
