// Decoding a whole stream held in memory into a bounded destination: how the stub
// unpacks its packed resources.
#pragma once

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
