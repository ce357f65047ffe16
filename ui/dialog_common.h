// Small helpers the two dialogs share.
#pragma once

#include <windows.h>

void CentreOnScreen(HWND dialog);
// Runs a modal dialog from a copy of `size` template bytes in a fresh movable block.
// Returns the dialog's result: 0 when the block cannot be had, -1 when the dialog
// cannot be created.
INT_PTR RunTemplateDialog(const void* templateBytes, unsigned size, HWND owner, DLGPROC procedure);
// Overwrites a secret before its memory is given back.
void WipeBytes(void* bytes, unsigned count);
