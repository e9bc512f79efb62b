/*
 * Maps each pugixml parse status to a Chinese text with a switch over the enumerators. A status
 * value outside them falls through to a general text.
 */
#include "office/xml_errors.h"

namespace vandrel::office {

std::string_view xml_error_text(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_ok: return "没有错误";
    case pugi::status_file_not_found: return "文件不存在";
    case pugi::status_io_error: return "读取出错";
    case pugi::status_out_of_memory: return "内存不足";
    case pugi::status_internal_error: return "解析器内部错误";
    case pugi::status_unrecognized_tag: return "无法识别的标记";
    case pugi::status_bad_pi: return "处理指令有误";
    case pugi::status_bad_comment: return "注释有误";
    case pugi::status_bad_cdata: return "CDATA 段有误";
    case pugi::status_bad_doctype: return "文档类型声明有误";
    case pugi::status_bad_pcdata: return "文本内容有误";
    case pugi::status_bad_start_element: return "开始标记有误";
    case pugi::status_bad_attribute: return "属性有误";
    case pugi::status_bad_end_element: return "结束标记有误";
    case pugi::status_end_element_mismatch: return "开始标记与结束标记不配对";
    case pugi::status_append_invalid_root: return "无法添加节点：根节点不是元素或文档";
    case pugi::status_no_document_element: return "没有根元素";
    }
    // The switch has no default, so this return handles any value that matches none of the cases.
    return "无法解析";
}

} // namespace vandrel::office
