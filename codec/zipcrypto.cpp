#include "codec/zipcrypto.h"

#include "base/crc32.h"

CipherKeys cipherKeys;

void InitKeys(const char* password)
{
    cipherKeys.key0 = 0x12345678u;
    cipherKeys.key1 = 0x23456789u;
    cipherKeys.key2 = 0x34567890u;
    for (const unsigned char* p = (const unsigned char*)password; *p; ++p)
        UpdateKeys(*p);
}

void UpdateKeys(unsigned char plain)
{
    cipherKeys.key0 = crcTable[(cipherKeys.key0 ^ plain) & 0xFF] ^ (cipherKeys.key0 >> 8);
    cipherKeys.key1 = (cipherKeys.key1 + (cipherKeys.key0 & 0xFF)) * 134775813u + 1;
    cipherKeys.key2 = crcTable[(cipherKeys.key2 ^ (cipherKeys.key1 >> 24)) & 0xFF] ^ (cipherKeys.key2 >> 8);
}

unsigned char DecryptByte()
{
    uint16_t t = (uint16_t)(cipherKeys.key2 | 2);
    return (unsigned char)(((uint32_t)t * (t ^ 1)) >> 8);
}

void DecryptBytes(unsigned char* bytes, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        bytes[i] ^= DecryptByte();
        UpdateKeys(bytes[i]);
    }
}
