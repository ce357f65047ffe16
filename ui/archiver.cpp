#include "ui/archiver.h"

#include <windows.h>

#include "base/text.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "platform/win32/win32_state.h"
#include "resources/messages.h"
#include "startup/config.h"
#include "ui/archiver_command.h"

unsigned RunCommand(const char* command, const char* text)
{
    char line[ARCHIVER_COMMAND_SIZE + 2];
    TextCopy(line, command, sizeof line);
    if (text[0]) {
        TextAppend(line, " ", sizeof line);
        TextAppend(line, text, sizeof line);
    }
    return WinExec(line, SW_SHOWNORMAL);
}

bool RunArchiver()
{
    char registered[REGISTRY_VALUE_SIZE];
    LONG size = sizeof registered;
    if (GetKeyState(VK_SHIFT) >= 0
        && RegQueryValueA(HKEY_CLASSES_ROOT, "tarvik\\shell\\open\\command", registered, &size) == ERROR_SUCCESS) {
        registered[REGISTRY_VALUE_SIZE - 1] = 0;
        char command[ARCHIVER_COMMAND_SIZE];
        bool zipVolumes = ConfigHas(SFX_SPANNED) && !ConfigHas(SFX_SPAN_EXE);
        BuildArchiverCommand(registered, app.exePath, zipVolumes, command);
        return RunCommand(command, "") > 31;
    }
    MessageBoxA(mainWindow, MsgText(MSG_ARCHIVER_MISSING), kProgramTitle, MB_OK);
    return false;
}
