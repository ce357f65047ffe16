// The DEFLATE decoder in memory mode: hand-made streams for the format's corners,
// and round trips against zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "codec/inflate.h"
#include "codec/inflate_memory.h"
#include "extract/data_path.h"
#include "extract/session.h"
#include "platform/platform.h"
#include "tests/reference/zlib_deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
    int result;
    Bytes out;
    unsigned consumed;
};

class InflateTest : public testing::Test {
protected:
    static Decoded Decode(const Bytes& stream, size_t capacity = 1 << 20)
    {
        Bytes out(capacity);
        MemoryInflate m = InflateToMemory(stream.data(), (unsigned)stream.size(), out.data(), (unsigned)capacity);
        out.resize(m.produced);
        return {m.result, out, m.consumed};
    }
};

// Writes DEFLATE bits: fields from the low bit up, Huffman codes from their top bit.
struct BitWriter {
    Bytes out;
    uint32_t pending = 0;
    int count = 0;

    void Put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i) {
            pending |= ((value >> i) & 1) << count;
            if (++count == 8) {
                out.push_back((uint8_t)pending);
                pending = 0;
                count = 0;
            }
        }
    }
    void PutCode(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            Put((code >> i) & 1, 1);
    }
    void Align()
    {
        if (count)
            Put(0, 8 - count);
    }
    Bytes Done()
    {
        Align();
        return out;
    }
};

// Canonical codes for the given lengths (RFC 1951, 3.2.2).
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths)
{
    int counts[16] = {};
    for (int l : lengths)
        ++counts[l];
    counts[0] = 0;
    uint32_t next[16] = {}, code = 0;
    for (int bits = 1; bits < 16; ++bits)
        next[bits] = code = (code + counts[bits - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i])
            codes[i] = next[lengths[i]]++;
    return codes;
}

// A dynamic block. Code lengths are sent as plain symbols 0..15 unless `lengthSymbols`
// gives the code length symbols (symbol, extra value, extra bits) to send instead.
struct DynamicBlock {
    std::vector<int> literalLengths; // HLIT + 257 entries
    std::vector<int> distanceLengths; // HDIST + 1 entries
    // A complete code length code: symbols 0..12 get 4 bits, 13..18 get 5.
    std::vector<int> codeLengthLengths = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};
    std::vector<std::array<int, 3>> lengthSymbols;
    // Data: literal/length symbols, each with its extra bits, then optional distance.
    struct Symbol {
        int symbol, extra, extraBits, distance, distanceExtra, distanceExtraBits;
    };
    std::vector<Symbol> data;

    void Write(BitWriter& w, bool last, int hlitOverride = -1, int hdistOverride = -1) const
    {
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        w.Put(last, 1);
        w.Put(2, 2);
        w.Put(hlitOverride >= 0 ? hlitOverride : (int)literalLengths.size() - 257, 5);
        w.Put(hdistOverride >= 0 ? hdistOverride : (int)distanceLengths.size() - 1, 5);
        w.Put(15, 4); // all 19 code length code lengths
        for (int i = 0; i < 19; ++i)
            w.Put(codeLengthLengths[order[i]], 3);
        std::vector<uint32_t> clCodes = CanonicalCodes(codeLengthLengths);
        auto symbols = lengthSymbols;
        if (symbols.empty()) {
            for (int l : literalLengths)
                symbols.push_back({l, 0, 0});
            for (int l : distanceLengths)
                symbols.push_back({l, 0, 0});
        }
        for (auto& s : symbols) {
            w.PutCode(clCodes[s[0]], codeLengthLengths[s[0]]);
            w.Put(s[1], s[2]);
        }
        std::vector<uint32_t> lit = CanonicalCodes(literalLengths), dist = CanonicalCodes(distanceLengths);
        for (const Symbol& s : data) {
            w.PutCode(lit[s.symbol], literalLengths[s.symbol]);
            w.Put(s.extra, s.extraBits);
            if (s.symbol > 256) {
                w.PutCode(dist[s.distance], distanceLengths[s.distance]);
                w.Put(s.distanceExtra, s.distanceExtraBits);
            }
        }
    }
};

