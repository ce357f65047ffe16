// Progress counting and abort polling during a run.
#pragma once

#include <stdint.h>

enum { PROGRESS_REFRESH_STEP = 0x10000 };

void ProgressStep(); // a full output block (2048 bytes of an entry) was written
// Bytes done outside whole blocks: the end of an entry, or an entry left as it is.
void CountProgress(uint32_t bytes);
bool PollAbort(); // true when the user confirmed that the run is to stop
