#include "ui/password.h"

#include "base/sfx_format.h"
#include "base/text.h"
#include "extract/session.h"
#include "platform/win32/win32_state.h"
#include "resources/packed.h"
#include "ui/controls.h"
#include "ui/dialog_common.h"

// A secret must not linger in freed memory: wiped before its block goes back.
void ForgetPassword()
{
    if (!session.password)
        return;
    WipeBytes(session.password, (unsigned)TextLength(session.password));
    LocalFree(session.password);
    session.password = nullptr;
}

namespace {

void AcceptPassword(HWND dialog)
{
    char text[SFX_PASSWORD_MAX + 1];
    int length = GetDlgItemTextA(dialog, IDC_PASSWORD, text, sizeof text);
    if (length == 0)
        return;
    ForgetPassword();
    session.password = (char*)LocalAlloc(LPTR, (SIZE_T)TextLength(text) + 1);
    if (session.password) {
        TextCopy(session.password, text, TextLength(text) + 1);
        EndDialog(dialog, 1);
    }
    WipeBytes(text, sizeof text);
}

} // namespace

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        if (dialogFont)
            SendMessageA(dialog, WM_SETFONT, (WPARAM)dialogFont, TRUE);
        CentreOnScreen(dialog);
        return TRUE;
    case WM_SETFONT:
        if (dialogFont && GetDlgItem(dialog, IDC_PASSWORD))
            SendDlgItemMessageA(dialog, IDC_PASSWORD, WM_SETFONT, (WPARAM)dialogFont, TRUE);
        return FALSE;
    case WM_COMMAND:
        if (wParam == IDOK)
            AcceptPassword(dialog);
        else if (wParam == IDCANCEL)
            EndDialog(dialog, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

bool PasswordPrompt(HWND owner)
{
    if (!session.encrypted)
        return true;
    alignas(4) unsigned char dialogTemplate[PASSWORD_TEMPLATE_SIZE] = {};
    UnpackPasswordTemplate(dialogTemplate);
    return RunTemplateDialog(dialogTemplate, owner, PasswordDialogProc) != 0;
}
