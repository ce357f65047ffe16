/*
 * Decompresses a DEFLATE stream held wholly in memory into a caller's buffer. The source offers
 * all input at once and never refills. The sink copies each flushed piece, clipping it to the room
 * left and noting overflow. The outcome reports the result, whether everything fit, and the bytes
 * written and consumed.
 */
#include "codec/inflate_memory.h"

#include "codec/inflate.h"

namespace {

struct MemorySink {
    InflateSink sink;
    unsigned char* at;
    unsigned room;
    bool overflow;
};

void FlushToMemory(InflateSink* base, const unsigned char* bytes, unsigned count)
{
    // The cast holds because `sink` is MemorySink's first member.
    MemorySink* memory = (MemorySink*)base;
    if (count > memory->room) {
        memory->overflow = true;
        count = memory->room;
    }
    for (unsigned i = 0; i < count; ++i)
        memory->at[i] = bytes[i];
    memory->at += count;
    memory->room -= count;
}

bool NoMoreInput(InflateSource*) { return false; }

} // namespace

MemoryInflate InflateToMemory(
    const unsigned char* packed, unsigned count, unsigned char* destination, unsigned capacity)
{
    InflateSource source = {packed, packed + count, NoMoreInput};
    MemorySink memory = {{FlushToMemory}, destination, capacity, false};
    MemoryInflate outcome;
    outcome.result = Inflate(&source, &memory.sink);
    outcome.fits = !memory.overflow;
    outcome.produced = (unsigned)(memory.at - destination);
    // Inflate leaves `next` just after the last byte a byte-at-a-time reader would take, so
    // read-ahead is not counted.
    outcome.consumed = (unsigned)(source.next - packed);
    return outcome;
}
