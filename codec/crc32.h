// CRC-32 of the ZIP format (reflected, polynomial 0xEDB88320). One table and one
// running value serve the self-check, the entry checks and the decryption keys.
// Users set crcValue to 0xFFFFFFFF, fold bytes in, and complement the result.
#pragma once

#include <stdint.h>

extern uint32_t crcTable[256];
extern uint32_t crcValue;

// Fifteen more tables for folding sixteen bytes at a time (slicing by 16), derived from
// crcTable by FillCrcTable. They cost no file space: zero-initialised data.
extern uint32_t crcSlices[15][256];

// Fills the tables and picks the carry-less multiplication path where the processor has it.
void FillCrcTable();
void CrcUpdate(const unsigned char* bytes, unsigned count);