// Fixed Huffman codes (RFC 1951, 3.2.6).
void PutFixedLiteral(BitWriter& w, int symbol)
{
    if (symbol < 144)
        w.PutCode(0x30 + symbol, 8);
    else if (symbol < 256)
        w.PutCode(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.PutCode(symbol - 256, 7);
    else
        w.PutCode(0xC0 + symbol - 280, 8);
}

DynamicBlock SmallDynamicBlock()
{
    // 'a' 1 bit, end of block and length 3 (symbol 257) 2 bits each; one distance code.
    DynamicBlock block;
    block.literalLengths.assign(258, 0);
    block.literalLengths['a'] = 1;
    block.literalLengths[256] = 2;
    block.literalLengths[257] = 2;
    block.distanceLengths = {1};
    block.data = {{'a', 0, 0, 0, 0, 0}, {257, 0, 0, 0, 0, 0}, {256, 0, 0, 0, 0, 0}};
    return block;
}

Bytes DynamicStream(const DynamicBlock& block, int hlit = -1, int hdist = -1)
{
    BitWriter w;
    block.Write(w, true, hlit, hdist);
    return w.Done();
}

Bytes ZlibRaw(const Bytes& data, int level, int strategy)
{
    return ZlibRawDeflate(data.data(), data.size(), level, strategy, 9);
}

Bytes MixedData(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes data;
    const std::string words[] = {"self ", "extractor ", "window ", "deflate ", "\n", "zip "};
    while (data.size() < size) {
        switch (random() % 4) {
        case 0: // text
            for (int i = 0; i < 20; ++i)
                for (char c : words[random() % 6])
                    data.push_back((uint8_t)c);
            break;
        case 1: // noise
            for (int i = 0; i < 300; ++i)
                data.push_back((uint8_t)random());
            break;
        case 2: // a long run
            data.insert(data.end(), 400 + random() % 1000, (uint8_t)random());
            break;
        default: // a far repeat
            if (data.size() > 1000) {
                size_t from = random() % (data.size() - 500);
                Bytes copy(data.begin() + (long)from, data.begin() + (long)from + 500);
                data.insert(data.end(), copy.begin(), copy.end());
            }
        }
    }
    data.resize(size);
    return data;
}

} // namespace

TEST_F(InflateTest, StoredBlocksAndBlockTypes)
{
    BitWriter empty;
    empty.Put(1, 1);
    empty.Put(0, 2);
    empty.Align();
    empty.Put(0, 16);
    empty.Put(0xFFFF, 16);
    Decoded d = Decode(empty.Done());
    EXPECT_EQ(d.result, INFLATE_OK);
    EXPECT_TRUE(d.out.empty());

    BitWriter badLength;
    badLength.Put(1, 1);
    badLength.Put(0, 2);
    badLength.Align();
    badLength.Put(3, 16);
    badLength.Put(0xFFFF, 16);
    badLength.Put(0x414141, 24);
    d = Decode(badLength.Done());
    EXPECT_EQ(d.result, INFLATE_BAD_DATA);
    EXPECT_TRUE(d.out.empty());

    BitWriter type3;
    type3.Put(1, 1);
    type3.Put(3, 2);
    EXPECT_EQ(Decode(type3.Done()).result, INFLATE_BAD_BLOCK);
}

TEST_F(InflateTest, FixedBlockInvalidCodes)
{
    struct {
        int literal;
        int distance;
    } cases[] = {{286, 0}, {287, 0}, {257, 30}, {257, 31}};
    for (auto c : cases) {
        BitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        PutFixedLiteral(w, 'x');
        PutFixedLiteral(w, c.literal);
        w.PutCode(c.distance, 5);
        PutFixedLiteral(w, 256);
        EXPECT_EQ(Decode(w.Done()).result, INFLATE_BAD_DATA) << c.literal << "/" << c.distance;
    }
}

TEST_F(InflateTest, DistanceOneLength258AcrossTheWindowWrap)
{
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    PutFixedLiteral(w, 'x');
    for (int i = 0; i < 200; ++i) {
        PutFixedLiteral(w, 285); // length 258
        w.PutCode(0, 5); // distance 1
    }
    PutFixedLiteral(w, 256);
    Decoded d = Decode(w.Done());
    EXPECT_EQ(d.result, INFLATE_OK);
    EXPECT_EQ(d.out, Bytes(1 + 200 * 258, 'x'));
}

