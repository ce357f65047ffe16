#include "ui/meter.h"

#include "base/text.h"
#include "extract/paths.h"
#include "platform/win32/win32_state.h"
#include "ui/controls.h"
#include "ui/dialog_common.h"

namespace {

enum { RANGE_WORD = 0, POSITION_WORD = 2, EXTRA_BYTES = 4 };

// A UTF-8 name is drawn through the wide function, which every family has.
void DrawName(HDC dc, int x, int y, const RECT& box, const char* text, int length)
{
    if (session.nameUtf8) {
        const WCHAR* wide = SysWideText(text, TEXT_UTF8);
        ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &box, wide, (UINT)lstrlenW(wide), nullptr);
        return;
    }
    ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &box, text, (UINT)length, nullptr);
}

void SwapColours(HDC dc) { SetBkColor(dc, SetTextColor(dc, GetBkColor(dc))); }

void PaintMeter(HWND window)
{
    int range = (int)SendMessageA(window, MTR_GETRANGE, 0, 0);
    int position = (int)SendMessageA(window, MTR_GETPOS, 0, 0);
    if (range == 0) {
        range = 1;
        position = 0;
    }
    char text[UNZIPPING_TEXT_SIZE];
    FormatUnzippingText(text);
    int length = TextLength(text);

    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // The message font: names in every script (a bitmap font drew them as bars).
    HFONT font = MessageFont();
    HFONT previous = font ? (HFONT)SelectObject(dc, font) : nullptr;
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SwapColours(dc);

    RECT client;
    GetClientRect(window, &client);
    RECT done = {0, 0, client.right * position / range, client.bottom};
    SIZE extent;
    bool measured = GetTextExtentPoint32A(dc, "X", 1, &extent) != 0;
    // Without a measurement the text is set as if it filled the control's height.
    int height = measured ? extent.cy : client.bottom;
    int x = client.right / 2;
    int y = (client.bottom - height) >> 2;
    DrawName(dc, x, y, done, text, length);

    RECT rest = {done.right, 0, client.right, client.bottom};
    SwapColours(dc);
    DrawName(dc, x, y, rest, text, length);
    if (previous)
        SelectObject(dc, previous);
    EndPaint(window, &paint);
}

void StoreAndRepaint(HWND window, int index, WPARAM value)
{
    SetWindowWord(window, index, (WORD)value);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

} // namespace

LRESULT CALLBACK MeterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MTR_SETRANGE:
        StoreAndRepaint(window, RANGE_WORD, wParam);
        return 0;
    case MTR_GETRANGE:
        return (WORD)GetWindowWord(window, RANGE_WORD);
    case MTR_SETPOS:
        StoreAndRepaint(window, POSITION_WORD, wParam);
        return 0;
    case MTR_GETPOS:
        return (WORD)GetWindowWord(window, POSITION_WORD);
    case WM_CREATE:
        SendMessageA(window, MTR_SETRANGE, 100, 0);
        SendMessageA(window, MTR_SETPOS, 50, 0);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_PAINT:
        PaintMeter(window);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void RegisterMeterClass(HINSTANCE instance)
{
    WNDCLASSA meterClass = {};
    meterClass.style = CS_HREDRAW | CS_VREDRAW;
    meterClass.lpfnWndProc = MeterProc;
    meterClass.cbWndExtra = EXTRA_BYTES;
    meterClass.hInstance = instance;
    meterClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    meterClass.lpszClassName = "Meter";
    RegisterClassA(&meterClass);
}
