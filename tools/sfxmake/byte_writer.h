// Appending little-endian fields to a byte vector, for the ZIP records the builder
// (and the tests' archive maker) write.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bytes.h"

inline void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    uint8_t b[2];
    WriteLe16(b, v);
    out.insert(out.end(), b, b + 2);
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    WriteLe32(b, v);
    out.insert(out.end(), b, b + 4);
}
