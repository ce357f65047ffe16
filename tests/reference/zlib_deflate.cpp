#include "tests/reference/zlib_deflate.h"

#include <zlib.h>

std::vector<uint8_t> ZlibRawDeflate(const void* data, size_t size, int level, int strategy, int memLevel)
{
    z_stream z = {};
    deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, strategy);
    std::vector<uint8_t> out(deflateBound(&z, (uLong)size) + 16);
    z.next_in = (Bytef*)data;
    z.avail_in = (uInt)size;
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
