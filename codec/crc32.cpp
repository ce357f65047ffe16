#include "codec/crc32.h"

uint32_t crcTable[256];
uint32_t crcValue;

void FillCrcTable()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crcTable[i] = c;
    }
}

void CrcUpdate(const unsigned char* bytes, unsigned count)
{
    uint32_t crc = crcValue;
    for (unsigned i = 0; i < count; ++i)
        crc = (crc >> 8) ^ crcTable[(crc ^ bytes[i]) & 0xFF];
    crcValue = crc;
}
