// DEFLATE decoding with a word-wide bit buffer and single-level lookup tables.
//
// Bits are taken from the low end of a buffer as wide as a machine word (32 bits in the
// stub, 64 natively). A fast loop decodes while plenty of input and window room remain,
// refilling a word at a time; near the edges a careful path takes one step at a time.
//
// Consumption model. Callers can see how many input bytes a stream takes, when the
// decoder gives up on input that has ended, and which bits it decodes past the end. All
// of that follows one rule, that of a reader fetching one byte at a time just when a
// step needs it: a table lookup needs the bits of the old multi-level tables' levels
// (9, 6 and 7 bits wide for the literal/length, distance and code length codes of a
// dynamic block, 7 and 5 for a fixed block, subtables only as wide as their codes
// need), everything else needs exactly its own bits. Past the end of the input that
// reader takes the last byte again as filler; the second filler byte ends a damaged
// stream. The careful path keeps that reader's bit count (`modelCount`) beside its own;
// the fast loop runs only where every lookup's need is covered by the next literal/length
// lookup (checked when the tables are built), so the count can be recovered when it
// stops. Bytes read ahead are handed back to the source when the stream ends.
#include "codec/inflate.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "word loads assume a little-endian processor");

namespace {

typedef uintptr_t BitBuffer;
enum { BUFFER_BITS = sizeof(BitBuffer) * 8, WORD_BYTES = sizeof(BitBuffer) };

// RFC 1951, 3.2.5: lengths 257..285 and distances 0..29, as base and extra bits.
const uint16_t kLengthBase[29] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29]
    = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025,
    1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30]
    = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// RFC 1951, 3.2.7: the order in which code length code lengths are stored.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum { MAX_CODE_BITS = 15, LITLEN_SYMBOLS = 288, DISTANCE_SYMBOLS = 32, PRECODE_SYMBOLS = 19 };
enum { END_OF_BLOCK = 256, FIRST_LENGTH = 257, MAX_MATCH = 258 };

// Primary table widths, and the most entries a table of each code can need: a primary
// table plus its subtables, for any complete code of up to 15 bits (incomplete codes are
// never decoded, except the fixed distance code and one-code codes, which are smaller).
// The counts are those of zlib's `enough` program ("enough 288 11 15", "enough 32 8 15",
// "enough 19 7 7"), the same as libdeflate's; the builder still refuses to pass them.
enum { LITLEN_TABLE_BITS = 11, LITLEN_ENOUGH = 2342 };
enum { DISTANCE_TABLE_BITS = 8, DISTANCE_ENOUGH = 402 };
enum { PRECODE_TABLE_BITS = 7, PRECODE_ENOUGH = 128 };

// Lookup widths of the consumption model (see the top of this file).
enum { MODEL_DYNAMIC_LITLEN = 9, MODEL_DYNAMIC_DISTANCE = 6, MODEL_FIXED_LITLEN = 7, MODEL_FIXED_DISTANCE = 5 };
enum { MODEL_PRECODE = 7 };

// A table entry, one 32-bit word:
//   bits 0-3   code length (all of the code, also in a subtable)
//   bits 4-7   bits the consumption model needs to resolve this code
//   bits 8-11  extra bits of a length or distance; a subtable's index width
//   bits 12-15 kind
//   bits 16-31 literal byte, base length or distance, code length symbol, subtable start
enum EntryKind { KIND_LITERAL = 0, KIND_LENGTH = 1, KIND_END = 2, KIND_SUBTABLE = 3, KIND_INVALID = 4 };
inline uint32_t MakeEntry(unsigned kind, unsigned value, unsigned extra)
{
    return (uint32_t)value << 16 | kind << 12 | extra << 8;
}
inline unsigned CodeLength(uint32_t e) { return e & 15; }
inline unsigned ModelNeed(uint32_t e) { return (e >> 4) & 15; }
inline unsigned ExtraBits(uint32_t e) { return (e >> 8) & 15; }
inline unsigned Kind(uint32_t e) { return (e >> 12) & 15; }
inline unsigned Value(uint32_t e) { return e >> 16; }
inline BitBuffer Mask(unsigned bits) { return ((BitBuffer)1 << bits) - 1; }

