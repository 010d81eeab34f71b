/*
 * Passes libFuzzer's bytes, uncopied, to whichever target is linked in.
 */
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::exercise({data, size});
    return 0;
}
