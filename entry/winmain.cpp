// The process entry and WinMain: the start-up steps in their fixed order, the main
// dialog, and teardown. The stub has no C runtime; Start is the image's entry point.
#include <windows.h>

#include "base/text.h"
#include "base/utf8.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/paths.h"
#include "extract/run_log.h"
#include "platform/win32/win32_state.h"
#include "resources/packed.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "ui/installer.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/password.h"
#include "ui/temp_folder.h"

namespace {

HMODULE shell32Module;

// The command line, read wide on the NT family so that paths in it may hold any
// character: as UTF-8, with room for the longest line Windows passes.
char wideCommandLine[3 * 32768];
int tailEncoding = TEXT_ANSI;

void CreateDialogFont()
{
    UINT codePage = GetACP();
    if (codePage != 874 && codePage != 932 && codePage != 936 && codePage != 949 && codePage != 950)
        return;
    LOGFONTA font = {};
    font.lfHeight = 14;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfClipPrecision = CLIP_LH_ANGLES | CLIP_STROKE_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH;
    TextCopy(font.lfFaceName, "Helv", LF_FACESIZE);
    dialogFont = CreateFontIndirectA(&font);
}

WCHAR widePath[MAX_PATH + 1];

// Where the wide path's file name starts.
WCHAR* WideNamePart(WCHAR* path)
{
    WCHAR* name = path;
    for (WCHAR* c = path; *c; ++c)
        if (*c == '\\' || *c == '/')
            name = c + 1;
    return name;
}

// Makes the stub's folder the current directory ("." as destination means it).
void EnterStubFolder()
{
    char folder[EXE_PATH_SIZE];
    TextCopy(folder, app.exePath, sizeof folder);
    char* name = (char*)NamePart(folder);
    if (name != folder)
        name[-1] = 0; // the separator before the file's name
    if (app.exePathEncoding == TEXT_UTF8)
        SetCurrentDirectoryW(SysWideText(folder, TEXT_UTF8));
    else
        SetCurrentDirectoryA(folder);
}

// A DLL dropped beside the file (typically in Downloads) must never be loaded: from
// here on only the system folder is searched, also for the DLLs that system DLLs load
// later. SetDefaultDllDirectories is looked up because older systems lack it.
void LoadSystemDllsOnly()
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
    typedef BOOL(WINAPI * SetDllDirectoryFunction)(LPCSTR);
    SetDefaultDllDirectoriesFunction setDefault
        = (SetDefaultDllDirectoriesFunction)(void*)GetProcAddress(kernel, "SetDefaultDllDirectories");
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    // At least take the current folder (the stub's own, see EnterStubFolder) out.
    SetDllDirectoryFunction setDirectory = (SetDllDirectoryFunction)(void*)GetProcAddress(kernel, "SetDllDirectoryA");
    if (setDirectory)
        setDirectory("");
}

// Loads a system DLL by its full path in the system folder.
HMODULE LoadSystemDll(const char* name)
{
    char path[MAX_PATH + 16];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    AddSlash(path, sizeof path);
    TextAppend(path, name, sizeof path);
    return LoadLibraryA(path);
}

void BindShellFunctions()
{
    shell32Module = LoadSystemDll("shell32.dll");
    if (!shell32Module)
        return;
    shBrowseForFolder = (BrowseForFolderFunction)(void*)GetProcAddress(shell32Module, "SHBrowseForFolder");
    shGetMalloc = (GetMallocFunction)(void*)GetProcAddress(shell32Module, "SHGetMalloc");
    shGetPathFromIdList = (GetPathFromIdListFunction)(void*)GetProcAddress(shell32Module, "SHGetPathFromIDList");
    shBrowseForFolderW = (BrowseForFolderWideFunction)(void*)GetProcAddress(shell32Module, "SHBrowseForFolderW");
    shGetPathFromIdListW = (GetPathFromIdListWideFunction)(void*)GetProcAddress(shell32Module, "SHGetPathFromIDListW");
}

// The full path as the NT family gives it, whatever the ANSI code page holds (a folder
// such as "C:\Загрузки Ελένη"), as UTF-8, its last component in long form.
bool FindWideExePath(HINSTANCE instance)
{
    // The 95 family has the function but fails it (0): its path is ANSI text.
    if (GetModuleFileNameW(instance, widePath, MAX_PATH + 1) - 1 >= MAX_PATH)
        return false;
    WCHAR* name = WideNamePart(widePath);
    const WCHAR* longName = name;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widePath, &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        longName = found.cFileName;
    }
    WCHAR first = *name;
    *name = 0; // the folder first, then the name
    bool fits = WideToUtf8((const uint16_t*)widePath, app.exePath, sizeof app.exePath);
    *name = first;
    int length = TextLength(app.exePath);
    app.exePathEncoding = TEXT_UTF8;
    return fits && WideToUtf8((const uint16_t*)longName, app.exePath + length, (int)sizeof app.exePath - length);
}

// The full path of the stub with its last component in long form.
void FindExePath(HINSTANCE instance)
{
    if (FindWideExePath(instance))
        return;
    app.exePathEncoding = TEXT_ANSI;
    GetModuleFileNameA(instance, app.exePath, FOLDER_BUFFER_SIZE);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(app.exePath, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FindClose(search);
    *(char*)NamePart(app.exePath) = 0;
    TextAppend(app.exePath, found.cFileName, FOLDER_BUFFER_SIZE);
}

void Teardown()
{
    FreeRunBuffers();
    FreeMessageTable();
    ForgetPassword();
    if (shell32Module)
        FreeLibrary(shell32Module);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR tail, int)
{
    CreateDialogFont();
    waitCursor = LoadCursorA(nullptr, IDC_WAIT);
    arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    FindExePath(instance);
    EnterStubFolder();
    appInstance = instance;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    DWORD version = GetVersion();
    BindShellFunctions();

    AbortPoint startupPoint;
    int code;
    ARM_ABORT_POINT(startupPoint, code);
    if (code != ABORT_NONE) {
        RemoveTempFolder();
        CloseRunLog();
        return app.exitCode;
    }

    RegisterMeterClass(instance);
    if (StartUp(tail, version, tailEncoding)) {
        if (ConfigHas(SFX_RUN_TEMP))
            RunInTempFolder();
        else if (app.quiet)
            RunQuietly();
        else
            RunMainDialog();
        if (app.extractedAll && ConfigHas(SFX_RUN_PROGRAM))
            RunProgram();
    }

    Teardown();
    RemoveTempFolder();
    CloseRunLog();
    return app.exitCode;
}

extern "C" void __stdcall Start()
{
    LoadSystemDllsOnly();
    char* line = GetCommandLineA();
    if ((int)GetVersion() >= 0
        && WideToUtf8((const uint16_t*)GetCommandLineW(), wideCommandLine, sizeof wideCommandLine)) {
        line = wideCommandLine;
        tailEncoding = TEXT_UTF8;
    }
    char end = line[0] == '"' ? '"' : ' ';
    char* c = line[0] ? line + 1 : line;
    while (*c && *c != end)
        ++c;
    char* tail = *c ? c + 1 : c;
    ExitProcess(WinMain(GetModuleHandleA(nullptr), nullptr, tail, 0));
}
