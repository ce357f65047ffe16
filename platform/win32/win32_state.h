// Window-system state of the stub, set by start-up and the main dialog.
#pragma once

#include <windows.h>

extern HWND mainWindow;      // owner of every message box; null before the dialog exists
extern HINSTANCE appInstance;
extern HCURSOR waitCursor;
extern HCURSOR arrowCursor;
