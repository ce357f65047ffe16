#include "extract/abort.h"

#include "extract/app_state.h"
#include "extract/run_log.h"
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
    ShowBox(text, kProgramTitle, BOX_ICONERROR | textType);
    TakeAbortPoint(ABORT_FAIL);
}

int FirstAnswer(unsigned type)
{
    switch (type & 0xF) {
    case BOX_YESNO:
    case BOX_YESNOCANCEL:
        return ANSWER_YES;
    case BOX_ABORTRETRYIGNORE:
        return ANSWER_ABORT;
    default:
        return ANSWER_OK;
    }
}

} // namespace

int ShowBox(const char* text, const char* caption, unsigned type)
{
    if (type & BOX_ICONERROR)
        LogFailure(text, type);
    else
        LogLine("message", text, (type & BOX_TEXT_UTF8) ? TEXT_UTF8 : TEXT_ANSI);
    return app.quiet ? FirstAnswer(type) : SysMessageBox(text, caption, type);
}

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

bool AskOkCancel(const char* text) { return ShowBox(text, kProgramTitle, BOX_OKCANCEL) == ANSWER_OK && !app.quiet; }
