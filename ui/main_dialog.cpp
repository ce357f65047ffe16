// The main dialog, one small handler per message and command.
#include "ui/main_dialog.h"

#include "base/text.h"
#include "base/utf8.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/paths.h"
#include "extract/run_log.h"
#include "extract/session.h"
#include "extract/walk.h"
#include "platform/win32/win32_state.h"
#include "resources/messages.h"
#include "resources/packed.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "ui/archiver.h"
#include "ui/controls.h"
#include "ui/default_folder.h"
#include "ui/dialog_common.h"
#include "ui/password.h"
#include "ui/run_feedback.h"

namespace {

enum { TEXT_SIZE = 300, PROMPT_NAME_LIMIT = 24, METER_DELAY_MS = 500, LARGE_ARCHIVE = 0x80000 };

UINT_PTR meterTimer;

HWND Control(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void SetStatus(HWND dialog, const char* text) { SetDlgItemTextA(dialog, IDC_STATUS, text); }

void SetPromptAndTitle(HWND dialog)
{
    const char* name = NamePart(app.exePath);
    char text[TEXT_SIZE];
    FormatText(
        text, sizeof text, MsgText(MSG_PROMPT), TextLength(name) > PROMPT_NAME_LIMIT ? MsgText(MSG_THIS_FILE) : name);
    SysShowText(Control(dialog, IDC_PROMPT), text, app.exePathEncoding);
    FormatText(text, sizeof text, "%s - %s", kProgramTitle, name);
    int encoding = app.exePathEncoding;
    if (ConfigHas(SFX_TITLE)) {
        bool caption = app.captionText[0] != 0;
        TextCopy(text, caption ? app.captionText : MsgText(MSG_SETUP), sizeof text);
        encoding = caption ? app.textEncoding : TEXT_ANSI;
    }
    SysShowText(dialog, text, encoding);
}

// The destination: the command line's folder, else the header's preset, else the
// default folder; "." is the stub's own folder. False when the preset is refused, its
// message shown.
bool CompleteUnzipFolder()
{
    if (!session.unzipFolder[0] && app.folderPreset[0] && !TakeFolderPreset()) {
        unsigned type = SysFolderEncoding() == TEXT_UTF8 ? (unsigned)BOX_TEXT_UTF8 : 0u;
        ShowBox(app.msgBuffer, kProgramTitle, BOX_ICONERROR | type);
        return false;
    }
    if (!session.unzipFolder[0])
        DefaultFolder(session.unzipFolder);
    else if (lstrcmpiA(session.unzipFolder, ".") == 0)
        SysCurrentFolder(session.unzipFolder, UNZIP_FOLDER_SIZE);
    return true;
}

// One of the window's icons from the file's own icon group, at the size the system wants.
void SetWindowIcon(HWND dialog, WPARAM which, int width, int height)
{
    HANDLE icon = LoadImageA(appInstance, MAKEINTRESOURCEA(STUB_ICON_GROUP), IMAGE_ICON, GetSystemMetrics(width),
        GetSystemMetrics(height), 0);
    if (icon)
        SendMessageA(dialog, WM_SETICON, which, (LPARAM)icon);
}

BOOL OnInitDialog(HWND dialog)
{
    if (dialogFont)
        SendMessageA(dialog, WM_SETFONT, (WPARAM)dialogFont, TRUE);
    CentreOnScreen(dialog);
    if (!shBrowseForFolder || !shGetMalloc || !shGetPathFromIdList || !newShell)
        DestroyWindow(Control(dialog, IDC_BROWSE));
    SendDlgItemMessageA(dialog, IDC_OVERWRITE, BM_SETCHECK, (WPARAM)session.overwriteAll, 0);
    if (Control(dialog, IDC_METER))
        ShowWindow(Control(dialog, IDC_METER), SW_HIDE);
    session.extracting = 0;
    SetPromptAndTitle(dialog);
    SetWindowIcon(dialog, ICON_BIG, SM_CXICON, SM_CYICON); // Alt+Tab
    SetWindowIcon(dialog, ICON_SMALL, SM_CXSMICON, SM_CYSMICON); // title bar and taskbar
    SendDlgItemMessageA(dialog, IDC_FOLDER, EM_LIMITTEXT, FOLDER_BUFFER_SIZE - 1, 0);
    mainWindow = dialog;
    bool folderReady = CompleteUnzipFolder();
    SysShowText(Control(dialog, IDC_FOLDER), session.unzipFolder, SysFolderEncoding());
    ShowWindow(Control(dialog, IDC_RUNCMD), SW_HIDE);
    if (HFONT font = MessageFont())
        SendDlgItemMessageA(dialog, IDC_STATUS, WM_SETFONT, (WPARAM)font, FALSE);
    SetStatus(dialog, "");
    if (session.autoMode && !folderReady) {
        app.exitCode = EXIT_WRITE_FAILED;
        EndDialog(dialog, 1);
    } else if (session.autoMode) {
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
    SetForegroundWindow(dialog);
    SetActiveWindow(dialog);
    return TRUE;
}

void MakeCloseTheDefault(HWND dialog)
{
    SendMessageA(dialog, DM_SETDEFID, IDCANCEL, 0);
    SendDlgItemMessageA(dialog, IDOK, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendDlgItemMessageA(dialog, IDCANCEL, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

bool FolderAccepted(HWND dialog)
{
    SysReadText(Control(dialog, IDC_FOLDER), session.unzipFolder, UNZIP_FOLDER_SIZE);
    const char* refusal = nullptr;
    if (!session.unzipFolder[0])
        refusal = MsgText(MSG_NO_FOLDER);
    else if (FolderNameUnsupported(session.unzipFolder))
        refusal = MsgText(MSG_UNSUPPORTED_FOLDER);
    if (refusal)
        ShowBox(refusal, kProgramTitle, BOX_ICONERROR);
    return !refusal;
}

void ShowMeterNow(HWND dialog, HWND meter)
{
    ShowWindow(Control(dialog, IDC_STATUS), SW_HIDE);
    ShowWindow(meter, SW_SHOW);
    session.meterVisible = 1;
}

// The meter shows at once for large archives and spanned sets, else after a delay
// and only when the run is still in its first third.
void PrepareMeter(HWND dialog)
{
    session.meterVisible = 0;
    HWND meter = Control(dialog, IDC_METER);
    if (!meter)
        return;
    SendMessageA(meter, MTR_SETPOS, 0, 0);
    SendMessageA(meter, MTR_SETRANGE, 100, 0);
    meterTimer = 0;
    if ((int32_t)ConfigU32(CFG_END_RECORD_OFFSET) < LARGE_ARCHIVE && !ConfigHas(SFX_SPANNED))
        meterTimer = SetTimer(dialog, IDT_METER, METER_DELAY_MS, nullptr);
    if (!meterTimer)
        ShowMeterNow(dialog, meter);
}

void StopMeterTimer(HWND dialog)
{
    if (meterTimer)
        KillTimer(dialog, IDT_METER);
    meterTimer = 0;
}

void FinishMeter(HWND dialog)
{
    SendDlgItemMessageA(dialog, IDC_METER, MTR_SETPOS, 100, 0);
    InvalidateRect(mainWindow, nullptr, FALSE);
    UpdateWindow(mainWindow);
    if (Control(dialog, IDC_METER) && session.meterVisible)
        ShowWindow(Control(dialog, IDC_METER), SW_HIDE);
    InvalidateRect(mainWindow, nullptr, FALSE);
    UpdateWindow(mainWindow);
    SetStatus(dialog, "");
}

void ReportResult(HWND dialog, int result)
{
    if (result != ABORT_NONE) {
        SetStatus(dialog, MsgText(MSG_ABORTED));
        EndDialog(dialog, 1);
        return;
    }
    if (ConfigHas(SFX_RUN_PROGRAM)) {
        app.extractedAll = 1; // the program runs next, in place of the count
        EndDialog(dialog, 1);
        return;
    }
    char text[TEXT_SIZE];
    FormatText(text, sizeof text, MsgText(MSG_UNZIPPED_COUNT), session.fileCount);
    SetStatus(dialog, text);
    if (session.autoMode)
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    else
        ShowBox(text, kProgramTitle, BOX_OK);
}

BOOL OnUnzip(HWND dialog)
{
    MakeCloseTheDefault(dialog);
    EnableWindow(Control(dialog, IDOK), FALSE);
    app.exitCode = EXIT_CANCELLED; // until a run finishes: a refused folder or password left unfixed
    session.overwriteAll = SendDlgItemMessageA(dialog, IDC_OVERWRITE, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (FolderAccepted(dialog)) {
        SetStatus(dialog, "");
        bool passwordGiven = session.passwordGiven; // a password of the command line serves once, unasked
        session.passwordGiven = 0;
        if (!passwordGiven && !PasswordPrompt(dialog)) {
            EnableWindow(Control(dialog, IDOK), TRUE);
            return TRUE;
        }
        PrepareMeter(dialog);
        session.bytesDone = session.bytesShown = 0;
        session.fileCount = 0;
        int result = ExtractAll();
        StopMeterTimer(dialog);
        FinishMeter(dialog);
        ReportResult(dialog, result);
    }
    EnableWindow(Control(dialog, IDOK), TRUE);
    return FALSE;
}

void ShowHelp()
{
    char text[700];
    FormatText(text, sizeof text, MsgText(MSG_HELP), NamePart(app.exePath));
    SysMessageBox(text, kProgramTitle, app.exePathEncoding == TEXT_UTF8 ? BOX_OK | BOX_TEXT_UTF8 : BOX_OK);
}

// The folder browser in the form that keeps every character: wide on the NT family.
LPITEMIDLIST BrowseForFolder(HWND dialog, WCHAR* display, WCHAR* title)
{
    if (IsNtFamily() && shBrowseForFolderW && shGetPathFromIdListW) {
        lstrcpynW(title, SysWideText(MsgText(MSG_BROWSE_TITLE), TEXT_ANSI), MAX_PATH);
        BROWSEINFOW info = {};
        info.hwndOwner = dialog;
        info.pszDisplayName = display;
        info.lpszTitle = title;
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
        return shBrowseForFolderW(&info);
    }
    BROWSEINFOA info = {};
    info.hwndOwner = dialog;
    info.pszDisplayName = (char*)display;
    info.lpszTitle = MsgText(MSG_BROWSE_TITLE);
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    return shBrowseForFolder(&info);
}

bool FolderOfItem(LPITEMIDLIST itemList, WCHAR* path)
{
    if (!IsNtFamily() || !shBrowseForFolderW || !shGetPathFromIdListW)
        return shGetPathFromIdList(itemList, session.unzipFolder);
    return shGetPathFromIdListW(itemList, path)
        && WideToUtf8((const uint16_t*)path, session.unzipFolder, UNZIP_FOLDER_SIZE);
}

void OnBrowse(HWND dialog)
{
    IMalloc* allocator;
    if (shGetMalloc(&allocator) != NOERROR)
        return;
    WCHAR display[MAX_PATH], title[MAX_PATH];
    LPITEMIDLIST itemList = BrowseForFolder(dialog, display, title);
    if (itemList) {
        if (FolderOfItem(itemList, title))
            SysShowText(Control(dialog, IDC_FOLDER), session.unzipFolder, SysFolderEncoding());
        allocator->Free(itemList);
    }
    allocator->Release();
}

BOOL OnCommand(HWND dialog, WPARAM command)
{
    switch (command) {
    case IDOK:
        return OnUnzip(dialog);
    case IDCANCEL:
        // During a run it comes from Alt+F4, the system menu's Close or the close box
        // (through WM_CLOSE): the run must not go on behind a closed dialog.
        if (session.extracting)
            AskAbortFromDialog();
        else
            EndDialog(dialog, 1);
        return TRUE;
    case IDC_HELP:
        ShowHelp();
        break;
    case IDC_ABOUT:
        MessageBoxA(dialog, MsgText(MSG_ABOUT), kProgramTitle, MB_OK);
        break;
    case IDC_RUN_ARCHIVER:
        if (RunArchiver())
            EndDialog(dialog, 1);
        break;
    case IDC_BROWSE:
        OnBrowse(dialog);
        break;
    }
    return FALSE;
}

BOOL OnTimer(HWND dialog, WPARAM timer)
{
    if (timer != IDT_METER || GetLastActivePopup(dialog) != dialog)
        return FALSE;
    StopMeterTimer(dialog);
    HWND meter = Control(dialog, IDC_METER);
    if (meter && session.extracting && session.bytesDone < ConfigU32(CFG_TOTAL_SIZE) / 3) {
        ShowMeterNow(dialog, meter);
        InvalidateRect(meter, nullptr, FALSE);
    }
    return FALSE;
}

BOOL OnSetFont(HWND dialog)
{
    if (!dialogFont)
        return FALSE;
    if (Control(dialog, IDC_PROMPT))
        SendDlgItemMessageA(dialog, IDC_PROMPT, WM_SETFONT, (WPARAM)dialogFont, TRUE);
    return FALSE;
}

} // namespace

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_TIMER:
        return OnTimer(dialog, wParam);
    case WM_SETFONT:
        return OnSetFont(dialog);
    default:
        return FALSE;
    }
}

void RunMainDialog() { RunTemplateDialog(MsgText(MESSAGE_COUNT), nullptr, MainDialogProc); }

void RunQuietly()
{
    if (!CompleteUnzipFolder()) {
        app.exitCode = EXIT_WRITE_FAILED;
        return;
    }
    if (!session.unzipFolder[0] || FolderNameUnsupported(session.unzipFolder))
        ShowWriteFailure(MsgText(session.unzipFolder[0] ? MSG_UNSUPPORTED_FOLDER : MSG_NO_FOLDER));
    if (session.encrypted && !session.password) {
        app.exitCode = EXIT_CANCELLED;
        LogLine("cancelled", "the archive is encrypted and no password was given (/P)", TEXT_ANSI);
        return;
    }
    app.extractedAll = ExtractAll() == ABORT_NONE;
}
