// Small helpers the two dialogs share.
#pragma once

#include <windows.h>

void CentreOnScreen(HWND dialog);
// Runs a modal dialog from a template on a DWORD boundary. Returns the dialog's result,
// -1 when the dialog cannot be created.
INT_PTR RunTemplateDialog(const void* dialogTemplate, HWND owner, DLGPROC procedure);
// The system's message font (what message boxes use, a TrueType font that Windows
// links for every script), at the system's DPI, which is the dialog's (the stub is
// DPI aware). Made once and kept for the process; null when it cannot be made.
HFONT MessageFont();
// Overwrites a secret before its memory is given back.
void WipeBytes(void* bytes, unsigned count);
