#include "ui/archiver.h"

#include <windows.h>

#include "extract/abort.h"
#include "extract/app_state.h"
#include "platform/win32/win32_state.h"
#include "resources/messages.h"
#include "startup/config.h"
#include "ui/archiver_command.h"

namespace {

// The program is named by its full path as the application: nothing is searched.
bool StartArchiver(ArchiverLaunch* launch)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(
            launch->program, launch->commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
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
        ArchiverLaunch launch;
        bool zipVolumes = ConfigHas(SFX_SPANNED) && !ConfigHas(SFX_SPAN_EXE);
        return BuildArchiverLaunch(registered, app.exePath, zipVolumes, &launch) && StartArchiver(&launch);
    }
    MessageBoxA(mainWindow, MsgText(MSG_ARCHIVER_MISSING), kProgramTitle, MB_OK);
    return false;
}
