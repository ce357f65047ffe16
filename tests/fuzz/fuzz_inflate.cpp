// libFuzzer target: the DEFLATE decoder in memory mode over arbitrary bytes. It must
// end, never write past its destination, and never read past its input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "extract/data_path.h"
#include "extract/session.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<unsigned char> destination(1 << 20);
    if (!session.window)
        session.window = (unsigned char*)SysAlloc(WINDOW_BUFFER_SIZE);
    std::vector<unsigned char> input(data, data + size); // exactly sized, so overreads show
    InflateToMemory(input.data(), (unsigned)input.size(), destination.data(), (unsigned)destination.size());
    return 0;
}
