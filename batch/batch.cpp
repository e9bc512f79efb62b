#include "batch/batch.h"

#include "batch/errors.h"

namespace vandrel {

void func_start(Ui&)
{
    throw Failure("生成功能尚未完成");
}

} // namespace vandrel
