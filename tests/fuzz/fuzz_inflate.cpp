// libFuzzer target: the DEFLATE decoder in memory mode over arbitrary bytes, compared with
// the byte-at-a-time reference decoder (result, bytes consumed, every window handed on)
// and, where zlib decodes a stream, with zlib's output and consumption.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/reference/inflate_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> input(data, data + size); // exactly sized, so overreads show
    if (!CompareWithReferences(input).empty())
        __builtin_trap();
    return 0;
}
