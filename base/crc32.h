// CRC-32 of the ZIP format (reflected, polynomial 0xEDB88320). One table serves the
// self-check, the entry checks and the decryption keys.
#pragma once

#include <stdint.h>

extern uint32_t crcTable[256];

// Fifteen more tables for folding sixteen bytes at a time (slicing by 16), derived from
// crcTable by FillCrcTable. They cost no file space: zero-initialised data.
extern uint32_t crcSlices[15][256];

// Fills the tables and picks the carry-less multiplication path where the processor has it.
void FillCrcTable();
// The CRC of what crc covers followed by bytes: 0 covers nothing, so CrcUpdate(0, b, n)
// is the CRC of b, and a buffer may be folded in in pieces.
uint32_t CrcUpdate(uint32_t crc, const unsigned char* bytes, unsigned count);
