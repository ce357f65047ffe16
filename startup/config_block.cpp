// The configuration block itself. The builder finds it by its marker and patches it
// in the file; everything else reads it through ConfigU32 and ConfigU16.
#include "startup/config.h"

// The stub only reads it, so it sits with the read-only data: one section fewer.
#ifdef _WIN32
#define CONFIG_SECTION __attribute__((section(".rdata")))
#else
#define CONFIG_SECTION
#endif

CONFIG_SECTION volatile unsigned char sfxConfigBlock[SFX_CONFIG_SIZE] = {SFX_MARKER_BYTES};
