#include "extract/abort.h"

#include "platform/platform.h"

AbortPoint* abortPoint;
int abortCode;

const char kProgramTitle[] = "Tarvik Self-Extractor";
const char kHeaderCorruptText[]
    = "Tarvik Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

void TakeAbortPoint(int code)
{
    abortCode = code;
    ABORT_LONGJMP(abortPoint->jump);
}

void ShowFatal(const char* text, unsigned textType)
{
    SysMessageBox(text, kProgramTitle, BOX_ICONERROR | textType);
    TakeAbortPoint(ABORT_FAIL);
}

void AbortRun() { TakeAbortPoint(ABORT_FAIL); }

void FatalHeaderCorrupt() { ShowFatal(kHeaderCorruptText); }

bool AskOkCancel(const char* text) { return SysMessageBox(text, kProgramTitle, BOX_OKCANCEL) == ANSWER_OK; }
