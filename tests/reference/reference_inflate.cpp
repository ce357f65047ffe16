// The reference decoder for differential tests: the product's earlier DEFLATE decoder,
// kept as it was (one input byte at a time, multi-level tables rebuilt for every block,
// a 32 KiB circular window), with its byte source and window flush replaced by an input
// vector and a record of the flushes. The product's decoder must match it in result,
// bytes consumed and every window handed on.
#include "tests/reference/reference_inflate.h"

#include <stdlib.h>

namespace {

enum { WINDOW_SIZE = 32768 };
enum { OP_END_OF_BLOCK = 15, OP_LITERAL = 16, OP_INVALID = 99 };
enum { INFLATE_OK = 0, INFLATE_BAD_DATA = 1, INFLATE_BAD_BLOCK = 2 };

struct CodeEntry {
    uint8_t op;
    uint8_t bits;
    uint16_t value;
    CodeEntry* next;
};

unsigned char window[WINDOW_SIZE]; // kept from stream to stream, as the product's is
const std::vector<uint8_t>* input;
size_t inputAt;
std::vector<std::vector<uint8_t>>* flushes;

int NextByte(uint16_t* out)
{
    if (inputAt == input->size())
        return 0;
    *out = (*input)[inputAt++];
    return 8;
}

void FlushWindow(unsigned count)
{
    if (count)
        flushes->emplace_back(window, window + count);
}

unsigned TakeInput(unsigned char* destination, unsigned max)
{
    unsigned count = 0;
    while (count < max && inputAt < input->size())
        destination[count++] = (*input)[inputAt++];
    return count;
}

int BuildHuffmanTable(const uint16_t* lengths, unsigned count, unsigned simpleCount, const uint16_t* bases,
    const uint16_t* extraBits, CodeEntry** table, int* lookupBits);
void FreeHuffmanTable(CodeEntry* table);

// RFC 1951, 3.2.5: lengths 257..285 (two invalid codes 286, 287 follow) and distances.
const uint16_t kLengthBase[31] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99,
    115, 131, 163, 195, 227, 258, 0, 0};
const uint16_t kLengthExtra[31]
    = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, OP_INVALID, OP_INVALID};
const uint16_t kDistanceBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025,
    1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint16_t kDistanceExtra[30]
    = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// RFC 1951, 3.2.7: the order in which code length code lengths are stored.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum { MAX_BITS = 15, MAX_LITERALS = 288, MAX_DISTANCES = 32, LITERAL_SIMPLE = 257 };
enum { DYNAMIC_LITERAL_BITS = 9, DYNAMIC_DISTANCE_BITS = 6, FIXED_LITERAL_BITS = 7, FIXED_DISTANCE_BITS = 5 };
enum { CODE_LENGTH_BITS = 7 };

struct InflateState {
    uint32_t bitBuffer;
    unsigned bitCount;
    unsigned windowPos;
    uint16_t inputByte;
    unsigned fillerBytes; // bytes asked for past the end of the input
};
InflateState state;

// A well-formed stream reads at most one byte past its end (first-level lookahead);
// a second one means the stream is damaged and would otherwise never end.
#define NEED_BITS(n)                                                                                                   \
    while (bitCount < (unsigned)(n)) {                                                                                 \
        if (!NextByte(&state.inputByte) && ++state.fillerBytes > 1)                                                    \
            return INFLATE_BAD_DATA;                                                                                   \
        bitBuffer |= (uint32_t)state.inputByte << bitCount;                                                            \
        bitCount += 8;                                                                                                 \
    }
#define DROP_BITS(n)                                                                                                   \
    do {                                                                                                               \
        bitBuffer >>= (n);                                                                                             \
        bitCount -= (n);                                                                                               \
    } while (0)
#define LOAD_STATE()                                                                                                   \
    uint32_t bitBuffer = state.bitBuffer;                                                                              \
    unsigned bitCount = state.bitCount;                                                                                \
    unsigned windowPos = state.windowPos
#define STORE_STATE()                                                                                                  \
    do {                                                                                                               \
        state.bitBuffer = bitBuffer;                                                                                   \
        state.bitCount = bitCount;                                                                                     \
        state.windowPos = windowPos;                                                                                   \
    } while (0)

inline uint32_t Mask(unsigned bits) { return (1u << bits) - 1; }

CodeEntry* AllocateTable(unsigned entries) { return (CodeEntry*)calloc(entries + 1, sizeof(CodeEntry)); }

