// The seam between the core and the operating system. The stub implements it with
// Win32 (platform/win32), native tests and tools with POSIX calls and scripted
// prompts (platform/host). The core calls nothing else of the system.
#pragma once

#include <stdint.h>

// The largest texts that cross the seam, with their NUL.
enum SeamTextSize {
    // An entry's path: a UTF-8 name of 600 bytes under a folder of 260 characters (up
    // to 780 bytes once it is UTF-8).
    PATH_BUFFER_SIZE = 1400,
    FOLDER_BUFFER_SIZE = 261, // a destination folder
    EXE_PATH_SIZE = 3 * 260 + 1, // the stub's own path: up to 260 UTF-16 units, as UTF-8
    MSG_BUFFER_SIZE = 1600, // a message with a path of PATH_BUFFER_SIZE
};

typedef int FileHandle; // an HFILE on Windows, a descriptor on the host
enum { FILE_ERROR = -1 };

// Open modes of SysOpenFile: read access with the given sharing.
enum { OPEN_SHARE_DENY_WRITE = 0x20, OPEN_SHARE_DENY_NONE = 0x40 };
enum { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

// Texts that hold a path are in the ANSI code page, or UTF-8 for an entry whose name
// is stored in Unicode. Windows takes UTF-8 through its wide functions on the NT
// family and converted to the ANSI code page on the 95 family; the host as it is.
enum TextEncoding { TEXT_ANSI = 0, TEXT_UTF8 = 1 };

FileHandle SysOpenFile(const char* path, int mode, int encoding = TEXT_ANSI);
FileHandle SysCreateFile(const char* path, int encoding = TEXT_ANSI); // truncates an existing file
// Makes a file only where nothing is: FILE_ERROR when something is there or it cannot be
// made, and also where the system has no such call (then the caller looks first).
FileHandle SysCreateNewFile(const char* path, int encoding);
int SysReadFile(FileHandle file, void* buffer, unsigned count); // FILE_ERROR on failure
int SysWriteFile(FileHandle file, const void* buffer, unsigned count); // FILE_ERROR on failure
long SysSeekFile(FileHandle file, long offset, int origin); // new position or FILE_ERROR
void SysCloseFile(FileHandle file);

void* SysAlloc(unsigned size); // zero-filled, null on failure
void SysFree(void* block); // null is ignored

// Message box types and answers; the values are those of the Win32 API.
enum BoxType : unsigned {
    BOX_OK = 0x0,
    BOX_OKCANCEL = 0x1,
    BOX_ABORTRETRYIGNORE = 0x2,
    BOX_YESNOCANCEL = 0x3,
    BOX_YESNO = 0x4,
    BOX_ICONERROR = 0x10,
    BOX_ICONQUESTION = 0x20,
    BOX_DEFBUTTON2 = 0x100,
    BOX_TASKMODAL = 0x2000,
    BOX_TEXT_UTF8 = 0x40000000, // the text is UTF-8; never passed on to Windows
    BOX_CAPTION_UTF8 = 0x20000000, // the caption is UTF-8; never passed on to Windows
};
enum BoxAnswer {
    ANSWER_OK = 1,
    ANSWER_CANCEL = 2,
    ANSWER_ABORT = 3,
    ANSWER_RETRY = 4,
    ANSWER_IGNORE = 5,
    ANSWER_YES = 6,
    ANSWER_NO = 7
};

// Shows a modal box owned by the main dialog (no owner before it exists).
int SysMessageBox(const char* text, const char* caption, unsigned type);

// Converts text from the OEM code page to the ANSI code page, in place.
void SysOemToAnsi(char* text, unsigned length);

// The encoding of the destination folder and of the texts that make it (the
// environment, the Windows folder, the command line): TEXT_UTF8 where the system
// takes every character of a path (Windows' NT family), else TEXT_ANSI.
int SysFolderEncoding();
// text (in encoding) in the folder's encoding; false when the system's code page
// cannot hold it exactly or it was cut.
bool SysToFolderEncoding(const char* text, int encoding, char* out, int size);

// The environment: variables and the Windows folder in the folder's encoding, and
// stepping through text by characters of the ANSI code page (double-byte characters
// count as one).
int SysGetEnvironment(const char* name, char* buffer, int size); // its length; size or more: too long
int SysWindowsDirectory(char* buffer, int size); // its length; size or more: too long
const char* SysCharNext(const char* text);

// Folders, drives and file times.
bool SysPathExists(const char* path, bool* isFolder, int encoding = TEXT_ANSI); // isFolder may be null
bool SysMakeFolder(const char* path, int encoding = TEXT_ANSI); // true when the folder was created
bool SysClearReadOnly(const char* path, int encoding); // true when a read-only file's attribute was cleared
// The longest path, in bytes of the ANSI code page, that the Windows 95 family creates.
enum { ANSI_PATH_LIMIT = 263 };
// Whether the system can create a path: a UTF-8 name must be held by the ANSI code
// page where only the ANSI functions exist, and the length must be one it supports.
enum PathCheck { PATH_OK = 0, PATH_NOT_HELD = 1, PATH_TOO_LONG = 2 };
int SysCheckPath(const char* path, int encoding);
// ANSI text (the destination folder) as UTF-8, for joining it to a UTF-8 name.
bool SysAnsiToUtf8(const char* text, char* out, int size); // false when cut
// UTF-8 text (of the command line) in the ANSI code page, as the ANSI functions would
// have given it: what the code page lacks becomes a substitute.
void SysUtf8ToAnsi(const char* text, char* out, int size);
bool SysDriveExists(const char* root); // a root such as "C:\\"
// The volume label of the drive whose root is given as a letter and a colon ("A:").
bool SysVolumeLabel(const char* root, char* label, int size);
// Sets creation, access and write time from a DOS date and time in local time.
void SysStampFileTime(FileHandle file, uint16_t dosDate, uint16_t dosTime);

// Feedback during a run; on Windows the main dialog carries it.
void SysSetWaitCursor(bool wait);
void SysShowStatus(const char* text, int encoding = TEXT_ANSI); // the status line under the dialog
// Moves the meter when setPosition (the meter is shown); the name it shows is brought up
// to date within a moment, or at once when now (before a question).
void SysUpdateMeter(bool setPosition, unsigned percent, bool now = false);
bool SysPollAbort(); // true when the user confirmed an abort; may skip a look at the queue made moments ago
