#include "extract/progress.h"

#include "extract/paths.h"
#include "extract/session.h"
#include "platform/platform.h"

void ProgressStep()
{
    session.bytesDone += OUTPUT_BLOCK_SIZE;
    if (session.bytesDone >= session.bytesShown + PROGRESS_REFRESH_STEP) {
        session.bytesShown = session.bytesDone;
        SysUpdateMeter(session.meterVisible != 0, ProgressPercent());
    }
}

bool PollAbort() { return SysPollAbort(); }
