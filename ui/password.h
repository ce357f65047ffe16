// The password dialog, shown before a run when the archive holds encrypted entries.
#pragma once

#include <windows.h>

// True when the run may start: no password is needed, or one was given.
bool PasswordPrompt(HWND owner);
// Wipes and frees the accepted password (teardown calls it).
void ForgetPassword();
INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
