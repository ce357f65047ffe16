// The decoder against the reference decoder and zlib: valid streams of every zlib level
// and strategy over several kinds of data, then the same streams cut short and damaged.
// Result, bytes consumed and every window handed on must agree (see inflate_compare.h).
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "tests/reference/inflate_compare.h"
#include "tests/reference/zlib_deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Kinds of data that give different block types, code shapes and match distances.
std::vector<Bytes> Samples()
{
    std::mt19937 random(7);
    std::vector<Bytes> samples;
    Bytes text;
    const char* words[] = {"window", "deflate", "block", "entry", "the", "of", "archive", "a", "self", "extractor"};
    while (text.size() < 100000) {
        const char* w = words[random() % 10];
        text.insert(text.end(), w, w + strlen(w));
        text.push_back(random() % 9 ? ' ' : '\n');
    }
    samples.push_back(text);
    Bytes noise(70000);
    for (auto& b : noise)
        b = (uint8_t)random();
    samples.push_back(noise);
    Bytes sparse(90000);
    for (auto& b : sparse)
        b = random() % 50 ? 0 : (uint8_t)(random() % 4);
    samples.push_back(sparse);
    Bytes skewed(60000); // a few symbols with very different frequencies: long codes
    for (auto& b : skewed) {
        unsigned r = random();
        b = (uint8_t)(__builtin_ctz(r | 0x8000) * 7);
    }
    samples.push_back(skewed);
    samples.push_back(Bytes(40000, 'x'));
    samples.push_back(Bytes());
    samples.push_back(Bytes {'a'});
    return samples;
}

struct Strategy {
    int value;
    const char* name;
};
const Strategy kStrategies[] = {{Z_DEFAULT_STRATEGY, "default"}, {Z_FILTERED, "filtered"}, {Z_HUFFMAN_ONLY, "huffman"},
    {Z_RLE, "rle"}, {Z_FIXED, "fixed"}};

std::vector<std::pair<std::string, Bytes>> ValidStreams()
{
    std::vector<std::pair<std::string, Bytes>> streams;
    std::vector<Bytes> samples = Samples();
    for (size_t s = 0; s < samples.size(); ++s)
        for (int level = 0; level <= 9; ++level)
            for (const Strategy& strategy : kStrategies)
                streams.emplace_back(
                    "sample " + std::to_string(s) + " level " + std::to_string(level) + " " + strategy.name,
                    ZlibRawDeflate(samples[s].data(), samples[s].size(), level, strategy.value, level == 1 ? 1 : 8));
    return streams;
}

TEST(InflateDifferential, ValidStreamsOfEveryLevelAndStrategy)
{
    for (const auto& [name, stream] : ValidStreams()) {
        EXPECT_EQ(CompareWithReferences(stream), "") << name;
        EXPECT_EQ(CompareWithReferences(stream, 1), "") << name << ", fed one byte at a time";
        EXPECT_EQ(CompareWithReferences(stream, 2048), "") << name << ", fed in pieces of 2048";
    }
}

TEST(InflateDifferential, StreamsCutShort)
{
    std::mt19937 random(11);
    for (const auto& [name, stream] : ValidStreams()) {
        if (stream.size() < 2)
            continue;
        // Every cut near the start and the end, and some in between.
        std::vector<size_t> cuts;
        for (size_t i = 0; i < 12 && i < stream.size(); ++i) {
            cuts.push_back(i);
            cuts.push_back(stream.size() - 1 - i);
        }
        for (int i = 0; i < 4; ++i)
            cuts.push_back(random() % stream.size());
        for (size_t cut : cuts) {
            Bytes shorter(stream.begin(), stream.begin() + (long)cut);
            ASSERT_EQ(CompareWithReferences(shorter, 3000), "") << name << " cut to " << cut;
        }
    }
}

TEST(InflateDifferential, DamagedStreams)
{
    std::mt19937 random(13);
    for (const auto& [name, stream] : ValidStreams()) {
        if (stream.empty())
            continue;
        for (int trial = 0; trial < 12; ++trial) {
            Bytes damaged = stream;
            int flips = 1 + (int)(random() % 3);
            // Damage near the start hits block headers and code lengths; anywhere else, codes.
            size_t span = trial % 2 ? damaged.size() : std::min<size_t>(damaged.size(), 64);
            for (int f = 0; f < flips; ++f)
                damaged[random() % span] ^= (uint8_t)(1u << (random() % 8));
            ASSERT_EQ(CompareWithReferences(damaged, trial % 3 ? 0 : 777), "") << name << " damaged, trial " << trial;
        }
    }
}

TEST(InflateDifferential, RandomBytes)
{
    std::mt19937 random(17);
    for (int trial = 0; trial < 2000; ++trial) {
        Bytes bytes(random() % 200);
        for (auto& b : bytes)
            b = (uint8_t)random();
        if (!bytes.empty()) // mostly dynamic and fixed block headers
            bytes[0] = (uint8_t)((bytes[0] & ~6) | (trial % 2 ? 4 : 2));
        ASSERT_EQ(CompareWithReferences(bytes), "") << "trial " << trial;
    }
}

} // namespace
