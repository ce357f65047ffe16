// The installer's private folder: CreateDirectoryW refuses a name that exists, so
// nothing can be planted in it beforehand, and its protected DACL lets only the user
// and SYSTEM write to it. Its removal never follows a link or junction out of it.
#include "ui/temp_folder.h"

#include <windows.h>

#include "base/bytes.h"
#include "base/text.h"
#include "platform/platform.h"
#include "platform/win32/win32_state.h"

namespace {

enum {
    TOKEN_BUFFER_SIZE = 256,
    ACL_BUFFER_SIZE = 256,
    NAME_ROOM = 24, // "tarvik-", 16 hex digits and a NUL
    NAME_TRIES = 16,
    REMOVAL_PATH_SIZE = 32768,
};

char madeFolder[FOLDER_BUFFER_SIZE]; // the folder made, empty when none
WCHAR removalPath[REMOVAL_PATH_SIZE]; // "\\?\", the folder, then the entry under way
WIN32_FIND_DATAW found; // shared by every level of the walk: each takes what it needs first

// 64 bits nobody can predict: the system's generator (RtlGenRandom, from Windows XP
// on); before it, the clock and an address mixed, which only make a clash (then
// the next name is tried) less likely.
void RandomBits(uint32_t bits[2])
{
    typedef BOOLEAN(WINAPI * GenerateFunction)(PVOID, ULONG);
    GenerateFunction generate
        = (GenerateFunction)(void*)GetProcAddress(GetModuleHandleA("advapi32.dll"), "SystemFunction036");
    if (generate && generate(bits, 2 * sizeof bits[0]))
        return;
    bits[0] = (bits[0] + GetTickCount()) * 2654435761u;
    bits[1] = (uint32_t)(uintptr_t)bits * 2246822519u;
}

// Appends to the list an ACE as the system lays it out: everything allowed to sid,
// inherited by the files and folders made inside.
void AppendAce(unsigned char* acl, unsigned* size, const unsigned char* sid)
{
    unsigned sidLength = 8 + 4 * sid[1]; // revision, count, authority, then the sub-authorities
    unsigned char* ace = acl + *size;
    ace[0] = ACCESS_ALLOWED_ACE_TYPE;
    ace[1] = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    WriteLe16(ace + 2, (uint16_t)(8 + sidLength));
    WriteLe32(ace + 4, FILE_ALL_ACCESS);
    for (unsigned i = 0; i < sidLength; ++i)
        ace[8 + i] = sid[i];
    *size += 8 + sidLength;
}

// Full control for the process's user and for SYSTEM, nothing for anyone else, and
// none of the ACEs the parent folder would hand down (a protected DACL).
bool OwnerOnlyAccess(SECURITY_ATTRIBUTES* attributes, SECURITY_DESCRIPTOR* descriptor)
{
    static unsigned char tokenUser[TOKEN_BUFFER_SIZE];
    static DWORD aclBuffer[ACL_BUFFER_SIZE / sizeof(DWORD)];
    static const unsigned char systemSid[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}; // S-1-5-18
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size;
    BOOL known = GetTokenInformation(token, TokenUser, tokenUser, sizeof tokenUser, &size);
    CloseHandle(token);
    const unsigned char* user = (const unsigned char*)((TOKEN_USER*)tokenUser)->User.Sid;
    if (!known || user[1] > SID_MAX_SUB_AUTHORITIES)
        return false;
    unsigned char* acl = (unsigned char*)aclBuffer;
    unsigned aclSize = 8; // the header: revision, size, count
    AppendAce(acl, &aclSize, user);
    AppendAce(acl, &aclSize, systemSid);
    acl[0] = ACL_REVISION;
    WriteLe16(acl + 2, (uint16_t)aclSize);
    WriteLe16(acl + 4, 2);
    *descriptor = SECURITY_DESCRIPTOR {};
    descriptor->Revision = SECURITY_DESCRIPTOR_REVISION;
    descriptor->Control = SE_DACL_PRESENT | SE_DACL_PROTECTED;
    descriptor->Dacl = (PACL)aclBuffer;
    attributes->nLength = sizeof *attributes;
    attributes->lpSecurityDescriptor = descriptor;
    attributes->bInheritHandle = FALSE;
    return true;
}

void RemoveEntry(int length, DWORD attributes);

// Removes what the folder in removalPath[0, length) holds.
void EmptyFolder(int length)
{
    removalPath[length] = '\\';
    removalPath[length + 1] = '*';
    removalPath[length + 2] = 0;
    HANDLE search = FindFirstFileW(removalPath, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const WCHAR* name = found.cFileName;
        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
            continue;
        int nameLength = lstrlenW(name);
        if (length + nameLength + 4 > REMOVAL_PATH_SIZE)
            continue;
        for (int i = 0; i <= nameLength; ++i)
            removalPath[length + 1 + i] = name[i];
        RemoveEntry(length + 1 + nameLength, found.dwFileAttributes);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Removes the entry in removalPath[0, length): a link or junction itself, never what it
// points to; a folder after its contents.
void RemoveEntry(int length, DWORD attributes)
{
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(removalPath, attributes & ~FILE_ATTRIBUTE_READONLY);
        if (folder)
            EmptyFolder(length);
    }
    removalPath[length] = 0;
    if (folder)
        RemoveDirectoryW(removalPath);
    else
        DeleteFileW(removalPath);
}

} // namespace

bool MakeTempFolder(char* folder)
{
    SECURITY_ATTRIBUTES attributes;
    SECURITY_DESCRIPTOR descriptor;
    DWORD length = GetTempPathA(FOLDER_BUFFER_SIZE - NAME_ROOM, folder);
    if (length == 0 || length >= FOLDER_BUFFER_SIZE - NAME_ROOM || !OwnerOnlyAccess(&attributes, &descriptor))
        return false;
    for (uint32_t attempt = 0; attempt < NAME_TRIES; ++attempt) {
        uint32_t bits[2] = {attempt, 0};
        RandomBits(bits);
        FormatText(folder + length, NAME_ROOM, "tarvik-%08x%08x", bits[0], bits[1]);
        if (CreateDirectoryW(SysWideText(folder, TEXT_ANSI), &attributes)) {
            TextCopy(madeFolder, folder, FOLDER_BUFFER_SIZE);
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    folder[length] = 0;
    return false;
}

void RemoveTempFolder()
{
    if (!madeFolder[0])
        return;
    const char* prefix = "\\\\?\\";
    int length = 0;
    while (prefix[length]) {
        removalPath[length] = (WCHAR)prefix[length];
        ++length;
    }
    const WCHAR* wide = SysWideText(madeFolder, TEXT_ANSI);
    while (*wide && length < REMOVAL_PATH_SIZE - 1)
        removalPath[length++] = *wide++;
    removalPath[length] = 0;
    madeFolder[0] = 0;
    DWORD attributes = GetFileAttributesW(removalPath);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        RemoveEntry(length, attributes);
}
