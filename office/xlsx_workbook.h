#pragma once
// A workbook package opened by path: its sheets by name, its date system, and each sheet read
// whole with the workbook's shared strings and styles.

#include "office/xlsx_dates.h"
#include "office/xlsx_sheet.h"
#include "office/package.h"
#include "office/zip_reader.h"

#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

class Workbook {
public:
    // Opens the workbook at path (UTF-8) read-only. Throws Failure when the file is missing or
    // unreadable, not a zip package, an old binary or encrypted workbook, or some other kind of
    // package (a Word document renamed), or when its workbook part is missing or malformed.
    explicit Workbook(const std::string& path);

    const std::string& path() const { return package_.path(); }
    // The date system that the workbook declares (date1904).
    DateSystem date_system() const { return date_system_; }
    // The names of the sheets in the workbook's order.
    std::vector<std::string> sheet_names() const;
    // Reads the sheet whose name is exactly name. Throws Failure listing the sheets there are
    // when there is none, and when a part it needs is missing or malformed.
    Sheet sheet(std::string_view name) const;
    // The worksheet part of the sheet named name; fails as sheet() does.
    std::string sheet_part(std::string_view name) const;
    // The package, for the parts beside the cells (pictures), and the workbook's relationships.
    const Package& package() const { return package_; }
    const std::vector<Relationship>& relationships() const { return relationships_; }

private:
    struct SheetEntry {
        std::string name;
        std::string relationship_id;
    };

    Package package_;
    const ZipReader& zip_;
    std::string workbook_part_;
    std::vector<Relationship> relationships_;
    std::vector<SheetEntry> sheets_;
    DateSystem date_system_ = DateSystem::d1900;
};

} // namespace vandrel::office
