// Decoding speed: the stub's decoder reading 8 KiB chunks and folding every window it
// hands on into the CRC-32 (as the data path does), against zlib's raw inflate and
// libdeflate's whole-buffer decoder, each followed by its own CRC-32, on the same
// streams. Prints, per kind of data, MB/s and the ratios (their time / our time).
// Built natively, and for i686 with the stub's flags against zlib (run under Wine).
#include <zlib.h>
#ifndef BENCH_NO_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "codec/inflate.h"
#include "tests/reference/zlib_deflate.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

Bytes Corpus(const std::string& kind, size_t size)
{
    std::mt19937 random(42);
    Bytes data;
    data.reserve(size);
    if (kind == "text") {
        const char* words[]
            = {"the ", "archive ", "folder ", "is ", "extracted ", "into ", "a ", "new ", "file. ", "\n"};
        while (data.size() < size)
            for (const char* c = words[random() % 10]; *c; ++c)
                data.push_back((unsigned char)*c);
    } else if (kind == "source") {
        Bytes source;
        for (const char* name : {"/codec/inflate.cpp", "/extract/data_path.cpp", "/extract/walk.cpp",
                 "/startup/config.cpp", "/ui/main_dialog.cpp"}) {
            FILE* f = std::fopen((std::string(SOURCE_DIR) + name).c_str(), "rb");
            Bytes part(200000);
            part.resize(f ? std::fread(part.data(), 1, part.size(), f) : 0);
            if (f)
                std::fclose(f);
            source.insert(source.end(), part.begin(), part.end());
        }
        while (data.size() < size)
            data.insert(data.end(), source.begin(), source.end());
    } else if (kind == "binary") {
        FILE* f = std::fopen(BINARY_SAMPLE, "rb");
        data.resize(size);
        data.resize(std::fread(data.data(), 1, size, f));
        std::fclose(f);
    } else if (kind == "low-entropy") {
        while (data.size() < size)
            data.insert(data.end(), 1 + random() % 300, (unsigned char)(random() % 4));
    } else {
        while (data.size() < size)
            data.push_back((unsigned char)random());
    }
    data.resize(size);
    return data;
}

Bytes RawDeflate(const Bytes& data) { return ZlibRawDeflate(data.data(), data.size(), 9, Z_DEFAULT_STRATEGY, 9); }

struct ChunkSource {
    InflateSource source;
    const unsigned char* at;
    const unsigned char* end;
};

bool NextChunk(InflateSource* base)
{
    ChunkSource* s = (ChunkSource*)base;
    if (s->at == s->end)
        return false;
    size_t size = std::min<size_t>(8192, (size_t)(s->end - s->at));
    s->source.next = s->at;
    s->source.end = s->at + size;
    s->at += size;
    return true;
}

struct CrcSink {
    InflateSink sink;
    uint32_t crc;
};

void FoldIntoCrc(InflateSink* sink, const unsigned char* bytes, unsigned count)
{
    CrcSink* crcSink = (CrcSink*)sink;
    crcSink->crc = CrcUpdate(crcSink->crc, bytes, count);
}

uint32_t Ours(const Bytes& packed)
{
    ChunkSource source = {{packed.data(), packed.data(), NextChunk}, packed.data(), packed.data() + packed.size()};
    CrcSink sink = {{FoldIntoCrc}, 0};
    Inflate(&source.source, &sink.sink);
    return sink.crc;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F> double Best(int rounds, F f)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        f();
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

} // namespace

int main()
{
    FillCrcTable();
    const size_t size = 32 << 20;
#ifndef BENCH_NO_LIBDEFLATE
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::printf("%-15s %10s %10s %10s %12s %12s\n", "kind", "ours MB/s", "zlib MB/s", "libdeflate", "zlib/ours",
        "libdeflate/ours");
#else
    std::printf("%-15s %10s %10s %12s\n", "kind", "ours MB/s", "zlib MB/s", "zlib/ours");
#endif
    for (const char* kind : {"text", "source", "binary", "low-entropy", "incompressible"}) {
        Bytes data = Corpus(kind, size), packed = RawDeflate(data), out(size + 65536);
        uint32_t ours = 0, theirs = 0;
        double tOurs = Best(5, [&] { ours = Ours(packed); });
        double tZlib = Best(5, [&] {
            z_stream z = {};
            inflateInit2(&z, -15);
            z.next_in = packed.data();
            z.avail_in = (uInt)packed.size();
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
            theirs = (uint32_t)crc32(0, out.data(), (uInt)size);
        });
        if (ours != theirs) {
            std::fprintf(stderr, "%s: results differ\n", kind);
            return 1;
        }
        double mb = data.size() / 1e6;
#ifndef BENCH_NO_LIBDEFLATE
        uint32_t fast = 0;
        double tLibdeflate = Best(5, [&] {
            size_t produced = 0;
            libdeflate_deflate_decompress(
                decompressor, packed.data(), packed.size(), out.data(), out.size(), &produced);
            fast = libdeflate_crc32(0, out.data(), produced);
        });
        if (fast != theirs) {
            std::fprintf(stderr, "%s: libdeflate's result differs\n", kind);
            return 1;
        }
        std::printf("%-15s %10.1f %10.1f %10.1f %12.2f %12.2f\n", kind, mb / tOurs, mb / tZlib, mb / tLibdeflate,
            tZlib / tOurs, tLibdeflate / tOurs);
#else
        std::printf("%-15s %10.1f %10.1f %12.2f\n", kind, mb / tOurs, mb / tZlib, tZlib / tOurs);
#endif
        std::fflush(stdout);
    }
    return 0;
}
