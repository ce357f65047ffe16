// The process entry and WinMain: the start-up steps in their fixed order, the main
// dialog, and teardown. The stub has no C runtime; Start is the image's entry point.
#include <windows.h>

#include "base/text.h"
#include "base/utf8.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/paths.h"
#include "platform/win32/win32_state.h"
#include "resources/packed.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/password.h"

namespace {

HMODULE shell32Module;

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

bool IsNtFamily() { return (int)GetVersion() >= 0; }

// The stub's own path as the NT family gives it, whatever the ANSI code page holds
// (a folder such as "C:\Загрузки Ελένη"); 0 when it does not fit.
WCHAR widePath[MAX_PATH + 1];
DWORD FindWidePath(HINSTANCE instance)
{
    DWORD length = GetModuleFileNameW(instance, widePath, MAX_PATH + 1);
    return length <= MAX_PATH ? length : 0;
}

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
void EnterStubFolder(HINSTANCE instance)
{
    if (IsNtFamily()) {
        if (!FindWidePath(instance))
            return;
        WCHAR* name = WideNamePart(widePath);
        if (name != widePath)
            name[-1] = 0; // the separator before the file's name
        SetCurrentDirectoryW(widePath);
        return;
    }
    char path[512];
    if (!GetModuleFileNameA(instance, path, sizeof path))
        return;
    char* name = (char*)NamePart(path);
    if (name != path)
        name[-1] = 0;
    SetCurrentDirectoryA(path);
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
}

// The full path in its wide form, its last component in long form; kept as ANSI text
// when the code page holds it exactly, else as UTF-8.
bool FindWideExePath(HINSTANCE instance)
{
    if (!FindWidePath(instance))
        return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widePath, &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        WCHAR* name = WideNamePart(widePath);
        lstrcpynW(name, found.cFileName, (int)(MAX_PATH + 1 - (name - widePath)));
    }
    BOOL substituted = FALSE;
    if (WideCharToMultiByte(CP_ACP, 0, widePath, -1, app.exePath, FOLDER_BUFFER_SIZE, nullptr, &substituted)
        && !substituted) {
        WCHAR check[MAX_PATH + 1];
        if (MultiByteToWideChar(CP_ACP, 0, app.exePath, -1, check, MAX_PATH + 1) && !lstrcmpW(check, widePath))
            return true;
    }
    app.exePathEncoding = TEXT_UTF8;
    return WideToUtf8((const uint16_t*)widePath, app.exePath, sizeof app.exePath);
}

// The full path of the stub with its last component in long form.
void FindExePath(HINSTANCE instance)
{
    if (IsNtFamily() && FindWideExePath(instance))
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
    EnterStubFolder(instance);
    appInstance = instance;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    DWORD version = GetVersion();
    BindShellFunctions();
    FindExePath(instance);

    AbortPoint startupPoint;
    int code;
    ARM_ABORT_POINT(startupPoint, code);
    if (code != ABORT_NONE)
        return app.exitCode;

    RegisterMeterClass(instance);
    if (StartUp(tail, version))
        RunMainDialog();

    Teardown();
    return app.exitCode;
}

extern "C" void __stdcall Start()
{
    LoadSystemDllsOnly();
    char* line = GetCommandLineA();
    char end = line[0] == '"' ? '"' : ' ';
    char* c = line[0] ? line + 1 : line;
    while (*c && *c != end)
        ++c;
    char* tail = *c ? c + 1 : c;
    ExitProcess(WinMain(GetModuleHandleA(nullptr), nullptr, tail, 0));
}
