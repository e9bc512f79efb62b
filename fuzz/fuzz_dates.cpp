// libFuzzer entry for the dates target (fuzz/targets.h).
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vandrel::fuzz::dates(data, size);
    return 0;
}
