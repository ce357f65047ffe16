// Loading the configuration: the self-verification that start-up runs before anything
// else, and the header texts.
#pragma once

#include <stdint.h>

#include "base/sfx_format.h"
#include "extract/config_block.h"

// Fatal failures inside these end at the abort point in force.
void LoadStubConfig();
bool CheckEntryPoint();
void ReadHeaderTexts();

// Start of the self-check: 0, or the section table with SFX_CRC_AFTER_HEADERS.
uint32_t FirstCoveredByte(const unsigned char* prefix, uint32_t length, bool afterHeaders);
// Zeroes the PE checksum and the certificate table's directory entry in the prefix:
// signing tools rewrite them, and the builder writes both as zero.
void BlankSigningFields(unsigned char* prefix, uint32_t length);
