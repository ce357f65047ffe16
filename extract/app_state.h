// Process-wide state that start-up sets and keeps until the process ends.
#pragma once

#include "base/sfx_format.h"
#include "extract/session.h"

// The process exit code: what the last thing asked of the program came to. The same
// for a run from the dialog and an unattended one; the README's table explains them.
enum ExitCode {
    EXIT_EXTRACTED = 0, // every entry extracted, or nothing was asked of the program
    EXIT_CANCELLED = 1, // the user declined, cancelled or aborted
    EXIT_DAMAGED = 2, // the file failed a check or cannot be extracted as it is
    EXIT_WRITE_FAILED = 3, // a folder or file could not be made or written
};

struct AppState {
    char exePath[EXE_PATH_SIZE]; // full path of the stub's own file
    int exePathEncoding; // TEXT_UTF8 on the NT family, which gives the path in its wide form
    char captionText[TEXT_CAPTION_UTF8_SIZE];
    char infoText[TEXT_INFO_UTF8_SIZE];
    char folderPreset[TEXT_FOLDER_UTF8_SIZE]; // the header's folder, until the dialog takes it
    int textEncoding; // of the header texts: TEXT_UTF8 with SFX_TEXTS_UTF8, else TEXT_ANSI
    char msgBuffer[MSG_BUFFER_SIZE];
    char* preExtractMessage; // null, or a block of the message's size, freed once shown
    int exitCode; // an ExitCode
    int quiet; // no box and no window: questions take their first answer, errors end the run
    char runLine[TEXT_RUN_SIZE]; // installer mode: the program line (UTF-8), else empty
    int extractedAll; // the last run reached the archive's end: the program may run
    int programRan; // the exit code is the program's
};

extern AppState app;