enum TableKind { TABLE_LITLEN, TABLE_DISTANCE, TABLE_PRECODE };

struct Table {
    uint32_t* entries;
    unsigned enough;
    unsigned bits; // primary index width in use
    unsigned minNeed; // smallest model need of any code
    unsigned maxOverNeed; // largest model need beyond a code's own length
};

// Window: 32 KiB of history, then three laps of 32 KiB filled one after the other (each
// handed on as it fills), then room for word-wide copies to run over. Only when the
// last lap is full does it move to the history, so matches always find their bytes in
// one piece behind the write position. Between streams the history holds the last 32 KiB
// at the positions they had in their lap.
enum { LAP = INFLATE_WINDOW_SIZE, HISTORY = LAP, WINDOW_END = HISTORY + 3 * LAP, WINDOW_SLACK = 2 * WORD_BYTES };

// All of the decoder's storage: zero-initialised, no file space, nothing to free.
struct DecoderStorage {
    uint32_t litlen[LITLEN_ENOUGH];
    uint32_t distance[DISTANCE_ENOUGH];
    uint32_t precode[PRECODE_ENOUGH];
    unsigned char window[WINDOW_END + WINDOW_SLACK];
    unsigned lastByte; // the filler: the last byte the model's bit reads took, kept from stream to stream
};
DecoderStorage storage;

inline BitBuffer LoadWord(const unsigned char* p)
{
    BitBuffer word;
    __builtin_memcpy(&word, p, sizeof word);
    return word;
}
inline void StoreWord(unsigned char* p, BitBuffer word) { __builtin_memcpy(p, &word, sizeof word); }

// Copies whole words; may write up to a word past `to + count`.
inline void CopyWords(unsigned char* to, const unsigned char* from, unsigned count)
{
    unsigned char* end = to + count;
    do {
        StoreWord(to, LoadWord(from));
        to += WORD_BYTES;
        from += WORD_BYTES;
    } while (to < end);
}

inline void CopyBytes(unsigned char* to, const unsigned char* from, unsigned count)
{
    __builtin_memcpy(to, from, count);
}

// ---------------------------------------------------------------------------------------
// Table building.

uint32_t SymbolEntry(TableKind kind, unsigned symbol)
{
    if (kind == TABLE_PRECODE)
        return MakeEntry(KIND_LITERAL, symbol, 0);
    if (kind == TABLE_DISTANCE)
        return MakeEntry(KIND_LENGTH, kDistanceBase[symbol], kDistanceExtra[symbol]);
    if (symbol < END_OF_BLOCK)
        return MakeEntry(KIND_LITERAL, symbol, 0);
    if (symbol == END_OF_BLOCK)
        return MakeEntry(KIND_END, 0, 0);
    if (symbol < FIRST_LENGTH + 29)
        return MakeEntry(KIND_LENGTH, kLengthBase[symbol - FIRST_LENGTH], kLengthExtra[symbol - FIRST_LENGTH]);
    return MakeEntry(KIND_INVALID, 0, 0); // length codes 286 and 287
}

// The model's need of the code about to be placed: the old tables' level layout, where
// a table opens one level deeper for a code longer than the levels above resolve, as
// wide as the codes still to come need (at most `lookup` bits).
struct ModelLevels {
    int level, resolved, lookup;
    unsigned offsets[MAX_CODE_BITS + 1];
    unsigned need;

    void Start(int lookupBits)
    {
        level = -1;
        lookup = lookupBits;
        resolved = -lookupBits;
        offsets[0] = 0;
        need = 0;
    }
    void Open(unsigned code, int length, unsigned remaining, const unsigned* perLength, int longest)
    {
        while (length > resolved + lookup) {
            ++level;
            resolved += lookup;
            int limit = longest - resolved < lookup ? longest - resolved : lookup;
            int width = length - resolved;
            unsigned fill = 1u << width;
            if (fill > remaining + 1) {
                fill -= remaining + 1;
                for (int j = length; width < limit;) {
                    if (++width >= limit)
                        break;
                    fill <<= 1;
                    if (fill <= perLength[++j])
                        break;
                    fill -= perLength[j];
                }
            }
            need = (unsigned)(resolved + width);
            if (level > 0)
                offsets[level] = code;
        }
    }
    void Close(unsigned code)
    {
        while ((code & ((1u << resolved) - 1)) != offsets[level]) {
            --level;
            resolved -= lookup;
        }
    }
};

