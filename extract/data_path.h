// The data path of one entry: input chunks (decrypted as they are read), the byte
// source of the decoder, output blocks with CRC, progress and abort polling. In
// memory mode the same source and sinks unpack the stub's own packed resources.
#pragma once

#include <stdint.h>

#include "extract/session.h"

void ExtractEntry();
void OpenOutput();
void StampFileTime();
int ReadChunk();
int NextByteRefill(uint16_t* out);
// 8 with the next data byte in *out, or 0 at the end of the data. The fast path is
// inline: the decoder calls it for every input byte.
inline int NextByte(uint16_t* out)
{
    if (session.inAvail-- == 0)
        return NextByteRefill(out);
    *out = *session.inPtr++;
    return 8;
}
// Copies up to max input bytes in one piece (stored data); 0 at the end of the data.
unsigned TakeInput(unsigned char* destination, unsigned max);
void FlushWindow(unsigned count);
void FlushOutput();
void CheckWrite(int written);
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
