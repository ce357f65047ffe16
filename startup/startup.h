// Start-up: the one portable sequence that the stub's WinMain, the host runner, the
// tests and the fuzzers all run, in its fixed order.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

extern int newShell; // Windows 4 or later: the folder browser may be offered

// The configuration and self-check, the gate checks (entry point, "-info", the
// Windows version as a GetVersion value, the complete mark), the extraction
// defaults, the pre-extraction message and the command line (tail: what follows the
// program's name). False when the program ends here, its reason shown; a damaged
// file ends at the abort point in force.
// The tail is in the ANSI code page, or UTF-8 where the stub read its command line wide.
bool StartUp(char* tail, uint32_t version, int tailEncoding = TEXT_ANSI);

// Releases what start-up allocated and closes the open files.
void FreeRunBuffers();
