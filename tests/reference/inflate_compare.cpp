#include "tests/reference/inflate_compare.h"

#include <zlib.h>

#include "codec/inflate.h"
#include "tests/reference/reference_inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PieceSource {
    InflateSource source;
    const Bytes* bytes;
    size_t given; // bytes handed out before the current piece
    size_t piece;
    const unsigned char* pieceStart;
};

bool NextPiece(InflateSource* base)
{
    PieceSource* s = (PieceSource*)base;
    size_t pieceEnd = s->given + (size_t)(s->source.end - s->pieceStart);
    if (pieceEnd >= s->bytes->size())
        return false;
    s->given = pieceEnd;
    size_t size = s->piece ? s->piece : s->bytes->size();
    if (size > s->bytes->size() - s->given)
        size = s->bytes->size() - s->given;
    s->pieceStart = s->source.next = s->bytes->data() + s->given;
    s->source.end = s->source.next + size;
    return true;
}

struct RecordingSink {
    InflateSink sink;
    std::vector<Bytes> windows;
};

void Record(InflateSink* base, const unsigned char* bytes, unsigned count)
{
    ((RecordingSink*)base)->windows.emplace_back(bytes, bytes + count);
}

int Ours(const Bytes& stream, unsigned piece, size_t* consumed, std::vector<Bytes>* windows)
{
    PieceSource source = {{nullptr, nullptr, NextPiece}, &stream, 0, piece, nullptr};
    source.source.next = source.source.end = source.pieceStart = stream.data();
    RecordingSink sink = {{Record}, {}};
    int result = Inflate(&source.source, &sink.sink);
    *consumed = source.given + (size_t)(source.source.next - source.pieceStart);
    *windows = std::move(sink.windows);
    return result;
}

// A stored block of 32 KiB of varied bytes, so that both decoders' windows and filler
// bytes are the same (and not zero) before the stream under test.
const Bytes& PrimingStream()
{
    static Bytes stream;
    if (stream.empty()) {
        stream = {1, 0x00, 0x80, 0xFF, 0x7F};
        uint32_t x = 12345;
        for (int i = 0; i < 32768; ++i) {
            x = x * 1103515245u + 12345u;
            stream.push_back((uint8_t)(x >> 16));
        }
    }
    return stream;
}

void Prime()
{
    size_t consumed;
    std::vector<Bytes> windows;
    Ours(PrimingStream(), 0, &consumed, &windows);
    ReferenceInflate(PrimingStream(), &consumed, &windows);
}

Bytes Join(const std::vector<Bytes>& windows)
{
    Bytes all;
    for (const Bytes& w : windows)
        all.insert(all.end(), w.begin(), w.end());
    return all;
}

// zlib's raw inflate over the whole stream: true when it reaches the end of the stream.
bool Zlib(const Bytes& stream, Bytes* out, size_t* consumed)
{
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    Bytes buffer(1 << 16);
    z.next_in = (Bytef*)stream.data();
    z.avail_in = (uInt)stream.size();
    int status;
    do {
        z.next_out = buffer.data();
        z.avail_out = (uInt)buffer.size();
        status = inflate(&z, Z_NO_FLUSH);
        out->insert(out->end(), buffer.data(), z.next_out);
    } while (status == Z_OK && z.avail_out == 0);
    *consumed = stream.size() - z.avail_in;
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

} // namespace

std::string CompareWithReferences(const Bytes& stream, unsigned piece)
{
    Prime();
    size_t ourConsumed, theirConsumed;
    std::vector<Bytes> ourWindows, theirWindows;
    int ours = Ours(stream, piece, &ourConsumed, &ourWindows);
    int theirs = ReferenceInflate(stream, &theirConsumed, &theirWindows);
    if (ours != theirs)
        return "result " + std::to_string(ours) + ", reference " + std::to_string(theirs);
    if (ourConsumed != theirConsumed)
        return "consumed " + std::to_string(ourConsumed) + ", reference " + std::to_string(theirConsumed);
    if (ourWindows.size() != theirWindows.size())
        return "windows " + std::to_string(ourWindows.size()) + ", reference " + std::to_string(theirWindows.size());
    for (size_t i = 0; i < ourWindows.size(); ++i)
        if (ourWindows[i] != theirWindows[i])
            return "window " + std::to_string(i) + " differs from the reference";

    Bytes zlibOut;
    size_t zlibConsumed;
    if (Zlib(stream, &zlibOut, &zlibConsumed)) {
        // zlib accepts a subset of what the decoders accept; what it accepts must agree.
        if (ours != INFLATE_OK)
            return "zlib decodes the stream, result " + std::to_string(ours);
        if (Join(ourWindows) != zlibOut)
            return "output differs from zlib's";
        if (ourConsumed != zlibConsumed && ourConsumed != zlibConsumed + 1)
            return "consumed " + std::to_string(ourConsumed) + ", zlib " + std::to_string(zlibConsumed);
    }
    return "";
}