TEST_F(InflateTest, DynamicBlockCodes)
{
    DynamicBlock single = SmallDynamicBlock();
    Decoded d = Decode(DynamicStream(single));
    EXPECT_EQ(d.result, INFLATE_OK);
    EXPECT_EQ(d.out, Bytes(4, 'a'));

    DynamicBlock incomplete = SmallDynamicBlock();
    incomplete.distanceLengths = {1, 2};
    EXPECT_EQ(Decode(DynamicStream(incomplete)).result, INFLATE_BAD_DATA);

    DynamicBlock oversubscribed = SmallDynamicBlock();
    oversubscribed.codeLengthLengths.assign(19, 0);
    oversubscribed.codeLengthLengths[0] = oversubscribed.codeLengthLengths[1] = 1;
    oversubscribed.codeLengthLengths[2] = 1;
    EXPECT_EQ(Decode(DynamicStream(oversubscribed)).result, INFLATE_BAD_BLOCK);

    for (int hlit : {30, 31})
        EXPECT_EQ(Decode(DynamicStream(SmallDynamicBlock(), hlit)).result, INFLATE_BAD_DATA) << hlit;
    for (int hdist : {30, 31})
        EXPECT_EQ(Decode(DynamicStream(SmallDynamicBlock(), -1, hdist)).result, INFLATE_BAD_DATA) << hdist;

    // Symbol 16 first repeats length 0: three zeros, then the rest as plain lengths.
    DynamicBlock repeatFirst = SmallDynamicBlock();
    repeatFirst.lengthSymbols.push_back({16, 0, 2});
    for (size_t i = 3; i < repeatFirst.literalLengths.size(); ++i)
        repeatFirst.lengthSymbols.push_back({repeatFirst.literalLengths[i], 0, 0});
    repeatFirst.lengthSymbols.push_back({1, 0, 0});
    d = Decode(DynamicStream(repeatFirst));
    EXPECT_EQ(d.result, INFLATE_OK);
    EXPECT_EQ(d.out, Bytes(4, 'a'));

    // A repeat past the end of the lengths.
    DynamicBlock overrun = SmallDynamicBlock();
    overrun.lengthSymbols.assign(1, {18, 127, 7});
    overrun.lengthSymbols.push_back({18, 127, 7});
    overrun.lengthSymbols.push_back({18, 127, 7});
    EXPECT_EQ(Decode(DynamicStream(overrun)).result, INFLATE_BAD_DATA);

    // No distance codes at all: fine while only literals come.
    DynamicBlock literalsOnly = SmallDynamicBlock();
    literalsOnly.distanceLengths = {0};
    literalsOnly.literalLengths[257] = 0;
    literalsOnly.literalLengths[256] = 1;
    literalsOnly.data = {{'a', 0, 0, 0, 0, 0}, {'a', 0, 0, 0, 0, 0}, {256, 0, 0, 0, 0, 0}};
    d = Decode(DynamicStream(literalsOnly));
    EXPECT_EQ(d.result, INFLATE_OK);
    EXPECT_EQ(d.out, Bytes(2, 'a'));
}

TEST_F(InflateTest, DamagedStreamsEnd)
{
    Bytes stream = ZlibRaw(MixedData(100000, 3), 6, Z_DEFAULT_STRATEGY);
    for (size_t cut : {stream.size() / 2, stream.size() - 3, size_t(1)}) {
        Decoded d = Decode(Bytes(stream.begin(), stream.begin() + (long)cut));
        EXPECT_NE(d.result, INFLATE_OK) << cut; // and it returned at all
    }
}

TEST_F(InflateTest, OutputNeverPassesTheDestination)
{
    Bytes data(50000, 'q');
    Bytes stream = ZlibRaw(data, 9, Z_DEFAULT_STRATEGY);
    Bytes out(1000 + 16, 0xEE);
    MemoryInflate m = InflateToMemory(stream.data(), (unsigned)stream.size(), out.data(), 1000);
    EXPECT_FALSE(m.fits);
    EXPECT_EQ(m.produced, 1000u);
    EXPECT_EQ(out[1000], 0xEE);
}

TEST_F(InflateTest, RoundTripsAgainstZlib)
{
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    const size_t sizes[] = {0, 1, 32767, 32768, 32769, 65535, 65536, 65537, 150000};
    for (size_t size : sizes) {
        Bytes data = MixedData(size, (unsigned)size);
        for (int level = 0; level <= 9; ++level)
            for (int strategy : strategies) {
                Bytes stream = ZlibRaw(data, level, strategy);
                size_t length = stream.size();
                stream.insert(stream.end(), 8, 0xA5); // whatever follows the stream
                Decoded d = Decode(stream);
                ASSERT_EQ(d.result, INFLATE_OK) << size << " " << level << " " << strategy;
                ASSERT_EQ(d.out, data) << size << " " << level << " " << strategy;
                ASSERT_LE(d.consumed, length + 1) << size << " " << level << " " << strategy;
            }
    }
}
