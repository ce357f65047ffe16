// The seam on Windows: the file calls, local memory and message boxes. Paths go to
// the wide functions on the NT family (long ones in their \\?\ form) and to the
// ANSI functions on the 95 family, which has no others.
#include <windows.h>

#include "base/text.h"
#include "base/utf8.h"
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
BrowseForFolderWideFunction shBrowseForFolderW;
GetPathFromIdListWideFunction shGetPathFromIdListW;

bool IsNtFamily() { return (int)GetVersion() >= 0; }

namespace {

// Room for a joined path and the prefix "\\?\UNC\" that replaces one backslash.
enum { WIDE_PATH_SIZE = PATH_BUFFER_SIZE + 8 };
// Paths this long and longer take the \\?\ form (a folder's limit is MAX_PATH - 12).
enum { LONG_PATH_FROM = MAX_PATH - 12 };

WCHAR wideText[WIDE_PATH_SIZE];
WCHAR wideCheck[WIDE_PATH_SIZE];
WCHAR wideFull[WIDE_PATH_SIZE];
char ansiText[PATH_BUFFER_SIZE];

// text as UTF-16 in out of size units; an invalid UTF-8 sequence becomes U+FFFD.
void ToWideIn(const char* text, int encoding, WCHAR* out, int size)
{
    if (encoding == TEXT_UTF8)
        Utf8ToWide(text, (uint16_t*)out, size);
    else if (!MultiByteToWideChar(CP_ACP, 0, text, -1, out, size))
        out[0] = 0;
}

void ToWide(const char* text, int encoding) { ToWideIn(text, encoding, wideText, WIDE_PATH_SIZE); }

// wideText in the ANSI code page, in ansiText; false when a character has no exact
// form there (a substitute or a best-fit look-alike such as '.' for U+FF0E).
bool WideToAnsiExactly()
{
    BOOL substituted = FALSE;
    if (!WideCharToMultiByte(CP_ACP, 0, wideText, -1, ansiText, PATH_BUFFER_SIZE, nullptr, &substituted) || substituted
        || !MultiByteToWideChar(CP_ACP, 0, ansiText, -1, wideCheck, WIDE_PATH_SIZE))
        return false;
    for (int i = 0; wideText[i] || wideCheck[i]; ++i)
        if (wideText[i] != wideCheck[i]) // unit by unit: lstrcmpW compares linguistically
            return false;
    return true;
}

// The path for the ANSI functions: as it is, or a UTF-8 path converted exactly (an
// empty path, which every call refuses, when it cannot be).
const char* AnsiPath(const char* path, int encoding)
{
    if (encoding == TEXT_ANSI)
        return path;
    ToWide(path, encoding);
    if (!WideToAnsiExactly())
        ansiText[0] = 0;
    return ansiText;
}

// The path for the wide functions: as it is while short, else its full form behind
// "\\?\" (or "\\?\UNC\" for a server's share), which lifts the MAX_PATH limit.
const WCHAR* WidePath(const char* path, int encoding)
{
    ToWide(path, encoding);
    if (lstrlenW(wideText) < LONG_PATH_FROM)
        return wideText;
    WCHAR* full = wideFull + 6;
    DWORD length = GetFullPathNameW(wideText, WIDE_PATH_SIZE - 6, full, nullptr);
    if (length == 0 || length >= WIDE_PATH_SIZE - 6)
        return wideText;
    bool unc = full[0] == '\\' && full[1] == '\\';
    WCHAR* start = unc ? wideFull : wideFull + 2;
    const char* prefix = unc ? "\\\\?\\UNC" : "\\\\?\\";
    for (int i = 0; prefix[i]; ++i)
        start[i] = (WCHAR)prefix[i];
    return start;
}

// A message box whose text or caption is UTF-8 (the 95 family's MessageBoxW shows
// what its code page holds).
int WideMessageBox(const char* text, const char* caption, unsigned type)
{
    static WCHAR wideMessage[MSG_BUFFER_SIZE];
    ToWideIn(text, (type & BOX_TEXT_UTF8) ? TEXT_UTF8 : TEXT_ANSI, wideMessage, MSG_BUFFER_SIZE);
    ToWide(caption, (type & BOX_CAPTION_UTF8) ? TEXT_UTF8 : TEXT_ANSI);
    return MessageBoxW(mainWindow, wideMessage, wideText, type & ~(BOX_TEXT_UTF8 | BOX_CAPTION_UTF8));
}

// UTF-16 text as UTF-8 in out; its length, or size when it was cut.
int FromWide(const WCHAR* text, char* out, int size)
{
    return WideToUtf8((const uint16_t*)text, out, size) ? TextLength(out) : size;
}

} // namespace

void SysShowText(HWND control, const char* text, int encoding)
{
    if (encoding == TEXT_ANSI) {
        SetWindowTextA(control, text);
        return;
    }
    ToWide(text, encoding);
    if (IsNtFamily()) {
        SetWindowTextW(control, wideText);
        return;
    }
    // The 95 family shows what its code page holds, with substitutes for the rest.
    WideCharToMultiByte(CP_ACP, 0, wideText, -1, ansiText, PATH_BUFFER_SIZE, nullptr, nullptr);
    SetWindowTextA(control, ansiText);
}

const WCHAR* SysWideText(const char* text, int encoding)
{
    ToWide(text, encoding);
    return wideText;
}

