// The seam on Windows: the ANSI file calls, local memory and message boxes.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/win32_state.h"

HWND mainWindow;
HINSTANCE appInstance;
HCURSOR waitCursor;
HCURSOR arrowCursor;
HFONT dialogFont;
BrowseForFolderFunction shBrowseForFolder;
GetMallocFunction shGetMalloc;
GetPathFromIdListFunction shGetPathFromIdList;

FileHandle SysOpenFile(const char* path, int mode) { return _lopen(path, OF_READ | mode); }

FileHandle SysCreateFile(const char* path) { return _lcreat(path, 0); }

int SysReadFile(FileHandle file, void* buffer, unsigned count) { return (int)_lread(file, buffer, count); }

int SysWriteFile(FileHandle file, const void* buffer, unsigned count)
{
    return (int)_lwrite(file, (LPCCH)buffer, count);
}

long SysSeekFile(FileHandle file, long offset, int origin) { return _llseek(file, offset, origin); }

void SysCloseFile(FileHandle file) { _lclose(file); }

void* SysAlloc(unsigned size) { return LocalAlloc(LPTR, size); }

void SysFree(void* block)
{
    if (block)
        LocalFree(block);
}

int SysMessageBox(const char* text, const char* caption, unsigned type)
{
    return MessageBoxA(mainWindow, text, caption, type);
}

int SysGetEnvironment(const char* name, char* buffer, int size)
{
    return (int)GetEnvironmentVariableA(name, buffer, (DWORD)size);
}

int SysWindowsDirectory(char* buffer, int size) { return (int)GetWindowsDirectoryA(buffer, (UINT)size); }

const char* SysCharNext(const char* text) { return CharNextA(text); }

void SysOemToAnsi(char* text, unsigned length) { OemToCharBuffA(text, text, length); }

bool SysPathExists(const char* path, bool* isFolder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    if (isFolder)
        *isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

bool SysMakeFolder(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

bool SysDriveExists(const char* root) { return GetDriveTypeA(root) > DRIVE_NO_ROOT_DIR; }

bool SysVolumeLabel(const char* root, char* label, int size)
{
    // Windows wants the root with its backslash ("A:\\"); the prompts show "A:".
    char path[4] = {root[0], ':', '\\', 0};
    return GetVolumeInformationA(path, label, (DWORD)size, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

void SysStampFileTime(FileHandle file, uint16_t dosDate, uint16_t dosTime)
{
    FILETIME local, utc;
    DosDateTimeToFileTime(dosDate, dosTime, &local);
    LocalFileTimeToFileTime(&local, &utc);
    SetFileTime((HANDLE)(INT_PTR)file, &utc, &utc, &utc);
}
