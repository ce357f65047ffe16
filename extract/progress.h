// Progress counting and abort polling during a run.
#pragma once

enum { PROGRESS_REFRESH_STEP = 0x10000 };

void ProgressStep(); // a full output block (2048 bytes of an entry) was written
bool PollAbort(); // true when the user confirmed that the run is to stop
