// A DEFLATE (RFC 1951) decoder. It reads from a byte source and hands decoded bytes to
// a window sink; it knows nothing else of its surroundings, shows nothing and owns no
// heap: its tables and window are fixed, zero-initialised storage.
#pragma once

#include <stdint.h>

enum InflateResult {
    INFLATE_OK = 0,
    INFLATE_BAD_DATA = 1, // bad stored length, invalid code, bad code lengths, incomplete code, input ended
    INFLATE_BAD_BLOCK = 2, // block type 3 or an over-subscribed code
};

// Where compressed bytes come from: [next, end) are ready; `refill` makes more ready
// (it may end the run itself, for example on a read error) and answers false when the
// input has ended. When the stream ends, `next` is left just after the last byte that
// a byte-at-a-time reader would have taken (see inflate.cpp), so callers can count.
struct InflateSource {
    const unsigned char* next;
    const unsigned char* end;
    bool (*refill)(InflateSource* source);
};

// Where decoded bytes go: `flush` receives every 32768 bytes as soon as they are
// decoded, and what is left once the stream has ended well. After a failure the bytes
// decoded since the last flush are not passed on.
struct InflateSink {
    void (*flush)(InflateSink* sink, const unsigned char* bytes, unsigned count);
};

enum { INFLATE_WINDOW_SIZE = 32768 };

int Inflate(InflateSource* source, InflateSink* sink);