// Follows a code through its levels; null for a bit pattern that no code has.
// The macros need the caller's bit state, so this is a macro too.
#define DECODE(table, lookup, entry)                                                                                   \
    NEED_BITS(lookup);                                                                                                 \
    entry = (table) + (bitBuffer & Mask(lookup));                                                                      \
    while (entry->op > OP_LITERAL) {                                                                                   \
        if (entry->op == OP_INVALID)                                                                                   \
            return INFLATE_BAD_DATA;                                                                                   \
        DROP_BITS(entry->bits);                                                                                        \
        unsigned linkBits = entry->op - OP_LITERAL;                                                                    \
        NEED_BITS(linkBits);                                                                                           \
        entry = entry->next + (bitBuffer & Mask(linkBits));                                                            \
    }                                                                                                                  \
    DROP_BITS(entry->bits)

int DecodeCompressedData(const CodeEntry* literals, const CodeEntry* distances, int literalBits, int distanceBits)
{
    if (!literals)
        return INFLATE_BAD_DATA;
    LOAD_STATE();
    for (;;) {
        const CodeEntry* entry;
        DECODE(literals, literalBits, entry);
        if (entry->op == OP_LITERAL) {
            window[windowPos++] = (unsigned char)entry->value;
            if (windowPos == WINDOW_SIZE) {
                FlushWindow(WINDOW_SIZE);
                windowPos = 0;
            }
            continue;
        }
        if (entry->op == OP_END_OF_BLOCK) {
            STORE_STATE();
            return INFLATE_OK;
        }
        NEED_BITS(entry->op);
        unsigned length = entry->value + (bitBuffer & Mask(entry->op));
        DROP_BITS(entry->op);

        if (!distances)
            return INFLATE_BAD_DATA;
        DECODE(distances, distanceBits, entry);
        NEED_BITS(entry->op);
        unsigned source = (windowPos - entry->value - (bitBuffer & Mask(entry->op))) & (WINDOW_SIZE - 1);
        DROP_BITS(entry->op);

        while (length) {
            unsigned piece = WINDOW_SIZE - (source > windowPos ? source : windowPos);
            if (piece > length)
                piece = length;
            length -= piece;
            do
                window[windowPos++] = window[source++];
            while (--piece);
            if (windowPos == WINDOW_SIZE) {
                FlushWindow(WINDOW_SIZE);
                windowPos = 0;
            }
            source &= WINDOW_SIZE - 1;
        }
    }
}

int CopyStoredBlock()
{
    LOAD_STATE();
    DROP_BITS(bitCount & 7);
    NEED_BITS(16);
    unsigned length = bitBuffer & 0xFFFF;
    DROP_BITS(16);
    NEED_BITS(16);
    if (length != (~bitBuffer & 0xFFFF))
        return INFLATE_BAD_DATA;
    DROP_BITS(16);
    // Bytes already fetched into the bit buffer first, then straight from the input.
    for (; length && bitCount >= 8; --length) {
        window[windowPos++] = (unsigned char)bitBuffer;
        if (windowPos == WINDOW_SIZE) {
            FlushWindow(WINDOW_SIZE);
            windowPos = 0;
        }
        DROP_BITS(8);
    }
    while (length) {
        unsigned room = WINDOW_SIZE - windowPos;
        unsigned count = TakeInput(window + windowPos, length < room ? length : room);
        if (!count)
            return INFLATE_BAD_DATA; // the input ended inside the block
        windowPos += count;
        length -= count;
        if (windowPos == WINDOW_SIZE) {
            FlushWindow(WINDOW_SIZE);
            windowPos = 0;
        }
    }
    STORE_STATE();
    return INFLATE_OK;
}

int DecodeWithTables(
    const uint16_t* lengths, unsigned literalCount, unsigned distanceCount, int literalBits, int distanceBits)
{
    CodeEntry* literals;
    CodeEntry* distances;
    int result
        = BuildHuffmanTable(lengths, literalCount, LITERAL_SIMPLE, kLengthBase, kLengthExtra, &literals, &literalBits);
    if (result != INFLATE_OK) {
        FreeHuffmanTable(literals);
        return result;
    }
    result = BuildHuffmanTable(
        lengths + literalCount, distanceCount, 0, kDistanceBase, kDistanceExtra, &distances, &distanceBits);
    // A fixed block's distance code is incomplete by design (30 of 32 codes).
    bool fixed = literalCount == MAX_LITERALS;
    if (result > (fixed ? 1 : 0)) {
        FreeHuffmanTable(distances);
        FreeHuffmanTable(literals);
        return result;
    }
    result = DecodeCompressedData(literals, distances, literalBits, distanceBits) ? INFLATE_BAD_DATA : INFLATE_OK;
    FreeHuffmanTable(distances);
    FreeHuffmanTable(literals);
    return result;
}

