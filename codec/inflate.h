// A small DEFLATE (RFC 1951) decoder. It pulls bytes from NextByte and hands full
// windows to FlushWindow; it knows nothing else of its surroundings.
#pragma once

#include <stdint.h>

enum InflateResult {
    INFLATE_OK = 0,
    INFLATE_BAD_DATA = 1, // bad stored length, invalid code, bad code lengths, incomplete code
    INFLATE_BAD_BLOCK = 2, // block type 3 or an over-subscribed code
    INFLATE_NO_MEMORY = 3, // never returned: the table builder ends the run itself
};

// One Huffman table entry. Tables are chained: entry 0 of each allocation is a header
// whose `next` points at entry 1 of the next table of the same code.
//   op 0..13   length or distance base in `value`, op extra bits follow
//   op 15      end of block
//   op 16      literal `value`
//   op 17..31  link: `next` is a sub-table indexed by op - 16 further bits
//   op 99      no code has this bit pattern
struct CodeEntry {
    uint8_t op;
    uint8_t bits; // bits this level consumes
    uint16_t value;
    CodeEntry* next;
};

enum { OP_END_OF_BLOCK = 15, OP_LITERAL = 16, OP_INVALID = 99 };

int Inflate();

// Builds the lookup tables of one canonical code; see inflate.cpp.
int BuildHuffmanTable(const uint16_t* lengths, unsigned count, unsigned simpleCount, const uint16_t* bases,
    const uint16_t* extraBits, CodeEntry** table, int* lookupBits);
void FreeHuffmanTable(CodeEntry* table);
