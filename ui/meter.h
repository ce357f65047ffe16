// The "Meter" control: a two-tone progress bar with "Unzipping name" across it.
#pragma once

#include <windows.h>

void RegisterMeterClass(HINSTANCE instance);
LRESULT CALLBACK MeterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
