// One extraction run: the sequential walk over the archive's records.
#pragma once

// 0 when the walk reached the end, ABORT_CANCEL after Cancel at an overwrite
// question, ABORT_FAIL after a fatal message or the user's abort.
int ExtractAll();
