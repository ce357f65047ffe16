// Process-wide state that start-up sets and keeps until the process ends.
#pragma once

#include "base/sfx_format.h"
#include "extract/session.h"

struct AppState {
    char exePath[FOLDER_BUFFER_SIZE]; // full path of the stub's own file
    char captionText[TEXT_CAPTION_SIZE];
    char infoText[TEXT_INFO_SIZE];
    char msgBuffer[MSG_BUFFER_SIZE];
    char* preExtractMessage; // null, or a TEXT_MESSAGE_SIZE block freed once shown
};

extern AppState app;
