// Traditional ZIP encryption (the APPNOTE's PKWARE cipher): three 32-bit keys
// driven by the plain bytes. Decryption only; one entry at a time.
#pragma once

#include <stdint.h>

enum { CRYPT_HEADER_SIZE = 12 };

struct CipherKeys {
    uint32_t key0, key1, key2;
};
extern CipherKeys cipherKeys;

void InitKeys(const char* password);
void UpdateKeys(unsigned char plain);
unsigned char DecryptByte();
void DecryptBytes(unsigned char* bytes, unsigned count); // in place, in order
