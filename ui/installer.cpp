#include "ui/installer.h"

#include <windows.h>

#include "base/text.h"
#include "base/utf8.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/paths.h"
#include "extract/run_log.h"
#include "extract/walk.h"
#include "platform/win32/win32_state.h"
#include "resources/messages.h"
#include "startup/cmdline.h"
#include "startup/config.h"
#include "ui/controls.h"
#include "ui/dialog_common.h"
#include "ui/main_dialog.h"
#include "ui/password.h"
#include "ui/run_feedback.h"
#include "ui/temp_folder.h"

namespace {

enum { COMMAND_SIZE = 32768, WM_START_RUN = WM_APP };

// The program's command line as UTF-8 and as Windows takes it; its path, its folder.
char commandText[3 * COMMAND_SIZE];
WCHAR wideCommand[COMMAND_SIZE];
char programPath[PATH_BUFFER_SIZE];
WCHAR widePath[PATH_BUFFER_SIZE];
WCHAR wideFolder[FOLDER_BUFFER_SIZE];

void StartFromMeterWindow(HWND window)
{
    bool passwordGiven = session.passwordGiven; // a password of the command line serves unasked
    session.passwordGiven = 0;
    app.exitCode = EXIT_CANCELLED; // until the run finishes
    if (passwordGiven || PasswordPrompt(window)) {
        SendDlgItemMessageA(window, IDC_METER, MTR_SETPOS, 0, 0);
        session.meterVisible = 1;
        app.extractedAll = ExtractAll() == ABORT_NONE;
        session.meterVisible = 0;
    }
    EndDialog(window, 0);
}

INT_PTR CALLBACK MeterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        mainWindow = window;
        SetWindowTextA(window, ConfigHas(SFX_CAPTION) && app.captionText[0] ? app.captionText : kProgramTitle);
        CentreOnScreen(window);
        PostMessageA(window, WM_START_RUN, 0, 0);
        return TRUE;
    case WM_START_RUN:
        StartFromMeterWindow(window);
        return TRUE;
    case WM_COMMAND:
        // Cancel, Esc or the close box: the run must not go on behind a closed window.
        if (wParam == IDCANCEL && session.extracting)
            AskAbortFromDialog();
        return TRUE;
    default:
        return FALSE;
    }
}

// Appends text, "%D" in it standing for the extraction folder; false when cut.
bool AppendArguments(const char* text, const char* folder)
{
    bool whole = true;
    char piece[2] = {};
    for (const char* c = text; *c && whole; ++c) {
        if (c[0] == '%' && c[1] == 'D') {
            whole = TextAppend(commandText, folder, sizeof commandText);
            ++c;
            continue;
        }
        piece[0] = *c;
        whole = TextAppend(commandText, piece, sizeof commandText);
    }
    return whole;
}

// The program line split into the program's path in the folder (backslashes for
// slashes) and the command line: the path quoted, the line's arguments, then those
// given to the self-extractor. False when either does not fit.
bool BuildCommand(const char* folder)
{
    const char* line = app.runLine;
    char end = *line == '"' ? '"' : ' ';
    if (*line == '"')
        ++line;
    TextCopy(programPath, folder, sizeof programPath);
    AddSlash(programPath, sizeof programPath);
    int at = TextLength(programPath);
    for (; *line && *line != end && at < PATH_BUFFER_SIZE - 1; ++line)
        programPath[at++] = *line == '/' ? '\\' : *line;
    programPath[at] = 0;
    if (*line == '"')
        ++line;
    while (*line == ' ')
        ++line;
    commandText[0] = 0;
    bool whole = TextAppend(commandText, "\"", sizeof commandText)
        && TextAppend(commandText, programPath, sizeof commandText)
        && TextAppend(commandText, "\"", sizeof commandText);
    if (whole && *line)
        whole = TextAppend(commandText, " ", sizeof commandText) && AppendArguments(line, folder);
    if (whole && commandLine.arguments && *commandLine.arguments)
        whole = TextAppend(commandText, " ", sizeof commandText)
            && TextAppend(commandText, commandLine.arguments, sizeof commandText);
    return whole;
}

void WaitPumpingMessages(HANDLE process)
{
    while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

} // namespace

void RunInTempFolder()
{
    if (!MakeTempFolder(session.unzipFolder)) {
        FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_CANT_MAKE_FOLDER), session.unzipFolder);
        ShowWriteFailure(app.msgBuffer);
    }
    if (app.quiet) {
        RunQuietly();
        return;
    }
    RunTemplateDialog(MsgText(MESSAGE_COUNT + 1), nullptr, MeterWindowProc);
    mainWindow = nullptr;
}

void RunProgram()
{
    mainWindow = nullptr; // the dialog is gone: a box has no owner
    char folder[3 * FOLDER_BUFFER_SIZE];
    SysAnsiToUtf8(session.unzipFolder, folder, sizeof folder);
    bool built = BuildCommand(folder);
    Utf8ToWide(programPath, (uint16_t*)widePath, PATH_BUFFER_SIZE);
    Utf8ToWide(folder, (uint16_t*)wideFolder, FOLDER_BUFFER_SIZE);
    Utf8ToWide(commandText, (uint16_t*)wideCommand, COMMAND_SIZE);
    LogLine("run", commandText, TEXT_UTF8);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // By its full path: CreateProcessW searches nowhere for an application name.
    if (!built
        || !CreateProcessW(
            widePath, wideCommand, nullptr, nullptr, FALSE, 0, nullptr, wideFolder, &startup, &process)) {
        FormatText(
            app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_RUN_ERROR), built ? (int)GetLastError() : 0, programPath);
        ShowWriteFailure(app.msgBuffer, BOX_TEXT_UTF8);
    }
    CloseHandle(process.hThread);
    if (!ConfigHas(SFX_RUN_NO_WAIT)) {
        WaitPumpingMessages(process.hProcess);
        DWORD code = EXIT_WRITE_FAILED;
        GetExitCodeProcess(process.hProcess, &code);
        app.exitCode = (int)code;
        app.programRan = 1;
    }
    CloseHandle(process.hProcess);
}
