#include "startup/startup.h"

#include "extract/abort.h"
#include "extract/app_state.h"
#include "platform/platform.h"
#include "resources/messages.h"
#include "startup/cmdline.h"
#include "startup/config.h"

int newShell;

namespace {

// The Windows 95 family and Win32s set the top bit; the low byte is the major version.
bool VersionSupported(uint32_t version)
{
    bool major4 = (version & 0xFF) >= 4;
    newShell = major4 ? 1 : 0;
    return !(version & 0x80000000u) || major4;
}

bool PassGateChecks(const char* tail, uint32_t version)
{
    app.exitCode = EXIT_DAMAGED; // until every check has passed
    if (!CheckEntryPoint()) {
        SysMessageBox(MsgText(MSG_DAMAGED), kProgramTitle, BOX_ICONERROR);
        return false;
    }
    if (HasInfoOption(tail)) {
        SysMessageBox(app.infoText, kProgramTitle, BOX_OK);
        app.exitCode = EXIT_EXTRACTED; // nothing was asked but the text
        return false;
    }
    if (!VersionSupported(version)) {
        SysMessageBox(MsgText(MSG_NEEDS_WIN32), kProgramTitle, BOX_OK);
        return false;
    }
    if (ConfigU16(CFG_COMPLETE_MARK) == 0) {
        SysMessageBox(MsgText(MSG_INCOMPLETE), kProgramTitle, BOX_ICONERROR);
        return false;
    }
    app.exitCode = EXIT_EXTRACTED;
    return true;
}

void SetExtractionDefaults()
{
    session.overwriteAll = ConfigHas(SFX_OVERWRITE) ? 1 : 0;
    session.encrypted = ConfigHas(SFX_ENCRYPTED) ? 1 : 0;
}

bool ShowPreExtractMessage()
{
    if (!app.preExtractMessage)
        return true;
    const char* caption = ConfigHas(SFX_CAPTION) && app.captionText[0] ? app.captionText : kProgramTitle;
    unsigned type = BOX_TASKMODAL;
    if (ConfigHas(SFX_MSG_QUERY))
        type |= ConfigHas(SFX_MSG_OKCANCEL) ? BOX_OKCANCEL : BOX_YESNO;
    int answer = SysMessageBox(app.preExtractMessage, caption, type);
    if (answer == ANSWER_NO || answer == ANSWER_CANCEL) {
        app.exitCode = EXIT_CANCELLED;
        return false;
    }
    SysFree(app.preExtractMessage);
    app.preExtractMessage = nullptr;
    return true;
}

void ApplyCommandLine(char* tail)
{
    if (ConfigHas(SFX_AUTO))
        session.autoMode = 1;
    ParseCommandLine(tail);
}

} // namespace

bool StartUp(char* tail, uint32_t version)
{
    LoadStubConfig();
    if (!PassGateChecks(tail, version))
        return false;
    SetExtractionDefaults();
    if (!ShowPreExtractMessage())
        return false;
    ApplyCommandLine(tail);
    return true;
}

void FreeRunBuffers()
{
    SysFree(session.inBuf);
    session.inBuf = nullptr;
    if (session.inFile) {
        SysCloseFile(session.inFile);
        session.inFile = 0;
    }
    if (session.outFile) {
        SysCloseFile(session.outFile);
        session.outFile = 0;
    }
}
