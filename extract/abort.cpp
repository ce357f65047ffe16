#include "extract/abort.h"

#include "extract/app_state.h"
#include "platform/platform.h"

AbortPoint* abortPoint;
int abortCode;

const char kProgramTitle[] = "Tarvik Self-Extractor";
const char kHeaderCorruptText[]
    = "Tarvik Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

namespace {

[[noreturn]] void Fail(const char* text, unsigned textType, int exitCode)
{
    app.exitCode = exitCode;
    SysMessageBox(text, kProgramTitle, BOX_ICONERROR | textType);
    TakeAbortPoint(ABORT_FAIL);
}

} // namespace

void TakeAbortPoint(int code)
{
    if (code == ABORT_CANCEL)
        app.exitCode = EXIT_CANCELLED;
    abortCode = code;
    ABORT_LONGJMP(abortPoint->jump);
}

void ShowFatal(const char* text, unsigned textType) { Fail(text, textType, EXIT_DAMAGED); }

void ShowWriteFailure(const char* text, unsigned textType) { Fail(text, textType, EXIT_WRITE_FAILED); }

void AbortRun()
{
    app.exitCode = EXIT_CANCELLED;
    TakeAbortPoint(ABORT_FAIL);
}

void FatalHeaderCorrupt() { ShowFatal(kHeaderCorruptText); }

bool AskOkCancel(const char* text) { return SysMessageBox(text, kProgramTitle, BOX_OKCANCEL) == ANSWER_OK; }
