#include "ui/dialog_common.h"

#include "platform/win32/win32_state.h"

void CentreOnScreen(HWND dialog)
{
    RECT r;
    GetWindowRect(dialog, &r);
    int x = (GetSystemMetrics(SM_CXSCREEN) + r.left - r.right) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) + r.top - r.bottom) / 2;
    SetWindowPos(dialog, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

INT_PTR RunTemplateDialog(const void* dialogTemplate, HWND owner, DLGPROC procedure)
{
    return DialogBoxIndirectParamA(appInstance, (LPCDLGTEMPLATEA)dialogTemplate, owner, procedure, 0);
}

void WipeBytes(void* bytes, unsigned count)
{
    volatile unsigned char* b = (volatile unsigned char*)bytes;
    while (count--)
        *b++ = 0;
}
