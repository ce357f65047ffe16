#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "base/crc32.h"

namespace {

uint32_t CrcOf(const unsigned char* bytes, size_t count, size_t block)
{
    uint32_t crc = 0;
    for (size_t at = 0; at < count; at += block)
        crc = CrcUpdate(crc, bytes + at, (unsigned)std::min(block, count - at));
    return crc;
}

} // namespace

TEST(Crc32, CheckValueAndEmptySequence)
{
    FillCrcTable();
    EXPECT_EQ(CrcOf((const unsigned char*)"123456789", 9, 9), 0xCBF43926u);
    EXPECT_EQ(CrcOf(nullptr, 0, 1), 0u);
}

TEST(Crc32, BlockwiseFoldingEqualsOnePassAndZlib)
{
    FillCrcTable();
    std::vector<unsigned char> data(100000);
    std::mt19937 random(7);
    for (auto& b : data)
        b = (unsigned char)random();
    uint32_t expected = (uint32_t)crc32(0, data.data(), (uInt)data.size());
    for (size_t block : {size_t(1), size_t(3), size_t(2048), size_t(4093), data.size()})
        EXPECT_EQ(CrcOf(data.data(), data.size(), block), expected) << "block " << block;
}
