// libFuzzer entry for the workbook target (fuzz/targets.h).
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vandrel::fuzz::workbook(data, size);
    return 0;
}
