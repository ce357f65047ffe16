// Decoding speed: the stub's decoder with its window flushes, output blocks and
// CRC-32, against zlib's raw inflate followed by zlib's crc32 on the same streams.
// Prints, per kind of data, MB/s of both and the ratio (zlib time / our time).
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "extract/data_path.h"
#include "extract/session.h"
#include "platform/platform.h"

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
        FILE* f = std::fopen(TARVIK_SOURCE_DIR "/codec/inflate.cpp", "rb");
        Bytes source(200000);
        source.resize(std::fread(source.data(), 1, source.size(), f));
        std::fclose(f);
        while (data.size() < size)
            data.insert(data.end(), source.begin(), source.end());
    } else if (kind == "binary") {
        FILE* f = std::fopen("/usr/bin/cmake", "rb");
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

Bytes RawDeflate(const Bytes& data)
{
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = (Bytef*)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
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
    session.window = (unsigned char*)SysAlloc(WINDOW_BUFFER_SIZE);
    const size_t size = 32 << 20;
    std::printf("%-13s %10s %10s %8s\n", "kind", "ours MB/s", "zlib MB/s", "ratio");
    for (const char* kind : {"text", "source", "binary", "low-entropy", "incompressible"}) {
        Bytes data = Corpus(kind, size), packed = RawDeflate(data), out(size + 65536);
        uint32_t ours = 0, theirs = 0;
        double tOurs = Best(5, [&] {
            InflateToMemory(packed.data(), (unsigned)packed.size(), out.data(), (unsigned)out.size());
            crcValue = 0xFFFFFFFFu;
            for (size_t at = 0; at < size; at += CHUNK_SIZE) // folded block by block, as the data path does
                CrcUpdate(out.data() + at, (unsigned)std::min<size_t>(CHUNK_SIZE, size - at));
            ours = ~crcValue;
        });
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
        double mb = size / 1e6;
        std::printf("%-13s %10.1f %10.1f %8.2f\n", kind, mb / tOurs, mb / tZlib, tZlib / tOurs);
    }
    return 0;
}
