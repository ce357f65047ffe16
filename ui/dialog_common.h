// Small helpers the two dialogs share.
#pragma once

#include <windows.h>

void CentreOnScreen(HWND dialog);
// Runs a modal dialog from a template on a DWORD boundary. Returns the dialog's result,
// -1 when the dialog cannot be created.
INT_PTR RunTemplateDialog(const void* dialogTemplate, HWND owner, DLGPROC procedure);
// Overwrites a secret before its memory is given back.
void WipeBytes(void* bytes, unsigned count);
