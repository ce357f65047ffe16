// What the user sees of a run while it goes on: the cursor, the status line, the
// meter, and the poll that turns a click or key press into the abort question.
#include <windows.h>

#include "extract/abort.h"
#include "platform/platform.h"
#include "platform/win32/win32_state.h"
#include "resources/messages.h"
#include "ui/controls.h"
#include "ui/run_feedback.h"

namespace {

bool abortConfirmed; // Yes to a question asked from the dialog's procedure

bool AskAbort()
{
    return MessageBoxA(mainWindow, MsgText(MSG_ASK_ABORT), kProgramTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        == IDYES;
}

bool IsAbortRequest(const MSG& message)
{
    switch (message.message) {
    case WM_NCLBUTTONDOWN:
        // A press on the title bar starts a move, which Windows runs (the run waits
        // meanwhile); the close box still ends in the question through WM_CLOSE.
        return message.wParam != HTCAPTION;
    case WM_VKEYTOITEM:
    case WM_KEYDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return true;
    case WM_CHAR:
        return (message.lParam & 0x80000000) != 0;
    default:
        return false;
    }
}

bool IsCursorMessage(UINT message)
{
    return message == WM_SETCURSOR || message == WM_NCMOUSEMOVE || message == WM_MOUSEMOVE;
}

// A run calls the poll after every read and write, and the meter after every 64 KiB; the
// costly parts (draining the queue, painting) run only when some time has passed, which
// still answers a click or key within a few milliseconds at any disk speed. Under Wine
// every paint and every look-up of a control is a round trip to its server.
enum { POLL_INTERVAL_MS = 8, NAME_REPAINT_INTERVAL_MS = 50 };
DWORD lastPoll, lastRepaint;

bool Due(DWORD* last, DWORD interval)
{
    DWORD now = GetTickCount();
    if (now - *last < interval)
        return false;
    *last = now;
    return true;
}

HWND MeterControl()
{
    static HWND meter, dialog;
    if (dialog != mainWindow) {
        dialog = mainWindow;
        meter = dialog ? GetDlgItem(dialog, IDC_METER) : nullptr;
    }
    return meter;
}

} // namespace

void AskAbortFromDialog() { abortConfirmed = AskAbort(); }

void SysSetWaitCursor(bool wait) { SetCursor(wait ? waitCursor : arrowCursor); }

void SysShowStatus(const char* text, int encoding)
{
    if (!mainWindow)
        return;
    HWND status = GetDlgItem(mainWindow, IDC_STATUS);
    SysShowText(status, text, encoding);
    InvalidateRect(status, nullptr, FALSE);
}

void SysUpdateMeter(bool setPosition, unsigned percent, bool now)
{
    HWND meter = MeterControl();
    if (!meter || !setPosition)
        return;
    // A new figure is drawn at once (the meter paints itself when moved); the name it
    // shows follows within NAME_REPAINT_INTERVAL_MS, or at once when asked to.
    WPARAM position = percent & 0xFFFF;
    if ((WPARAM)SendMessageA(meter, MTR_GETPOS, 0, 0) != position) {
        SendMessageA(meter, MTR_SETPOS, position, 0);
        lastRepaint = GetTickCount();
    } else if (now || Due(&lastRepaint, NAME_REPAINT_INTERVAL_MS)) {
        InvalidateRect(meter, nullptr, FALSE);
        if (now)
            UpdateWindow(meter);
    }
}

bool SysPollAbort()
{
    if (!Due(&lastPoll, POLL_INTERVAL_MS))
        return false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (IsCursorMessage(message.message)) {
            SetCursor(waitCursor);
            continue;
        }
        if (message.message == WM_CHAR && !(message.lParam & 0x80000000))
            continue; // dropped: typing must not reach the dialog during a run
        if (!IsAbortRequest(message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            if (abortConfirmed) {
                abortConfirmed = false;
                return true;
            }
            continue;
        }
        bool ours = message.hwnd == mainWindow || (message.hwnd && GetParent(message.hwnd) == mainWindow);
        if (ours && mainWindow)
            return AskAbort();
    }
    return false;
}