int DecodeFixedBlock()
{
    uint16_t lengths[MAX_LITERALS + 30];
    unsigned i = 0;
    for (; i < 144; ++i)
        lengths[i] = 8;
    for (; i < 256; ++i)
        lengths[i] = 9;
    for (; i < 280; ++i)
        lengths[i] = 7;
    for (; i < MAX_LITERALS; ++i)
        lengths[i] = 8;
    for (; i < MAX_LITERALS + 30; ++i)
        lengths[i] = 5;
    return DecodeWithTables(lengths, MAX_LITERALS, 30, FIXED_LITERAL_BITS, FIXED_DISTANCE_BITS);
}

// Reads the literal/length and distance code lengths of a dynamic block with the code
// length code in `table`.
int ReadCodeLengths(const CodeEntry* table, int lookup, uint16_t* lengths, unsigned total)
{
    LOAD_STATE();
    unsigned previous = 0;
    for (unsigned i = 0; i < total;) {
        NEED_BITS(lookup);
        const CodeEntry* entry = table + (bitBuffer & Mask(lookup));
        DROP_BITS(entry->bits);
        unsigned symbol = entry->value;
        if (symbol < 16) {
            lengths[i++] = (uint16_t)(previous = symbol);
            continue;
        }
        unsigned repeat, value = 0;
        if (symbol == 16) {
            NEED_BITS(2);
            repeat = 3 + (bitBuffer & 3);
            DROP_BITS(2);
            value = previous;
        } else if (symbol == 17) {
            NEED_BITS(3);
            repeat = 3 + (bitBuffer & 7);
            DROP_BITS(3);
        } else {
            NEED_BITS(7);
            repeat = 11 + (bitBuffer & 0x7F);
            DROP_BITS(7);
        }
        if (i + repeat > total)
            return INFLATE_BAD_DATA;
        while (repeat--)
            lengths[i++] = (uint16_t)value;
        previous = value;
    }
    STORE_STATE();
    return INFLATE_OK;
}

int DecodeDynamicBlock()
{
    unsigned literalCount, distanceCount, lengthCodes;
    {
        LOAD_STATE();
        NEED_BITS(14);
        literalCount = 257 + (bitBuffer & 0x1F);
        DROP_BITS(5);
        distanceCount = 1 + (bitBuffer & 0x1F);
        DROP_BITS(5);
        lengthCodes = 4 + (bitBuffer & 0xF);
        DROP_BITS(4);
        if (literalCount > 286 || distanceCount > 30)
            return INFLATE_BAD_DATA;

        uint16_t codeLengths[19] = {};
        for (unsigned i = 0; i < lengthCodes; ++i) {
            NEED_BITS(3);
            codeLengths[kCodeLengthOrder[i]] = (uint16_t)(bitBuffer & 7);
            DROP_BITS(3);
        }
        STORE_STATE();

        CodeEntry* table;
        int lookup = CODE_LENGTH_BITS;
        int result = BuildHuffmanTable(codeLengths, 19, 19, nullptr, nullptr, &table, &lookup);
        if (result != INFLATE_OK) {
            FreeHuffmanTable(table);
            return result;
        }
        if (!table)
            return INFLATE_BAD_DATA;
        uint16_t lengths[MAX_LITERALS + MAX_DISTANCES];
        result = ReadCodeLengths(table, lookup, lengths, literalCount + distanceCount);
        FreeHuffmanTable(table);
        if (result != INFLATE_OK)
            return result;
        return DecodeWithTables(lengths, literalCount, distanceCount, DYNAMIC_LITERAL_BITS, DYNAMIC_DISTANCE_BITS);
    }
}

int InflateBlock(int* lastBlock)
{
    unsigned type;
    {
        LOAD_STATE();
        NEED_BITS(3);
        *lastBlock = (int)(bitBuffer & 1);
        type = (bitBuffer >> 1) & 3;
        DROP_BITS(3);
        STORE_STATE();
    }
    switch (type) {
    case 0:
        return CopyStoredBlock();
    case 1:
        return DecodeFixedBlock();
    case 2:
        return DecodeDynamicBlock();
    default:
        return INFLATE_BAD_BLOCK;
    }
}

int Inflate()
{
    state.bitBuffer = 0;
    state.bitCount = 0;
    state.windowPos = 0;
    state.fillerBytes = 0;
    int lastBlock = 0;
    while (!lastBlock) {
        int result = InflateBlock(&lastBlock);
        if (result != INFLATE_OK)
            return result;
    }
    FlushWindow(state.windowPos);
    return INFLATE_OK;
}

void FreeHuffmanTable(CodeEntry* table)
{
    while (table) {
        CodeEntry* header = table - 1;
        table = header->next;
        free(header);
    }
}

