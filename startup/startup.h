// The portable steps of start-up that follow the configuration: the gate checks, the
// extraction defaults, the pre-extraction message and the command line. Each returns
// false when the program is to end here (the box has been shown).
#pragma once

#include <stdint.h>

extern int newShell; // Windows 4 or later: the folder browser may be offered

// Entry point, "-info", the Windows version (a GetVersion value) and the complete mark.
bool PassGateChecks(const char* tail, uint32_t version);
void SetExtractionDefaults();
bool ShowPreExtractMessage();
void ApplyCommandLine(char* tail);

// Releases what LoadStubConfig allocated and closes the open files.
void FreeRunBuffers();
