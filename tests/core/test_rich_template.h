#pragma once
// A template body that holds every shape the compiled template and the parallel batch must
// handle alike; shared by their tests.

#include "test_docx_support.h"

#include <string>

namespace vandrel::test {

// Keys in runs and cells, a key split over runs, a hyperlink, a run with a tab and a break,
// a paragraph without runs, cells spanning columns and rows, a nested table, a cell without keys.
inline std::string rich_body()
{
    const std::string cell_no_key = "<w:tc><w:p><w:r><w:t>没有关键字</w:t></w:r></w:p></w:tc>";
    return paragraph("尊敬的哦名称哦（先生/女士）") +
           paragraph({{"<w:b/>", "金额：哦金"}, {"<w:i/>", "额哦"}}) +
           "<w:p/>" +
           paragraph({{"", "前\t哦金额哦\n后"}, {"<w:b/>", "哦备注哦"}, {"", "无关"}}) +
           "<w:p><w:hyperlink><w:r><w:t>哦名称哦</w:t></w:r></w:hyperlink><w:r><w:t>哦名称哦</w:t></w:r></w:p>" +
           "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
           "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"3\"/></w:tcPr><w:p><w:r><w:t>合计哦金额哦</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" + paragraph("哦备注哦") + "</w:tc>" +
           cell_no_key +
           "<w:tc><w:p><w:r><w:t>哦名</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>称哦</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>" + cell_no_key +
           "<w:tc>" + paragraph("外哦名称哦") +
           "<w:tbl><w:tr><w:tc>" + paragraph("内哦名称哦") + "</w:tc></w:tr></w:tbl>" + paragraph("") + "</w:tc></w:tr>"
           "</w:tbl>" +
           paragraph("表后哦名称哦") +
           "<w:tbl><w:tr>" + cell_no_key + "</w:tr></w:tbl>";
}

} // namespace vandrel::test
