#include "codec/zipcrypto.h"

#include "codec/crc32.h"
#include "extract/data_path.h"
#include "extract/session.h"
#include "resources/messages.h"
#include "startup/abort.h"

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

bool CheckPassword()
{
    if (!session.password)
        return false;
    if (session.header.compressedSize < CRYPT_HEADER_SIZE)
        ShowFatal(MsgText(MSG_BAD_HEADER)); // too short to hold its own encryption header
    unsigned char header[CRYPT_HEADER_SIZE];
    if (SysReadFile(session.inFile, header, CRYPT_HEADER_SIZE) != CRYPT_HEADER_SIZE)
        ReadFail(READ_CRYPT_HEADER);
    session.header.compressedSize -= CRYPT_HEADER_SIZE;
    InitKeys(session.password);
    DecryptBytes(header, CRYPT_HEADER_SIZE);
    unsigned char expected = session.hasDescriptor ? (unsigned char)(session.header.modTime >> 8)
                                                   : (unsigned char)(session.header.crc >> 24);
    return header[CRYPT_HEADER_SIZE - 1] == expected;
}
