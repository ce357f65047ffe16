#include "ui/dialog_common.h"

#include <stddef.h>

#include "platform/win32/win32_state.h"

void CentreOnScreen(HWND dialog)
{
    RECT r;
    GetWindowRect(dialog, &r);
    int x = (GetSystemMetrics(SM_CXSCREEN) + r.left - r.right) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) + r.top - r.bottom) / 2;
    SetWindowPos(dialog, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

// A Unicode dialog on the NT family, so that its title and edit controls keep every
// character (an ANSI window holds its texts in the ANSI code page); the 95 family has
// only the ANSI form.
INT_PTR RunTemplateDialog(const void* dialogTemplate, HWND owner, DLGPROC procedure)
{
    if (IsNtFamily())
        return DialogBoxIndirectParamW(appInstance, (LPCDLGTEMPLATEW)dialogTemplate, owner, procedure, 0);
    return DialogBoxIndirectParamA(appInstance, (LPCDLGTEMPLATEA)dialogTemplate, owner, procedure, 0);
}

HFONT MessageFont()
{
    static HFONT font;
    static bool tried;
    if (tried)
        return font;
    tried = true;
    // The size without the field that Windows Vista added, which older systems refuse.
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
        return nullptr;
    metrics.lfMessageFont.lfCharSet = DEFAULT_CHARSET; // ANSI names in the system's code page
    font = CreateFontIndirectA(&metrics.lfMessageFont);
    return font;
}

void WipeBytes(void* bytes, unsigned count)
{
    volatile unsigned char* b = (volatile unsigned char*)bytes;
    while (count--)
        *b++ = 0;
}
