#include "startup/startup.h"

#include "base/text.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/run_log.h"
#include "platform/platform.h"
#include "resources/messages.h"
#include "startup/cmdline.h"
#include "startup/config.h"

int newShell;

namespace {

// Message box flags for header texts: UTF-8 text and caption in files that say so
// (kProgramTitle, the other caption, is ASCII and so UTF-8 as well).
unsigned HeaderTextType() { return app.textEncoding == TEXT_UTF8 ? (unsigned)(BOX_TEXT_UTF8 | BOX_CAPTION_UTF8) : 0u; }

// The Windows 95 family and Win32s set the top bit; the low byte is the major version.
bool VersionSupported(uint32_t version)
{
    bool major4 = (version & 0xFF) >= 4;
    newShell = major4 ? 1 : 0;
    return !(version & 0x80000000u) || major4;
}

bool PassGateChecks(uint32_t version)
{
    app.exitCode = EXIT_DAMAGED; // until every check has passed
    if (!CheckEntryPoint()) {
        ShowBox(MsgText(MSG_DAMAGED), kProgramTitle, BOX_ICONERROR);
        return false;
    }
    if (commandLine.info) {
        ShowBox(app.infoText, kProgramTitle, BOX_OK | HeaderTextType());
        app.exitCode = EXIT_EXTRACTED; // nothing was asked but the text
        return false;
    }
    if (!VersionSupported(version)) {
        ShowBox(MsgText(MSG_NEEDS_WIN32), kProgramTitle, BOX_OK);
        return false;
    }
    if (ConfigU16(CFG_COMPLETE_MARK) == 0) {
        ShowBox(MsgText(MSG_INCOMPLETE), kProgramTitle, BOX_ICONERROR);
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
    int answer = ShowBox(app.preExtractMessage, caption, type | HeaderTextType());
    if (answer == ANSWER_NO || answer == ANSWER_CANCEL) {
        app.exitCode = EXIT_CANCELLED;
        return false;
    }
    SysFree(app.preExtractMessage);
    app.preExtractMessage = nullptr;
    return true;
}

// A text of the command line as the rest of the program holds it: ANSI.
void TakeAnsiText(char* out, const char* text, int size)
{
    if (commandLine.encoding == TEXT_UTF8)
        SysUtf8ToAnsi(text, out, size);
    else
        TextCopy(out, text, size);
}

// The password of /P: the text itself, or the first line of the file after "@", both
// in the ANSI code page as the password dialog takes it. A file that cannot be read
// gives none, and the log says so.
void TakePassword(const char* given)
{
    char text[SFX_PASSWORD_MAX + 1] = {};
    if (given[0] == '@') {
        FileHandle file = SysOpenFile(given + 1, OPEN_SHARE_DENY_NONE, commandLine.encoding);
        if (file == FILE_ERROR || SysReadFile(file, text, SFX_PASSWORD_MAX) == FILE_ERROR) {
            FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_READ_ERROR), given + 1);
            LogLine("error", app.msgBuffer, commandLine.encoding);
        }
        if (file != FILE_ERROR)
            SysCloseFile(file);
        for (char* c = text; *c; ++c)
            if (*c == '\r' || *c == '\n')
                *c = 0;
    } else {
        TakeAnsiText(text, given, sizeof text);
    }
    if (text[0] && (session.password = (char*)SysAlloc(sizeof text)) != nullptr) {
        TextCopy(session.password, text, sizeof text);
        session.passwordGiven = 1;
    }
    for (char& c : text)
        c = 0;
}

// What an existing file gets in an unattended run when the command line does not say.
int UnattendedOverwriteAnswer()
{
    uint32_t bits = ConfigFlags() & (SFX_AUTO_OVERWRITE_YES | SFX_AUTO_OVERWRITE_NO);
    return bits == SFX_AUTO_OVERWRITE_YES ? OVERWRITE_YES
        : bits == SFX_AUTO_OVERWRITE_NO   ? OVERWRITE_NO
                                          : OVERWRITE_ASK;
}

// A folder after /AUTO replaces the header's preset, which the dialog otherwise takes
// (TakeFolderPreset). The folder keeps every character the command line gave it.
void ApplyCommandLine()
{
    if (ConfigHas(SFX_AUTO))
        session.autoMode = 1;
    if (commandLine.autoMode >= 0)
        session.autoMode = commandLine.autoMode;
    if (app.quiet)
        session.autoMode = 1;
    TextCopy(app.folderPreset, session.unzipFolder, sizeof app.folderPreset);
    session.unzipFolder[0] = 0;
    if (commandLine.folderGiven)
        SysToFolderEncoding(commandLine.folder, commandLine.encoding, session.unzipFolder, UNZIP_FOLDER_SIZE);
    session.overwriteAnswer = commandLine.overwrite ? commandLine.overwrite
        : session.autoMode                          ? UnattendedOverwriteAnswer()
                                                    : OVERWRITE_ASK;
    if (session.overwriteAnswer != OVERWRITE_ASK)
        session.overwriteAll = session.overwriteAnswer == OVERWRITE_YES;
    if (commandLine.password)
        TakePassword(commandLine.password);
}

} // namespace

bool StartUp(char* tail, uint32_t version, int tailEncoding)
{
    // Read first: a quiet run shows no box from its first step on, and the log records
    // every step.
    ParseCommandLine(tail, tailEncoding, ConfigHas(SFX_RUN_PROGRAM));
    app.quiet = commandLine.quiet;
    bool logOpen = !commandLine.logPath || OpenRunLog(commandLine.logPath, tailEncoding);
    LoadStubConfig();
    if (!logOpen) {
        FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_CANT_CREATE), commandLine.logPath);
        ShowWriteFailure(app.msgBuffer, tailEncoding == TEXT_UTF8 ? (unsigned)BOX_TEXT_UTF8 : 0u);
    }
    if (!PassGateChecks(version))
        return false;
    SetExtractionDefaults();
    if (!ShowPreExtractMessage())
        return false;
    ApplyCommandLine();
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
