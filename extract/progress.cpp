#include "extract/progress.h"

#include "extract/config_block.h"
#include "extract/paths.h"
#include "extract/session.h"
#include "platform/platform.h"

// The meter moves every PROGRESS_REFRESH_STEP bytes, and once more when the total is
// reached, so that it shows 100 with the last byte.
void CountProgress(uint32_t bytes)
{
    session.bytesDone += bytes;
    uint32_t total = ConfigU32(CFG_TOTAL_SIZE);
    bool last = session.bytesDone >= total && session.bytesShown < total;
    // A difference: bytesShown + the step would wrap in the last 64 KiB below 4 GiB.
    if (session.bytesDone - session.bytesShown >= PROGRESS_REFRESH_STEP || last) {
        session.bytesShown = session.bytesDone;
        SysUpdateMeter(session.meterVisible != 0, ProgressPercent());
    }
}

void ProgressStep() { CountProgress(OUTPUT_BLOCK_SIZE); }

bool PollAbort() { return SysPollAbort(); }
