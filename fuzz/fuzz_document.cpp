// libFuzzer entry for the document target (fuzz/targets.h).
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vandrel::fuzz::document(data, size);
    return 0;
}