FileHandle SysOpenFile(const char* path, int mode, int encoding)
{
    if (encoding == TEXT_ANSI || !IsNtFamily())
        return _lopen(AnsiPath(path, encoding), OF_READ | mode);
    DWORD share = mode == OPEN_SHARE_DENY_WRITE ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    return (FileHandle)(INT_PTR)CreateFileW(
        WidePath(path, encoding), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

namespace {

FileHandle CreateWide(const char* path, int encoding, DWORD disposition)
{
    HANDLE file = CreateFileW(WidePath(path, encoding), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return (FileHandle)(INT_PTR)file;
}

} // namespace

FileHandle SysCreateFile(const char* path, int encoding)
{
    if (!IsNtFamily())
        return _lcreat(AnsiPath(path, encoding), 0);
    return CreateWide(path, encoding, CREATE_ALWAYS); // as _lcreat does it
}

FileHandle SysCreateNewFile(const char* path, int encoding)
{
    if (!IsNtFamily())
        return FILE_ERROR; // _lcreat has no such mode
    return CreateWide(path, encoding, CREATE_NEW);
}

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
    if (type & (BOX_TEXT_UTF8 | BOX_CAPTION_UTF8))
        return WideMessageBox(text, caption, type);
    return MessageBoxA(mainWindow, text, caption, type);
}

int SysFolderEncoding() { return IsNtFamily() ? TEXT_UTF8 : TEXT_ANSI; }

bool SysToFolderEncoding(const char* text, int encoding, char* out, int size)
{
    int target = SysFolderEncoding();
    if (encoding == target)
        return TextCopy(out, text, size);
    if (target == TEXT_UTF8)
        return SysAnsiToUtf8(text, out, size);
    ToWide(text, encoding);
    return WideToAnsiExactly() && TextCopy(out, ansiText, size);
}

int SysGetEnvironment(const char* name, char* buffer, int size)
{
    if (!IsNtFamily())
        return (int)GetEnvironmentVariableA(name, buffer, (DWORD)size);
    ToWide(name, TEXT_ANSI);
    DWORD length = GetEnvironmentVariableW(wideText, wideCheck, WIDE_PATH_SIZE);
    if (length == 0 || length >= WIDE_PATH_SIZE)
        return length ? size : 0;
    return FromWide(wideCheck, buffer, size);
}

int SysWindowsDirectory(char* buffer, int size)
{
    if (!IsNtFamily())
        return (int)GetWindowsDirectoryA(buffer, (UINT)size);
    UINT length = GetWindowsDirectoryW(wideCheck, WIDE_PATH_SIZE);
    if (length == 0 || length >= WIDE_PATH_SIZE)
        return length ? size : 0;
    return FromWide(wideCheck, buffer, size);
}

int SysReadText(HWND control, char* out, int size)
{
    if (!IsNtFamily())
        return GetWindowTextA(control, out, size);
    if (!GetWindowTextW(control, wideCheck, WIDE_PATH_SIZE))
        wideCheck[0] = 0;
    return FromWide(wideCheck, out, size);
}

void SysCurrentFolder(char* out, int size)
{
    if (!IsNtFamily()) {
        GetCurrentDirectoryA((DWORD)size, out);
        return;
    }
    DWORD length = GetCurrentDirectoryW(WIDE_PATH_SIZE, wideCheck);
    if (length == 0 || length >= WIDE_PATH_SIZE)
        wideCheck[0] = 0;
    FromWide(wideCheck, out, size);
}

const char* SysCharNext(const char* text) { return CharNextA(text); }

void SysOemToAnsi(char* text, unsigned length) { OemToCharBuffA(text, text, length); }

// Attributes, not a directory search: no handle to open and close for a look.
bool SysPathExists(const char* path, bool* isFolder, int encoding)
{
    DWORD attributes
        = IsNtFamily() ? GetFileAttributesW(WidePath(path, encoding)) : GetFileAttributesA(AnsiPath(path, encoding));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (isFolder)
        *isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

bool SysMakeFolder(const char* path, int encoding)
{
    if (IsNtFamily())
        return CreateDirectoryW(WidePath(path, encoding), nullptr) != 0;
    return CreateDirectoryA(AnsiPath(path, encoding), nullptr) != 0;
}

bool SysClearReadOnly(const char* path, int encoding)
{
    bool nt = IsNtFamily();
    const WCHAR* wide = nt ? WidePath(path, encoding) : nullptr;
    const char* ansi = nt ? nullptr : AnsiPath(path, encoding);
    DWORD attributes = nt ? GetFileAttributesW(wide) : GetFileAttributesA(ansi);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)
        || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    attributes &= ~(DWORD)FILE_ATTRIBUTE_READONLY;
    return (nt ? SetFileAttributesW(wide, attributes) : SetFileAttributesA(ansi, attributes)) != 0;
}

int SysCheckPath(const char* path, int encoding)
{
    if (IsNtFamily())
        return PATH_OK; // the wide functions take every character and long paths
    const char* ansi = AnsiPath(path, encoding);
    if (*path && !*ansi)
        return PATH_NOT_HELD;
    return TextLength(ansi) > ANSI_PATH_LIMIT ? PATH_TOO_LONG : PATH_OK;
}

bool SysAnsiToUtf8(const char* text, char* out, int size)
{
    ToWide(text, TEXT_ANSI);
    return WideToUtf8((const uint16_t*)wideText, out, size);
}

void SysUtf8ToAnsi(const char* text, char* out, int size)
{
    ToWide(text, TEXT_UTF8);
    if (!WideCharToMultiByte(CP_ACP, 0, wideText, -1, out, size, nullptr, nullptr))
        out[0] = 0;
}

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
    if (!DosDateTimeToFileTime(dosDate, dosTime, &local) || !LocalFileTimeToFileTime(&local, &utc))
        return; // the file keeps the time it was written at, never an undefined one
    SetFileTime((HANDLE)(INT_PTR)file, &utc, &utc, &utc);
}
