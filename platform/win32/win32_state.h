// Window-system state of the stub, set by start-up and the main dialog.
#pragma once

#include <shlobj.h>
#include <windows.h>

extern HWND mainWindow; // owner of every message box; null before the dialog exists
extern HINSTANCE appInstance;
extern HCURSOR waitCursor;
extern HCURSOR arrowCursor;
extern HFONT dialogFont; // the East-Asian dialog font, or null

// The folder browser's shell functions, bound by name at start-up; each may be null.
typedef LPITEMIDLIST(WINAPI* BrowseForFolderFunction)(LPBROWSEINFOA);
typedef HRESULT(WINAPI* GetMallocFunction)(IMalloc**);
typedef BOOL(WINAPI* GetPathFromIdListFunction)(LPCITEMIDLIST, LPSTR);
extern BrowseForFolderFunction shBrowseForFolder;
extern GetMallocFunction shGetMalloc;
extern GetPathFromIdListFunction shGetPathFromIdList;

bool IsNtFamily();

// The folder browser's wide forms (NT family), bound like the others.
typedef LPITEMIDLIST(WINAPI* BrowseForFolderWideFunction)(LPBROWSEINFOW);
typedef BOOL(WINAPI* GetPathFromIdListWideFunction)(LPCITEMIDLIST, LPWSTR);
extern BrowseForFolderWideFunction shBrowseForFolderW;
extern GetPathFromIdListWideFunction shGetPathFromIdListW;

// A control's text, and the current folder, in the folder's encoding (SysFolderEncoding):
// what the user typed or chose, every character kept on the NT family.
int SysReadText(HWND control, char* out, int size);
void SysCurrentFolder(char* out, int size);

// Shows text in a control as well as the system allows: a UTF-8 text through the
// wide function on the NT family, with substitutes for what the ANSI code page lacks
// on the 95 family.
void SysShowText(HWND control, const char* text, int encoding);
// text as UTF-16, in a buffer that the next path or text call reuses.
const WCHAR* SysWideText(const char* text, int encoding);