// Builds the tables of a canonical code from its code lengths. Symbols below
// simpleCount are literals (below 256) or the end of block (256); the others take
// their base and extra-bit count from the lists. The running code is kept bit-reversed,
// since the decoder reads codes from the low end of its bit buffer.
// Results: 0 complete, 1 incomplete, 2 over-subscribed (3, out of memory, ends the
// run through the abort point instead).
int BuildHuffmanTable(const uint16_t* lengths, unsigned count, unsigned simpleCount, const uint16_t* bases,
    const uint16_t* extraBits, CodeEntry** table, int* lookupBits)
{
    unsigned perLength[MAX_BITS + 2] = {};
    for (unsigned i = 0; i < count; ++i)
        ++perLength[lengths[i]];
    *table = nullptr;
    if (perLength[0] == count) {
        *lookupBits = 0;
        return INFLATE_OK;
    }

    int shortest = 1, longest = MAX_BITS;
    while (!perLength[shortest])
        ++shortest;
    while (!perLength[longest])
        --longest;
    int L = *lookupBits;
    if (L < shortest)
        L = shortest;
    if (L > longest)
        L = longest;
    *lookupBits = L;

    // Spare codes of the longest length (an incomplete code) become invalid entries.
    int spare = 1 << shortest;
    for (int j = shortest; j < longest; ++j, spare <<= 1)
        if ((spare -= (int)perLength[j]) < 0)
            return INFLATE_BAD_BLOCK;
    if ((spare -= (int)perLength[longest]) < 0)
        return INFLATE_BAD_BLOCK;
    perLength[longest] += (unsigned)spare;

    // Symbols sorted by code length, then by symbol number.
    unsigned offsets[MAX_BITS + 2];
    offsets[1] = 0;
    for (int j = 1; j < longest; ++j)
        offsets[j + 1] = offsets[j] + perLength[j];
    uint16_t sorted[MAX_LITERALS + MAX_DISTANCES];
    for (unsigned i = 0; i < count; ++i)
        if (lengths[i])
            sorted[offsets[lengths[i]]++] = (uint16_t)i;
    unsigned used = offsets[longest]; // symbols that have a code

    CodeEntry* levels[MAX_BITS + 1];
    CodeEntry** chainTail = table;
    CodeEntry* current = nullptr;
    unsigned code = 0, entries = 0, next = 0;
    int level = -1, resolved = -L;
    offsets[0] = 0;
    CodeEntry entry = {};
    for (int k = shortest; k <= longest; ++k) {
        for (unsigned remaining = perLength[k]; remaining--;) {
            while (k > resolved + L) { // open a table one level deeper
                ++level;
                resolved += L;
                int limit = longest - resolved < L ? longest - resolved : L;
                int width = k - resolved;
                unsigned fill = 1u << width;
                if (fill > remaining + 1) { // too few codes of length k to fill it: widen
                    fill -= remaining + 1;
                    for (int j = k; width < limit;) {
                        if (++width >= limit)
                            break;
                        fill <<= 1;
                        if (fill <= perLength[++j])
                            break;
                        fill -= perLength[j];
                    }
                }
                entries = 1u << width;
                CodeEntry* block = AllocateTable(entries);
                if (!block)
                    abort();
                *chainTail = block + 1;
                chainTail = &block->next;
                current = levels[level] = block + 1;
                if (level > 0) {
                    offsets[level] = code;
                    CodeEntry link = {(uint8_t)(OP_LITERAL + width), (uint8_t)L, 0, current};
                    levels[level - 1][code >> (resolved - L)] = link;
                }
            }

            entry.bits = (uint8_t)(k - resolved);
            if (next >= used) {
                entry.op = OP_INVALID;
            } else {
                unsigned symbol = sorted[next++];
                if (symbol < simpleCount) {
                    entry.op = symbol < 256 ? OP_LITERAL : OP_END_OF_BLOCK;
                    entry.value = (uint16_t)symbol;
                } else {
                    entry.op = (uint8_t)extraBits[symbol - simpleCount];
                    entry.value = bases[symbol - simpleCount];
                }
            }
            entry.next = nullptr;
            for (unsigned at = code >> resolved; at < entries; at += 1u << (k - resolved))
                current[at] = entry;

            unsigned bit = 1u << (k - 1);
            for (; code & bit; bit >>= 1)
                code ^= bit;
            code ^= bit;
            while ((code & ((1u << resolved) - 1)) != offsets[level]) {
                --level;
                resolved -= L;
            }
        }
    }
    return spare != 0 && longest != 1 ? INFLATE_BAD_DATA : INFLATE_OK;
}

} // namespace

int ReferenceInflate(const std::vector<uint8_t>& bytes, size_t* consumed, std::vector<std::vector<uint8_t>>* windows)
{
    input = &bytes;
    inputAt = 0;
    flushes = windows;
    int result = Inflate();
    *consumed = inputAt;
    return result;
}
