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

INT_PTR RunTemplateDialog(const void* templateBytes, unsigned size, HWND owner, DLGPROC procedure)
{
    // Windows reads a template on a DWORD boundary; the packed texts hold it anywhere.
    void* block = LocalAlloc(LPTR, size);
    if (!block)
        return 0;
    const unsigned char* from = (const unsigned char*)templateBytes;
    unsigned char* to = (unsigned char*)block;
    for (unsigned i = 0; i < size; ++i)
        to[i] = from[i];
    INT_PTR result = DialogBoxIndirectParamA(appInstance, (LPCDLGTEMPLATEA)block, owner, procedure, 0);
    LocalFree(block);
    return result;
}

void WipeBytes(void* bytes, unsigned count)
{
    volatile unsigned char* b = (volatile unsigned char*)bytes;
    while (count--)
        *b++ = 0;
}
