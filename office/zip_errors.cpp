/*
 * Maps libzip error codes to Chinese texts with a switch. Codes that only some libzip versions
 * define are listed under #ifdef, so the file builds against older and newer headers alike. The
 * default case gives every other code a general text.
 */
#include "office/zip_errors.h"

#include <zip.h>

namespace vandrel::office {

// Takes a plain int because that is how libzip reports its error codes.
std::string_view zip_error_text(int code)
{
    switch (code) {
    // ZIP_ER_OK is listed so that a zero code gets its own text rather than the unknown-error
    // text.
    case ZIP_ER_OK: return "没有错误";
    case ZIP_ER_MULTIDISK: return "不支持分卷的 zip 包";
    case ZIP_ER_RENAME: return "临时文件改名失败";
    case ZIP_ER_CLOSE: return "关闭 zip 包失败";
    case ZIP_ER_SEEK: return "定位读取位置出错";
    case ZIP_ER_READ: return "读取出错";
    case ZIP_ER_WRITE: return "写入出错";
    case ZIP_ER_CRC: return "校验和不符";
    case ZIP_ER_ZIPCLOSED: return "所属的 zip 包已关闭";
    case ZIP_ER_NOENT: return "没有这个文件";
    case ZIP_ER_EXISTS: return "文件已存在";
    case ZIP_ER_OPEN: return "无法打开文件";
    case ZIP_ER_TMPOPEN: return "无法创建临时文件";
    case ZIP_ER_ZLIB: return "压缩数据无法解压";
    case ZIP_ER_MEMORY: return "内存不足";
    case ZIP_ER_CHANGED: return "条目已被修改";
    case ZIP_ER_COMPNOTSUPP: return "不支持这种压缩方式";
    case ZIP_ER_EOF: return "文件提前结束";
    case ZIP_ER_INVAL: return "参数无效";
    case ZIP_ER_NOZIP: return "不是 zip 包";
    case ZIP_ER_INTERNAL: return "zip 库内部错误";
    case ZIP_ER_INCONS: return "zip 包的目录与内容不一致";
    case ZIP_ER_REMOVE: return "无法删除文件";
    case ZIP_ER_DELETED: return "条目已被删除";
    case ZIP_ER_ENCRNOTSUPP: return "不支持这种加密方式";
    case ZIP_ER_RDONLY: return "zip 包是只读的";
    case ZIP_ER_NOPASSWD: return "没有提供密码";
    case ZIP_ER_WRONGPASSWD: return "密码错误";
    case ZIP_ER_OPNOTSUPP: return "不支持这种操作";
    case ZIP_ER_INUSE: return "资源仍在使用中";
    case ZIP_ER_TELL: return "读取位置无法确定";
    case ZIP_ER_COMPRESSED_DATA: return "压缩数据无效";
    case ZIP_ER_CANCELLED: return "操作已取消";
    // Later versions of the library add these.
#ifdef ZIP_ER_DATA_LENGTH
    case ZIP_ER_DATA_LENGTH: return "数据长度与预期不符";
#endif
#ifdef ZIP_ER_NOT_ALLOWED
    // This case and the next exist only when the headers define their codes.
    case ZIP_ER_NOT_ALLOWED: return "这种 zip 包不允许这样做";
#endif
#ifdef ZIP_ER_TRUNCATED_ZIP
    case ZIP_ER_TRUNCATED_ZIP: return "zip 包可能被截断或已损坏";
#endif
    // Any unlisted code ends here, including codes from a newer libzip whose macros these cases do
    // not name.
    default: return "zip 库报告了未知的错误";
    }
}

} // namespace vandrel::office
