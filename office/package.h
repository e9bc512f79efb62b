#pragma once
// An Open Packaging package (.docx, .xlsx) as its readers and writers see it: parts by name,
// read from an open zip file or held in memory. Each kind of part has its own reader and writer
// beside this (opc_relationships.h, content_types.h, xml_part.h); a package is assembled from
// the parts as they come (DocxDocument::package_with, ZipWriter), never edited in place.

#include "office/zip_entry.h"

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::office {

class ZipReader;

// A part written anew or added: its name and its bytes (XML, or a picture's bytes).
struct PartXml {
    std::string_view name;
    std::string_view xml;
};

class Package {
public:
    // Opens the package at path (UTF-8): Failure as the zip layer words it.
    explicit Package(const std::string& path);
    // A package of parts held in memory (name, bytes), dated mtime.
    Package(std::vector<std::pair<std::string, std::string>> parts, std::time_t mtime);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // The path it was opened from; empty for parts in memory.
    const std::string& path() const { return path_; }
    // The open zip file, or null for parts in memory.
    const ZipReader* zip() const { return zip_.get(); }
    // The parts in memory (empty for an open file).
    const std::vector<std::pair<std::string, std::string>>& parts() const { return parts_; }

    // The names of the parts, in the order they are stored.
    std::vector<std::string> names() const;
    bool has(std::string_view name) const;
    // The part's place among the open file's entries; -1 when it has none (or in memory).
    long long index_of(std::string_view name) const;
    // A part for reading, within the zip layer's limits of a part parsed into a tree. Failure
    // when there is no such part.
    std::string read(std::string_view name) const;
    // When the part was last changed, as the package says; the package's date for parts in
    // memory and for a part it lacks.
    std::time_t modified(std::string_view name) const;
    // The package's own date: that of parts in memory, 0 for an open file.
    std::time_t mtime() const { return mtime_; }

    // The name of the part that holds the content types.
    static constexpr std::string_view content_types_part = "[Content_Types].xml";

private:
    std::string path_;
    std::unique_ptr<ZipReader> zip_;
    std::vector<std::pair<std::string, std::string>> parts_;
    std::time_t mtime_ = 0;
};

// The first name made of stem, a number from 1 and extension ("word/media/image" "3" ".png")
// whose number neither package nor taken has with any extension.
std::string fresh_part_name(const Package& package, const std::vector<std::string>& taken, std::string_view stem,
                            std::string_view extension);

} // namespace vandrel::office
