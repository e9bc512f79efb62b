// libFuzzer entry for the output_name target (fuzz/targets.h).
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vandrel::fuzz::output_name(data, size);
    return 0;
}
