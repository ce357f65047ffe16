// The configuration block itself. The builder finds it by its marker and patches it
// in the file; everything else reads it through ConfigU32 and ConfigU16.
#include "extract/config_block.h"

// The stub only reads it, so it sits with the read-only data: one section fewer. The
// host tools load each file's block into it.
#ifdef TARVIK_STUB
#define CONFIG_SECTION __attribute__((section(".rdata")))
#else
#define CONFIG_SECTION
#endif

CONFIG_SECTION volatile unsigned char sfxConfigBlock[SFX_CONFIG_SIZE] = {SFX_MARKER_BYTES};

unsigned char sigLocal[ZIP_SIGNATURE_SIZE];
unsigned char sigCentral[ZIP_SIGNATURE_SIZE];
unsigned char sigEnd[ZIP_SIGNATURE_SIZE];
unsigned char sigSpanMark[ZIP_SIGNATURE_SIZE];
unsigned char sigDescriptor[ZIP_SIGNATURE_SIZE];

namespace {

// Each signature without its leading "P", as a NUL-terminated text. Read through a
// volatile pointer so that the compiler cannot fold the four bytes into one constant.
const char kSignatureTails[] = "K\x03\x04\0K\x01\x02\0K\x05\x06\0K00\0K\x07\x08";

void AssembleSignature(unsigned char* signature, int index)
{
    const volatile char* tail = kSignatureTails + index * 4;
    signature[0] = 'P';
    for (int i = 0; i < 3; ++i)
        signature[i + 1] = (unsigned char)tail[i];
}

} // namespace

uint32_t ConfigU32(int offset)
{
    return (uint32_t)sfxConfigBlock[offset] | ((uint32_t)sfxConfigBlock[offset + 1] << 8)
        | ((uint32_t)sfxConfigBlock[offset + 2] << 16) | ((uint32_t)sfxConfigBlock[offset + 3] << 24);
}

uint16_t ConfigU16(int offset) { return (uint16_t)(sfxConfigBlock[offset] | (sfxConfigBlock[offset + 1] << 8)); }

void AssembleSignatures()
{
    AssembleSignature(sigLocal, 0);
    AssembleSignature(sigCentral, 1);
    AssembleSignature(sigEnd, 2);
    AssembleSignature(sigSpanMark, 3);
    AssembleSignature(sigDescriptor, 4);
}

bool SignatureIs(const unsigned char* bytes, const unsigned char* signature)
{
    for (int i = 0; i < ZIP_SIGNATURE_SIZE; ++i)
        if (bytes[i] != signature[i])
            return false;
    return true;
}
