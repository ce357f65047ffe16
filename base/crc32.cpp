#include "base/crc32.h"

#include "base/bytes.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define CRC_CARRYLESS 1
#endif

uint32_t crcTable[256];
uint32_t crcSlices[15][256];

namespace {

uint32_t SliceBy16(uint32_t crc, const unsigned char* bytes, unsigned count)
{
    for (; count >= 16; count -= 16, bytes += 16) {
        uint32_t a = crc ^ ReadLe32(bytes), b = ReadLe32(bytes + 4), c = ReadLe32(bytes + 8), d = ReadLe32(bytes + 12);
        crc = crcSlices[14][a & 0xFF] ^ crcSlices[13][(a >> 8) & 0xFF] ^ crcSlices[12][(a >> 16) & 0xFF]
            ^ crcSlices[11][a >> 24] ^ crcSlices[10][b & 0xFF] ^ crcSlices[9][(b >> 8) & 0xFF]
            ^ crcSlices[8][(b >> 16) & 0xFF] ^ crcSlices[7][b >> 24] ^ crcSlices[6][c & 0xFF]
            ^ crcSlices[5][(c >> 8) & 0xFF] ^ crcSlices[4][(c >> 16) & 0xFF] ^ crcSlices[3][c >> 24]
            ^ crcSlices[2][d & 0xFF] ^ crcSlices[1][(d >> 8) & 0xFF] ^ crcSlices[0][(d >> 16) & 0xFF]
            ^ crcTable[d >> 24];
    }
    for (; count; --count)
        crc = (crc >> 8) ^ crcTable[(crc ^ *bytes++) & 0xFF];
    return crc;
}

#ifdef CRC_CARRYLESS
bool carryless;

// Folding with carry-less multiplication (Intel's method for reflected CRCs): four
// 128-bit lanes are carried 64 bytes forward at a time by multiplying their halves with
// x^(512±32) mod P, then merged one lane at a time with x^(128±32) mod P. The remaining
// 16 bytes of state are then run through the table, which also does the final reduction.
// The constants are those powers of x, bit-reflected, as the method defines them.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i lane, __m128i constants, __m128i next)
{
    __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse2"))) uint32_t FoldCarryless(uint32_t crc, const unsigned char* bytes, unsigned count)
{
    const __m128i by64 = _mm_set_epi32(0x1, (int)0xC6E41596, 0x1, 0x54442BD4);
    const __m128i by16 = _mm_set_epi32(0x0, (int)0xCCAA009E, 0x1, 0x751997D0);
    __m128i lane0 = _mm_xor_si128(_mm_loadu_si128((const __m128i*)bytes), _mm_cvtsi32_si128((int)crc));
    __m128i lane1 = _mm_loadu_si128((const __m128i*)(bytes + 16));
    __m128i lane2 = _mm_loadu_si128((const __m128i*)(bytes + 32));
    __m128i lane3 = _mm_loadu_si128((const __m128i*)(bytes + 48));
    bytes += 64;
    count -= 64;
    for (; count >= 64; count -= 64, bytes += 64) {
        lane0 = Fold(lane0, by64, _mm_loadu_si128((const __m128i*)bytes));
        lane1 = Fold(lane1, by64, _mm_loadu_si128((const __m128i*)(bytes + 16)));
        lane2 = Fold(lane2, by64, _mm_loadu_si128((const __m128i*)(bytes + 32)));
        lane3 = Fold(lane3, by64, _mm_loadu_si128((const __m128i*)(bytes + 48)));
    }
    __m128i state = Fold(lane0, by16, lane1);
    state = Fold(state, by16, lane2);
    state = Fold(state, by16, lane3);
    for (; count >= 16; count -= 16, bytes += 16)
        state = Fold(state, by16, _mm_loadu_si128((const __m128i*)bytes));
    unsigned char folded[16];
    _mm_storeu_si128((__m128i*)folded, state);
    crc = SliceBy16(0, folded, 16);
    return SliceBy16(crc, bytes, count);
}

bool HasCarryless()
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (d & bit_SSE2);
}
#endif

} // namespace

void FillCrcTable()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crcTable[i] = c;
    }
    // crcSlices[k][i]: the CRC of byte i followed by k + 1 zero bytes.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = crcTable[i];
        for (int k = 0; k < 15; ++k)
            crcSlices[k][i] = c = (c >> 8) ^ crcTable[c & 0xFF];
    }
#ifdef CRC_CARRYLESS
    carryless = HasCarryless();
#endif
}

uint32_t CrcUpdate(uint32_t crc, const unsigned char* bytes, unsigned count)
{
#ifdef CRC_CARRYLESS
    if (carryless && count >= 256)
        return ~FoldCarryless(~crc, bytes, count);
#endif
    return ~SliceBy16(~crc, bytes, count);
}