// Advances a bit-reversed canonical code of `length` bits to the next one.
unsigned NextReversedCode(unsigned code, int length)
{
    unsigned bit = 1u << (length - 1);
    for (; code & bit; bit >>= 1)
        code ^= bit;
    return code ^ bit;
}

void FillEmpty(Table* table)
{
    table->bits = 1;
    table->minNeed = 0;
    table->maxOverNeed = 0;
    table->entries[0] = table->entries[1] = MakeEntry(KIND_INVALID, 0, 0);
}

// Builds a code's table from its code lengths (each at most 15). Results: 0 complete
// (or a single one-bit code), 1 incomplete, 2 over-subscribed; an incomplete code is
// built only when `keepIncomplete`, its spare codes decoding as invalid (or, in a code
// length code, as the last symbol). A code without codes decodes everything as invalid.
int BuildTable(Table* table, unsigned maxBits, const uint8_t* lengths, unsigned count, TableKind kind, int lookup,
    bool keepIncomplete)
{
    unsigned perLength[MAX_CODE_BITS + 2] = {};
    for (unsigned i = 0; i < count; ++i)
        ++perLength[lengths[i]];
    if (perLength[0] == count) {
        FillEmpty(table);
        return INFLATE_OK;
    }
    int shortest = 1, longest = MAX_CODE_BITS;
    while (!perLength[shortest])
        ++shortest;
    while (!perLength[longest])
        --longest;
    if (lookup < shortest)
        lookup = shortest;
    if (lookup > longest)
        lookup = longest;

    int spare = 1 << shortest;
    for (int j = shortest; j < longest; ++j, spare <<= 1)
        if ((spare -= (int)perLength[j]) < 0)
            return INFLATE_BAD_BLOCK;
    if ((spare -= (int)perLength[longest]) < 0)
        return INFLATE_BAD_BLOCK;
    int result = spare != 0 && longest != 1 ? INFLATE_BAD_DATA : INFLATE_OK;
    if (result != INFLATE_OK && !keepIncomplete)
        return result;
    perLength[longest] += (unsigned)spare; // spare codes of the longest length complete the code

    // Symbols sorted by code length, then by symbol number; spare codes come last.
    unsigned offsets[MAX_CODE_BITS + 2];
    offsets[1] = 0;
    for (int j = 1; j < longest; ++j)
        offsets[j + 1] = offsets[j] + perLength[j];
    uint16_t sorted[LITLEN_SYMBOLS];
    for (unsigned i = 0; i < count; ++i)
        if (lengths[i])
            sorted[offsets[lengths[i]]++] = (uint16_t)i;
    unsigned used = offsets[longest];

    unsigned bits = (unsigned)longest < maxBits ? (unsigned)longest : maxBits;
    uint32_t* entries = table->entries;
    table->bits = bits;
    table->minNeed = MAX_CODE_BITS;
    table->maxOverNeed = 0;
    unsigned remaining[MAX_CODE_BITS + 2];
    for (int j = 0; j <= MAX_CODE_BITS + 1; ++j)
        remaining[j] = perLength[j];
    unsigned nextFree = 1u << bits, prefix = ~0u, subtable = 0, subtableBits = 0;
    ModelLevels model;
    model.Start(lookup);
    unsigned code = 0, next = 0;
    uint32_t entry = 0;
    for (int k = shortest; k <= longest; ++k) {
        for (unsigned left = perLength[k]; left--;) {
            model.Open(code, k, left, perLength, longest);
            if (next < used)
                entry = SymbolEntry(kind, sorted[next++]);
            else if (kind != TABLE_PRECODE)
                entry = MakeEntry(KIND_INVALID, 0, 0);
            entry = (entry & ~0xFFu) | model.need << 4 | (unsigned)k;
            if (model.need < table->minNeed)
                table->minNeed = model.need;
            if (model.need - (unsigned)k > table->maxOverNeed)
                table->maxOverNeed = model.need - (unsigned)k;

            if ((unsigned)k <= bits) {
                for (unsigned at = code; at < (1u << bits); at += 1u << k)
                    entries[at] = entry;
            } else {
                if ((code & Mask(bits)) != prefix) { // a new subtable, as wide as its codes need
                    prefix = code & (unsigned)Mask(bits);
                    subtableBits = (unsigned)k - bits;
                    unsigned space = remaining[k];
                    while (space < (1u << subtableBits)) {
                        ++subtableBits;
                        space = (space << 1) + remaining[bits + subtableBits];
                    }
                    subtable = nextFree;
                    nextFree += 1u << subtableBits;
                    if (nextFree > table->enough)
                        return INFLATE_BAD_DATA; // cannot happen for the codes built here
                    entries[prefix] = MakeEntry(KIND_SUBTABLE, subtable, subtableBits);
                }
                for (unsigned at = code >> bits; at < (1u << subtableBits); at += 1u << (k - bits))
                    entries[subtable + at] = entry;
            }
            --remaining[k];
            code = NextReversedCode(code, k);
            model.Close(code);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Decoding.

struct Decoder {
    InflateSource* source;
    InflateSink* sink;
    const unsigned char* in; // the source's next byte
    const unsigned char* end;
    BitBuffer bits; // unconsumed bits; in the careful path, zero above `count`
    unsigned count;
    unsigned modelCount; // the bits the byte-at-a-time reader would hold (at most `count`)
    unsigned fillers; // bytes the model took past the end of the input
    unsigned char* out; // next write position in the window
    unsigned char* lapEnd; // where the lap being filled ends
    Table litlen, distance, precode;

    // The model takes bytes until it holds n bits; false when that takes a second filler.
    bool Need(unsigned n)
    {
        while (modelCount < n) {
            if (count - modelCount < 8 && !TakeByte())
                return false;
            storage.lastByte = (unsigned)(bits >> modelCount) & 0xFF;
            modelCount += 8;
        }
        return true;
    }
    bool TakeByte()
    {
        unsigned byte;
        while (in == end) {
            source->next = in;
            if (!source->refill(source)) {
                if (++fillers > 1)
                    return false;
                byte = storage.lastByte;
                bits |= (BitBuffer)byte << count;
                count += 8;
                return true;
            }
            in = source->next;
            end = source->end;
        }
        byte = *in++;
        bits |= (BitBuffer)byte << count;
        count += 8;
        return true;
    }
    void Drop(unsigned n)
    {
        bits >>= n;
        count -= n;
        modelCount -= n;
    }
    // The next n bits after the model has taken them (n at most 16).
    bool Take(unsigned n, unsigned* value)
    {
        if (!Need(n))
            return false;
        *value = (unsigned)(bits & Mask(n));
        Drop(n);
        return true;
    }

    void FlushLap()
    {
        unsigned char* window = storage.window;
        sink->flush(sink, lapEnd - LAP, LAP);
        if (lapEnd == window + WINDOW_END) {
            CopyBytes(window, lapEnd - LAP, LAP);
            lapEnd = window + HISTORY;
        }
        out = lapEnd;
        lapEnd += LAP;
    }
    void Put(unsigned char byte)
    {
        *out++ = byte;
        if (out == lapEnd)
            FlushLap();
    }

    uint32_t Resolve(const Table& table) const
    {
        uint32_t e = table.entries[bits & Mask(table.bits)];
        if (Kind(e) == KIND_SUBTABLE)
            e = table.entries[Value(e) + ((bits >> table.bits) & Mask(ExtraBits(e)))];
        return e;
    }
    // Looks up the next code, the model taking the bits its lookup needs; the code is
    // consumed. False when the input ran out.
    bool Decode(const Table& table, uint32_t* entry)
    {
        for (;;) {
            unsigned before = count;
            uint32_t e = Resolve(table);
            if (!Need(ModelNeed(e)))
                return false;
            if (count == before) {
                Drop(CodeLength(e));
                *entry = e;
                return true;
            }
        }
    }

    int InflateBlock(bool* last);
    int CopyStoredBlock();
    int DecodeFixedBlock();
    int DecodeDynamicBlock();
    int ReadCodeLengths(uint8_t* lengths, unsigned total);
    int DecodeCompressedData(bool fastAllowed);
    int DecodeSymbol();
    void FastLoop();
    void Finish();
};

#define TAKE(n, value)                                                                                                 \
    do {                                                                                                               \
        if (!Take((n), (value)))                                                                                       \
            return INFLATE_BAD_DATA;                                                                                   \
    } while (0)

int Decoder::InflateBlock(bool* last)
{
    unsigned header;
    TAKE(3, &header);
    *last = header & 1;
    switch (header >> 1) {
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

int Decoder::CopyStoredBlock()
{
    Drop(count & 7);
    unsigned length, check;
    TAKE(16, &length);
    if (!Need(16))
        return INFLATE_BAD_DATA;
    check = (unsigned)(bits & 0xFFFF);
    if (length != (~check & 0xFFFF))
        return INFLATE_BAD_DATA;
    Drop(16);
    // Bytes already in the bit buffer first, then straight from the source.
    for (; length && count; --length) {
        Put((unsigned char)bits);
        bits >>= 8;
        count -= 8;
        modelCount = modelCount >= 8 ? modelCount - 8 : 0;
    }
    while (length) {
        if (in == end) {
            source->next = in;
            if (!source->refill(source))
                return INFLATE_BAD_DATA; // the input ended inside the block
            in = source->next;
            end = source->end;
            continue;
        }
        unsigned piece = (unsigned)(end - in);
        if (piece > length)
            piece = length;
        if (piece > (unsigned)(lapEnd - out))
            piece = (unsigned)(lapEnd - out);
        CopyBytes(out, in, piece);
        in += piece;
        out += piece;
        length -= piece;
        if (out == lapEnd)
            FlushLap();
    }
    return INFLATE_OK;
}

int Decoder::DecodeFixedBlock()
{
    uint8_t lengths[LITLEN_SYMBOLS + 30];
    unsigned i = 0;
    for (; i < 144; ++i)
        lengths[i] = 8;
    for (; i < 256; ++i)
        lengths[i] = 9;
    for (; i < 280; ++i)
        lengths[i] = 7;
    for (; i < LITLEN_SYMBOLS + 30; ++i)
        lengths[i] = i < LITLEN_SYMBOLS ? 8 : 5;
    BuildTable(&litlen, LITLEN_TABLE_BITS, lengths, LITLEN_SYMBOLS, TABLE_LITLEN, MODEL_FIXED_LITLEN, false);
    // The fixed distance code is incomplete by design (30 of 32 codes).
    BuildTable(
        &distance, DISTANCE_TABLE_BITS, lengths + LITLEN_SYMBOLS, 30, TABLE_DISTANCE, MODEL_FIXED_DISTANCE, true);
    return DecodeCompressedData(true);
}

int Decoder::ReadCodeLengths(uint8_t* lengths, unsigned total)
{
    unsigned previous = 0;
    for (unsigned i = 0; i < total;) {
        uint32_t e;
        if (!Decode(precode, &e))
            return INFLATE_BAD_DATA;
        unsigned symbol = Value(e);
        if (symbol < 16) {
            lengths[i++] = (uint8_t)(previous = symbol);
            continue;
        }
        unsigned repeat, value = 0;
        if (symbol == 16) {
            TAKE(2, &repeat);
            repeat += 3;
            value = previous;
        } else if (symbol == 17) {
            TAKE(3, &repeat);
            repeat += 3;
        } else {
            TAKE(7, &repeat);
            repeat += 11;
        }
        if (i + repeat > total)
            return INFLATE_BAD_DATA;
        while (repeat--)
            lengths[i++] = (uint8_t)value;
        previous = value;
    }
    return INFLATE_OK;
}

int Decoder::DecodeDynamicBlock()
{
    unsigned header;
    TAKE(14, &header);
    unsigned literalCount = 257 + (header & 0x1F), distanceCount = 1 + ((header >> 5) & 0x1F);
    unsigned lengthCodes = 4 + (header >> 10);
    if (literalCount > 286 || distanceCount > 30)
        return INFLATE_BAD_DATA;

    uint8_t lengths[LITLEN_SYMBOLS + DISTANCE_SYMBOLS] = {};
    for (unsigned i = 0; i < lengthCodes; ++i) {
        unsigned length;
        TAKE(3, &length);
        lengths[kCodeLengthOrder[i]] = (uint8_t)length;
    }
    int result
        = BuildTable(&precode, PRECODE_TABLE_BITS, lengths, PRECODE_SYMBOLS, TABLE_PRECODE, MODEL_PRECODE, false);
    if (result != INFLATE_OK)
        return result;
    if (Kind(precode.entries[0]) == KIND_INVALID)
        return INFLATE_BAD_DATA; // no code length has a code
    result = ReadCodeLengths(lengths, literalCount + distanceCount);
    if (result != INFLATE_OK)
        return result;
    result = BuildTable(&litlen, LITLEN_TABLE_BITS, lengths, literalCount, TABLE_LITLEN, MODEL_DYNAMIC_LITLEN, false);
    if (result != INFLATE_OK)
        return result;
    result = BuildTable(&distance, DISTANCE_TABLE_BITS, lengths + literalCount, distanceCount, TABLE_DISTANCE,
        MODEL_DYNAMIC_DISTANCE, false);
    if (result != INFLATE_OK)
        return result;
    // The fast loop keeps no model count: it may run only where the next literal/length
    // lookup always needs at least as far as any lookup before it.
    bool fastAllowed = litlen.maxOverNeed <= litlen.minNeed && distance.maxOverNeed <= litlen.minNeed;
    return DecodeCompressedData(fastAllowed);
}

// One literal, match or end of block on the careful path: 0 on, 1 end of block, or a
// failure result + 2.
int Decoder::DecodeSymbol()
{
    uint32_t e;
    if (!Decode(litlen, &e))
        return INFLATE_BAD_DATA + 2;
    unsigned kind = Kind(e);
    if (kind == KIND_LITERAL) {
        Put((unsigned char)Value(e));
        return 0;
    }
    if (kind == KIND_END)
        return 1;
    if (kind != KIND_LENGTH)
        return INFLATE_BAD_DATA + 2;
    unsigned extra, length = Value(e);
    if (!Take(ExtraBits(e), &extra))
        return INFLATE_BAD_DATA + 2;
    length += extra;
    if (!Decode(distance, &e) || Kind(e) != KIND_LENGTH || !Take(ExtraBits(e), &extra))
        return INFLATE_BAD_DATA + 2;
    unsigned distanceBack = Value(e) + extra;
    while (length--)
        Put(out[-(int)distanceBack]);
    return 0;
}

int Decoder::DecodeCompressedData(bool fastAllowed)
{
    for (;;) {
        if (fastAllowed)
            FastLoop();
        int step = DecodeSymbol();
        if (step == 1)
            return INFLATE_OK;
        if (step > 1)
            return step - 2;
    }
}

// Decodes literals and matches while at least FAST_INPUT bytes of input and a match's
// room in the window remain; stops before anything else (end of block, invalid codes),
// leaving the bits as they were at the start of that symbol.
enum { FAST_INPUT = 4 * WORD_BYTES + 8, FAST_ROOM = MAX_MATCH + 2 * WORD_BYTES };

void Decoder::FastLoop()
{
    unsigned char* outFastEnd = lapEnd - FAST_ROOM;
    if (end - in < FAST_INPUT || out >= outFastEnd)
        return;
    const unsigned char* inFastEnd = end - FAST_INPUT;
    // The model's byte boundary, as bits before the end of the chunk.
    int gap = (int)(8 * (unsigned)(end - in) + count - modelCount);
    const unsigned char* p = in;
    BitBuffer b = bits;
    unsigned n = count;
    unsigned char* o = out;
    const uint32_t* lt = litlen.entries;
    const uint32_t* dt = distance.entries;
    const BitBuffer litMask = Mask(litlen.bits), distMask = Mask(distance.bits);
    const unsigned litBits = litlen.bits, distBits = distance.bits;
#define REFILL()                                                                                                       \
    do {                                                                                                               \
        b |= LoadWord(p) << n;                                                                                         \
        p += (BUFFER_BITS - 1 - n) >> 3;                                                                               \
        n |= BUFFER_BITS - 8;                                                                                          \
    } while (0)
    const unsigned char* startIn;
    BitBuffer startBits;
    unsigned startCount;
    while (p < inFastEnd && o < outFastEnd) {
        REFILL();
        startIn = p;
        startBits = b;
        startCount = n;
        uint32_t e = lt[b & litMask];
        if (Kind(e) == KIND_SUBTABLE)
            e = lt[Value(e) + ((b >> litBits) & Mask(ExtraBits(e)))];
        if (Kind(e) == KIND_LITERAL) {
            b >>= CodeLength(e);
            n -= CodeLength(e);
            *o++ = (unsigned char)Value(e);
            if (BUFFER_BITS == 64) { // room for a second literal without a refill
                e = lt[b & litMask];
                if (Kind(e) == KIND_LITERAL) {
                    b >>= CodeLength(e);
                    n -= CodeLength(e);
                    *o++ = (unsigned char)Value(e);
                }
            }
            continue;
        }
        if (Kind(e) != KIND_LENGTH)
            goto restart;
        b >>= CodeLength(e);
        n -= CodeLength(e);
        unsigned length = Value(e) + (unsigned)(b & Mask(ExtraBits(e)));
        b >>= ExtraBits(e);
        n -= ExtraBits(e);
        if (BUFFER_BITS < 64)
            REFILL();
        e = dt[b & distMask];
        if (Kind(e) == KIND_SUBTABLE)
            e = dt[Value(e) + ((b >> distBits) & Mask(ExtraBits(e)))];
        if (Kind(e) != KIND_LENGTH)
            goto restart;
        b >>= CodeLength(e);
        n -= CodeLength(e);
        if (BUFFER_BITS < 64 && n < ExtraBits(e))
            REFILL();
        unsigned back = Value(e) + (unsigned)(b & Mask(ExtraBits(e)));
        b >>= ExtraBits(e);
        n -= ExtraBits(e);

        const unsigned char* from = o - back;
        if (back >= WORD_BYTES) {
            CopyWords(o, from, length);
        } else if (back == 1) {
            BitBuffer word = (BitBuffer)from[0] * ((BitBuffer)-1 / 255);
            unsigned char* stop = o + length;
            for (unsigned char* at = o; at < stop; at += WORD_BYTES)
                StoreWord(at, word);
        } else {
            for (unsigned i = 0; i < length; ++i)
                o[i] = from[i];
        }
        o += length;
        continue;
    }
    goto done;
restart: // stopped inside a symbol: the careful path starts it again
    p = startIn;
    b = startBits;
    n = startCount;
done:
#undef REFILL
    in = p;
    out = o;
    count = n;
    bits = b & Mask(n);
    int model = (int)(8 * (unsigned)(end - in) + count) - gap;
    if (model < (int)(count & 7)) { // the model has taken bytes: note its last one
        modelCount = count & 7;
        storage.lastByte = in[-1 - (int)(count - modelCount) / 8];
    } else {
        modelCount = (unsigned)model;
    }
}

// Hands back what was read ahead of the model and keeps the window's history.
void Decoder::Finish()
{
    source->next = in - (count - modelCount) / 8;
    unsigned char* window = storage.window;
    unsigned char* lap = lapEnd - LAP;
    unsigned filled = (unsigned)(out - lap);
    if (lap != window + HISTORY)
        CopyBytes(window + filled, lap - LAP + filled, LAP - filled);
    CopyBytes(window, lap, filled);
}

Decoder decoder;

} // namespace

int Inflate(InflateSource* source, InflateSink* sink)
{
    Decoder& d = decoder;
    d.source = source;
    d.sink = sink;
    d.in = source->next;
    d.end = source->end;
    d.bits = 0;
    d.count = d.modelCount = d.fillers = 0;
    d.out = storage.window + HISTORY;
    d.lapEnd = d.out + LAP;
    d.litlen.entries = storage.litlen;
    d.litlen.enough = LITLEN_ENOUGH;
    d.distance.entries = storage.distance;
    d.distance.enough = DISTANCE_ENOUGH;
    d.precode.entries = storage.precode;
    d.precode.enough = PRECODE_ENOUGH;
    bool last = false;
    int result = INFLATE_OK;
    while (!last && result == INFLATE_OK)
        result = d.InflateBlock(&last);
    unsigned char* lap = d.lapEnd - LAP;
    if (result == INFLATE_OK && d.out != lap)
        sink->flush(sink, lap, (unsigned)(d.out - lap));
    d.Finish();
    return result;
}
