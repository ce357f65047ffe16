// The main dialog: destination folder, overwrite choice, Unzip, and the rest.
#pragma once

#include <windows.h>

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the main dialog from the template in the message table.
void RunMainDialog();
// A quiet run (/Q): the same extraction into the same folder, with no window at all.
void RunQuietly();
