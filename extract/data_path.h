// The data path of one entry: input chunks (decrypted as they are read) as the decoder's
// byte source, decoded windows or stored chunks checked, written and counted as they
// come, and abort polling. The same decoder unpacks the stub's packed resources into
// memory through a memory sink.
#pragma once

#include <stdint.h>

#include "extract/session.h"

void ExtractEntry();
void OpenOutput();
void StampFileTime();
// Reads the entry's next chunk into inBuf; 0 at the end of its data.
int ReadChunk();
void ReadExact(unsigned count, char* buffer);
[[noreturn]] void ReadFail(int code);

// Read-error codes shown after message 36.
enum ReadErrorCode {
    READ_NAME = 1,
    READ_DATA = 2,
    READ_LOCAL_AFTER_DISK = 3,
    READ_LOCAL = 4,
    READ_CENTRAL = 6,
    READ_END = 7,
    READ_SIGNATURE_AFTER_DISK = 8,
    READ_SIGNATURE = 9,
    READ_CRYPT_HEADER = 14,
};

// Memory mode: decode `count` packed bytes into [destination, destination + capacity).
// Nothing is written past the end; `fits` is false when the output would not fit.
struct MemoryInflate {
    int result; // the decoder's result
    bool fits;
    unsigned produced; // bytes written to the destination
    unsigned consumed; // packed bytes taken from the source
};
MemoryInflate InflateToMemory(
    const unsigned char* packed, unsigned count, unsigned char* destination, unsigned capacity);
