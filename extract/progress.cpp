#include "extract/progress.h"

#include "extract/paths.h"
#include "extract/session.h"
#include "platform/platform.h"

void ProgressStep()
{
    session.bytesDone += OUTPUT_BLOCK_SIZE;
    // A difference: bytesShown + the step would wrap in the last 64 KiB below 4 GiB.
    if (session.bytesDone - session.bytesShown >= PROGRESS_REFRESH_STEP) {
        session.bytesShown = session.bytesDone;
        SysUpdateMeter(session.meterVisible != 0, ProgressPercent());
    }
}

bool PollAbort() { return SysPollAbort(); }
