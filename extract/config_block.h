// The configuration block as it lies in the loaded image, and the run-time ZIP
// signatures: what the engine reads of the file's configuration.
#pragma once

#include <stdint.h>

#include "base/sfx_format.h"
#include "base/zip_format.h"

// The block the builder patches. It lives in initialised data; volatile so that the
// compiler reads it where it lies instead of folding the values it was built with.
extern volatile unsigned char sfxConfigBlock[SFX_CONFIG_SIZE];

uint32_t ConfigU32(int offset);
uint16_t ConfigU16(int offset);
inline uint32_t ConfigFlags() { return ConfigU32(CFG_FLAGS); }
inline bool ConfigHas(uint32_t flag) { return (ConfigFlags() & flag) != 0; }

// The five ZIP signatures (base/zip_format.h), assembled at start-up so that the
// image holds none whole.
extern unsigned char sigLocal[ZIP_SIGNATURE_SIZE];
extern unsigned char sigCentral[ZIP_SIGNATURE_SIZE];
extern unsigned char sigEnd[ZIP_SIGNATURE_SIZE];
extern unsigned char sigSpanMark[ZIP_SIGNATURE_SIZE];
extern unsigned char sigDescriptor[ZIP_SIGNATURE_SIZE];

void AssembleSignatures();
bool SignatureIs(const unsigned char* bytes, const unsigned char* signature);
