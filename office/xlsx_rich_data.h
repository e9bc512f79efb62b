#pragma once
// Excel's pictures placed in a cell: the cell's vm attribute picks a value metadata block of
// xl/metadata.xml, which leads to a rich value in xl/richData/ whose structure is a local image,
// whose identifier picks a relationship of the rich value relationships part, to the image part.

#include "office/opc_relationships.h"
#include "office/package.h"

#include <string>
#include <vector>

namespace vandrel::office {

// Per value metadata block (a cell's vm, less one), the image part its rich value shows, or ""
// where it shows none; empty for a workbook without rich values. Throws Failure when one of
// the parts is not well-formed.
std::vector<std::string> read_rich_value_images(const Package& package,
                                                const std::vector<Relationship>& workbook_relationships);

} // namespace vandrel::office
