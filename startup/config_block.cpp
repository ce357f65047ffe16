// The configuration block itself. The builder finds it by its marker and patches it
// in the file; everything else reads it through ConfigU32 and ConfigU16.
#include "startup/config.h"

volatile unsigned char sfxConfigBlock[SFX_CONFIG_SIZE] = {SFX_MARKER_BYTES};
