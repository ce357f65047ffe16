#include "codec/crc32.h"

#include "platform/bytes.h"

uint32_t crcTable[256];
uint32_t crcSlices[7][256];
uint32_t crcValue;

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
        for (int k = 0; k < 7; ++k)
            crcSlices[k][i] = c = (c >> 8) ^ crcTable[c & 0xFF];
    }
}

void CrcUpdate(const unsigned char* bytes, unsigned count)
{
    uint32_t crc = crcValue;
    for (; count >= 8; count -= 8, bytes += 8) {
        uint32_t low = crc ^ ReadLe32(bytes), high = ReadLe32(bytes + 4);
        crc = crcSlices[6][low & 0xFF] ^ crcSlices[5][(low >> 8) & 0xFF] ^ crcSlices[4][(low >> 16) & 0xFF]
            ^ crcSlices[3][low >> 24] ^ crcSlices[2][high & 0xFF] ^ crcSlices[1][(high >> 8) & 0xFF]
            ^ crcSlices[0][(high >> 16) & 0xFF] ^ crcTable[high >> 24];
    }
    for (; count; --count)
        crc = (crc >> 8) ^ crcTable[(crc ^ *bytes++) & 0xFF];
    crcValue = crc;
}
