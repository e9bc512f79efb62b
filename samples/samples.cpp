#include "samples/samples.h"

#include "batch/errors.h"

namespace vandrel {

void make_muban(Ui& ui, const std::string& program_folder)
{
    make_word(ui, program_folder);
    make_excel(ui, program_folder);
}

void make_word(Ui&, const std::string&)
{
    throw Failure("示例功能尚未完成");
}

void make_excel(Ui&, const std::string&)
{
    throw Failure("示例功能尚未完成");
}

} // namespace vandrel
