#include "ui/archiver.h"

#include <windows.h>

#include "base/text.h"
#include "base/utf8.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "platform/win32/win32_state.h"
#include "resources/messages.h"
#include "startup/config.h"
#include "ui/archiver_command.h"

namespace {

WCHAR wideProgram[LAUNCH_PROGRAM_SIZE];
WCHAR wideCommand[ARCHIVER_COMMAND_SIZE];

// The program is named by its full path as the application: nothing is searched. A
// UTF-8 launch (the stub's path needs it) goes through the wide function.
bool StartArchiver(ArchiverLaunch* launch, bool utf8)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    BOOL started;
    if (utf8) {
        Utf8ToWide(launch->program, (uint16_t*)wideProgram, LAUNCH_PROGRAM_SIZE);
        Utf8ToWide(launch->commandLine, (uint16_t*)wideCommand, ARCHIVER_COMMAND_SIZE);
        started = CreateProcessW(
            wideProgram, wideCommand, nullptr, nullptr, FALSE, 0, nullptr, nullptr, (STARTUPINFOW*)&startup, &process);
    } else {
        started = CreateProcessA(
            launch->program, launch->commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    }
    if (!started)
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace

bool RunArchiver()
{
    char registered[REGISTRY_VALUE_SIZE];
    LONG size = sizeof registered;
    if (GetKeyState(VK_SHIFT) >= 0
        && RegQueryValueA(HKEY_CLASSES_ROOT, "tarvik\\shell\\open\\command", registered, &size) == ERROR_SUCCESS) {
        registered[REGISTRY_VALUE_SIZE - 1] = 0;
        bool utf8 = app.exePathEncoding == TEXT_UTF8;
        char command[LAUNCH_PROGRAM_SIZE];
        if (!(utf8 ? SysAnsiToUtf8(registered, command, sizeof command)
                   : TextCopy(command, registered, sizeof command)))
            return false;
        ArchiverLaunch launch;
        bool zipVolumes = ConfigHas(SFX_SPANNED) && !ConfigHas(SFX_SPAN_EXE);
        return BuildArchiverLaunch(command, app.exePath, zipVolumes, &launch) && StartArchiver(&launch, utf8);
    }
    MessageBoxA(mainWindow, MsgText(MSG_ARCHIVER_MISSING), kProgramTitle, MB_OK);
    return false;
}
