// The file-system side of the host seam on Windows: UTF-8 paths inside, the wide
// functions at the system. Every file and folder the core creates below the
// destination is opened relative to the handle of the folder that holds it, one
// folder at a time from the destination's handle, never through a reparse point
// (symbolic link or junction), each folder checked to lie inside the destination and
// held open without delete sharing, so that none on the way can be renamed or
// replaced until the child is made.
#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host_seam.h"
#include "platform/host/host_system.h"
#include "platform/platform.h"

namespace {

std::string confinement; // empty: paths are not confined
std::string driveFolder; // the disk in drive A:; empty: no disk

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// UTF-8 as UTF-16; bytes that are not UTF-8 are read in the ANSI code page, as the
// ANSI functions would read them.
std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    UINT page = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    int length = MultiByteToWideChar(page, flags, text.data(), (int)text.size(), nullptr, 0);
    if (length <= 0) {
        page = CP_ACP;
        flags = 0;
        length = MultiByteToWideChar(page, flags, text.data(), (int)text.size(), nullptr, 0);
    }
    std::wstring wide((size_t)(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(page, flags, text.data(), (int)text.size(), &wide[0], length);
    return wide;
}

std::string Utf8(const wchar_t* text, int length)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8((size_t)(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, &utf8[0], size, nullptr, nullptr);
    return utf8;
}

// The core's handles are small numbers: slot i of this table is FileHandle i + 3, so
// that 0 (which the core reads as "no file") is never handed out.
std::vector<HANDLE> openFiles;
enum { FIRST_FILE_HANDLE = 3 };

FileHandle Register(HANDLE file)
{
    if (file == nullptr || file == INVALID_HANDLE_VALUE)
        return FILE_ERROR;
    size_t slot = 0;
    while (slot < openFiles.size() && openFiles[slot] != nullptr)
        ++slot;
    if (slot == openFiles.size())
        openFiles.push_back(file);
    else
        openFiles[slot] = file;
    return (FileHandle)slot + FIRST_FILE_HANDLE;
}

HANDLE Handle(FileHandle file)
{
    size_t slot = (size_t)file - FIRST_FILE_HANDLE;
    if (file < FIRST_FILE_HANDLE || slot >= openFiles.size() || openFiles[slot] == nullptr)
        return INVALID_HANDLE_VALUE;
    return openFiles[slot];
}

// NtCreateFile opens a name relative to a folder's handle, as openat does; the Win32
// functions only take whole paths.
typedef NTSTATUS(NTAPI* NtCreateFileCall)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
    ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

NtCreateFileCall NtCreateFileEntry()
{
    static NtCreateFileCall call
        = (NtCreateFileCall)(void (*)())GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile");
    return call;
}

// The name in the folder, itself and never what a reparse point leads to; null when
// it cannot be opened (or made, by disposition).
HANDLE OpenBeneath(
    HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options)
{
    NtCreateFileCall create = NtCreateFileEntry();
    if (!create || name.empty() || name.size() > 0x7FFF)
        return nullptr;
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = text.MaximumLength = (USHORT)(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status;
    HANDLE opened = nullptr;
    NTSTATUS result = create(&opened, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
        disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    return result >= 0 ? opened : nullptr;
}

enum : ULONG { SHARE_NO_DELETE = FILE_SHARE_READ | FILE_SHARE_WRITE, SHARE_ALL = SHARE_NO_DELETE | FILE_SHARE_DELETE };

HANDLE confinementHandle = INVALID_HANDLE_VALUE; // the confinement folder, once it exists
std::wstring confinementFinal; // where its handle really lies, as the system names it

std::wstring FinalPath(HANDLE file)
{
    wchar_t path[1024];
    DWORD length = GetFinalPathNameByHandleW(file, path, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length > 0 && length < 1024 ? std::wstring(path, length) : std::wstring();
}

// The confinement folder's handle, opened once (as the user named it) so that what
// happens to its path later changes nothing, and held so that it is neither renamed
// nor removed during the run; invalid while it is not there.
HANDLE ConfinementHandle()
{
    if (confinementHandle != INVALID_HANDLE_VALUE)
        return confinementHandle;
    confinementHandle
        = CreateFileW(Wide(confinement).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
            SHARE_NO_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    confinementFinal = confinementHandle == INVALID_HANDLE_VALUE ? std::wstring() : FinalPath(confinementHandle);
    if (!confinementFinal.empty() && confinementFinal.back() != L'\\')
        confinementFinal += L'\\';
    return confinementHandle;
}

DWORD AttributesOf(HANDLE file)
{
    FILE_ATTRIBUTE_TAG_INFO info;
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info))
        return INVALID_FILE_ATTRIBUTES;
    return info.FileAttributes;
}

// Whether an opened item is no reparse point and lies below the confinement folder.
// Windows opens a reparse point itself and marks it; Wine follows a link made on the
// Linux side even so, and only the final path shows where the handle leads.
bool IsInside(HANDLE item)
{
    DWORD attributes = AttributesOf(item);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        || confinementFinal.empty())
        return false;
    std::wstring path = FinalPath(item);
    return path.size() > confinementFinal.size()
        && CompareStringOrdinal(
               path.c_str(), (int)confinementFinal.size(), confinementFinal.c_str(), (int)confinementFinal.size(), TRUE)
        == CSTR_EQUAL;
}

// The folders opened on the way to a name, closed together once it is made.
struct FolderChain {
    std::vector<HANDLE> held;
    FolderChain() = default;
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;
    ~FolderChain()
    {
        for (HANDLE folder : held)
            CloseHandle(folder);
    }
};

std::string BeneathPrefix() { return IsSeparator(confinement.back()) ? confinement : confinement + "\\"; }

// The folder that holds a path the core creates below the confinement folder, opened
// from its handle one folder at a time and checked; name gets the last component.
// Null when the path is not below it, a name holds a stream (':') or a folder on the
// way is missing, a reparse point, outside or not a folder.
HANDLE OpenParentBeneath(const std::string& path, std::wstring& name, FolderChain& chain)
{
    std::string prefix = BeneathPrefix();
    if (path.compare(0, prefix.size(), prefix) != 0 || ConfinementHandle() == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE folder = confinementHandle;
    for (size_t at = prefix.size();;) {
        size_t end = path.find('\\', at);
        std::string part = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part == ".." || part.find(':') != std::string::npos)
            return nullptr;
        if (end == std::string::npos) {
            if (part.empty() || part == ".")
                return nullptr;
            name = Wide(part);
            return folder;
        }
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        HANDLE next = OpenBeneath(folder, Wide(part), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
            SHARE_NO_DELETE, FILE_OPEN, FILE_DIRECTORY_FILE);
        if (!next)
            return nullptr;
        chain.held.push_back(next);
        if (!IsInside(next))
            return nullptr;
        folder = next;
    }
}

// The folder of a path that is not confined, opened by its path.
HANDLE OpenParentOf(const std::string& path, std::wstring& name, FolderChain& chain)
{
    size_t cut = path.find_last_of("\\:");
    std::string parent = cut == std::string::npos ? "." : path.substr(0, cut + 1);
    if (parent.size() > 1 && parent.back() == '\\' && parent[parent.size() - 2] != ':')
        parent.pop_back();
    name = Wide(path.substr(cut == std::string::npos ? 0 : cut + 1));
    HANDLE folder = CreateFileW(Wide(parent).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE, SHARE_NO_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return nullptr;
    chain.held.push_back(folder);
    return folder;
}

// Makes a file, a folder or whatever make does, by its name in the folder that holds
// host: below the confinement folder through the checked chain, else by its path.
template <typename Make>
auto InItsFolder(const std::string& host, Make make, decltype(make(nullptr, std::wstring())) failure)
{
    FolderChain chain;
    std::wstring name;
    HANDLE folder = confinement.empty() ? OpenParentOf(host, name, chain) : OpenParentBeneath(host, name, chain);
    if (!folder || name.empty())
        return failure;
    return make(folder, name);
}

bool MarkForDeletion(HANDLE item)
{
    FILE_DISPOSITION_INFO info = {};
    info.DeleteFile = TRUE;
    return SetFileInformationByHandle(item, FileDispositionInfo, &info, sizeof info) != 0;
}

// What was just made, kept only where it belongs. Windows makes a name relative to the
// folder's handle itself; Wine goes by the folder's path again, which a link swapped
// in from the Linux side may have led out, so the new item is looked at and, outside,
// removed before anything is written to it.
HANDLE KeptInside(HANDLE made)
{
    if (!made || confinement.empty() || IsInside(made))
        return made;
    MarkForDeletion(made);
    CloseHandle(made);
    return nullptr;
}

// Never through a reparse point, never over anything that is there.
FileHandle CreateNew(HANDLE folder, const std::wstring& name)
{
    return Register(KeptInside(OpenBeneath(
        folder, name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, FILE_CREATE, FILE_NON_DIRECTORY_FILE)));
}

bool SetAttributes(HANDLE item, DWORD attributes)
{
    FILE_BASIC_INFO info = {};
    info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(item, FileBasicInfo, &info, sizeof info) != 0;
}

// Removes what the name holds, a folder aside: a reparse point itself, never what it
// leads to; a read-only file inside loses the attribute first, as the core asked
// before it replaces a file. False when something stays that is no folder.
bool RemoveAllButFolder(HANDLE folder, const std::wstring& name)
{
    HANDLE item
        = OpenBeneath(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, SHARE_ALL, FILE_OPEN, 0);
    if (!item)
        return true; // nothing there, or nothing this can open: the create says which
    DWORD attributes = AttributesOf(item);
    bool folderItself = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
        && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    bool removed = folderItself || MarkForDeletion(item);
    if (!removed && (attributes & FILE_ATTRIBUTE_READONLY) && IsInside(item))
        removed = SetAttributes(item, attributes & ~FILE_ATTRIBUTE_READONLY) && MarkForDeletion(item);
    CloseHandle(item);
    return removed;
}

} // namespace

std::string HostPath(const char* path)
{
    bool onDisk = !driveFolder.empty() && (path[0] == 'A' || path[0] == 'a') && path[1] == ':';
    std::string host = onDisk ? path + 2 : path;
    for (char& c : host)
        if (c == '/')
            c = '\\';
    if (!onDisk)
        return host;
    host.erase(0, host.find_first_not_of('\\') == std::string::npos ? host.size() : host.find_first_not_of('\\'));
    return driveFolder + "\\" + host; // the file system finds names without regard to case
}

FileHandle SysOpenFile(const char* path, int mode, int)
{
    DWORD share = mode == OPEN_SHARE_DENY_WRITE ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    return Register(CreateFileW(
        Wide(HostPath(path)).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The core asks before it replaces a file, so whatever is there goes: a reparse point
// is never written through, and a file with other names (hard links) keeps its contents.
FileHandle SysCreateFile(const char* path, int)
{
    auto replace = [](HANDLE folder, const std::wstring& name) -> FileHandle {
        if (!RemoveAllButFolder(folder, name))
            return FILE_ERROR;
        return CreateNew(folder, name);
    };
    return InItsFolder(HostPath(path), replace, (FileHandle)FILE_ERROR);
}

FileHandle SysCreateNewFile(const char* path, int)
{
    return InItsFolder(HostPath(path), CreateNew, (FileHandle)FILE_ERROR);
}

int SysReadFile(FileHandle file, void* buffer, unsigned count)
{
    unsigned done = 0;
    while (done < count) {
        DWORD read = 0;
        if (!ReadFile(Handle(file), (char*)buffer + done, count - done, &read, nullptr))
            return FILE_ERROR;
        if (read == 0)
            break;
        done += read;
    }
    return (int)done;
}

int SysWriteFile(FileHandle file, const void* buffer, unsigned count)
{
    DWORD written = 0;
    return WriteFile(Handle(file), buffer, count, &written, nullptr) ? (int)written : FILE_ERROR;
}

long SysSeekFile(FileHandle file, long offset, int origin)
{
    DWORD method = origin == SEEK_FROM_START ? FILE_BEGIN : origin == SEEK_FROM_CURRENT ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance, at;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(Handle(file), distance, &at, method) || at.QuadPart > 0x7FFFFFFF)
        return FILE_ERROR; // a long holds 31 bits here, as in the stub
    return (long)at.QuadPart;
}

void SysCloseFile(FileHandle file)
{
    HANDLE handle = Handle(file);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(handle);
    openFiles[(size_t)file - FIRST_FILE_HANDLE] = nullptr;
}

int SysGetEnvironment(const char* name, char* buffer, int size)
{
    std::wstring wideName = Wide(name);
    DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length == 0)
        return 0;
    std::wstring value(length, L'\0');
    length = GetEnvironmentVariableW(wideName.c_str(), &value[0], length);
    std::string utf8 = Utf8(value.c_str(), (int)length);
    if ((int)utf8.size() >= size)
        return (int)utf8.size() + 1; // as GetEnvironmentVariableA: the size needed
    memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return (int)utf8.size();
}

// A reparse point counts as there even when it leads nowhere, so that replacing it is
// asked; a link to a folder or a junction is a folder.
bool SysPathExists(const char* path, bool* isFolder, int)
{
    DWORD attributes = GetFileAttributesW(Wide(HostPath(path)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (isFolder)
        *isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

// The destination itself and the folders above it are made as the user named them.
bool SysMakeFolder(const char* path, int)
{
    std::string host = HostPath(path);
    std::string folder = !host.empty() && IsSeparator(host.back()) ? host : host + "\\";
    if (!confinement.empty() && BeneathPrefix().compare(0, folder.size(), folder) == 0)
        return CreateDirectoryW(Wide(host).c_str(), nullptr) != 0;
    auto make = [](HANDLE parent, const std::wstring& name) {
        HANDLE made = KeptInside(OpenBeneath(parent, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | DELETE,
            SHARE_ALL, FILE_CREATE, FILE_DIRECTORY_FILE));
        if (made)
            CloseHandle(made);
        return made != nullptr;
    };
    return InItsFolder(host, make, false);
}

// Through a handle of the file itself: a reparse point swapped in is never followed.
bool SysClearReadOnly(const char* path, int)
{
    auto clear = [](HANDLE folder, const std::wstring& name) {
        HANDLE file = OpenBeneath(
            folder, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, SHARE_ALL, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
        if (!file)
            return false;
        DWORD attributes = AttributesOf(file);
        bool cleared = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)
            && (confinement.empty() || IsInside(file)) && SetAttributes(file, attributes & ~FILE_ATTRIBUTE_READONLY);
        CloseHandle(file);
        return cleared;
    };
    return InItsFolder(HostPath(path), clear, false);
}

void HostConfineTo(const std::string& folder)
{
    if (confinementHandle != INVALID_HANDLE_VALUE)
        CloseHandle(confinementHandle);
    confinementHandle = INVALID_HANDLE_VALUE;
    confinementFinal.clear();
    confinement = folder;
    for (char& c : confinement)
        if (c == '/')
            c = '\\';
    // A root ("C:\", "\") keeps its separator.
    while (confinement.size() > 1 && IsSeparator(confinement.back())
        && !(confinement.size() == 3 && confinement[1] == ':'))
        confinement.pop_back();
}

void HostInsertDisk(const std::string& folder, const char* label)
{
    driveFolder = folder;
    for (char& c : driveFolder)
        if (c == '/')
            c = '\\';
    HostSetVolumeLabel(label);
}

// The disk a spanned set is read from is the folder in drive A:; other drives are the system's.
bool SysDriveExists(const char* root)
{
    bool driveA = (root[0] == 'A' || root[0] == 'a') && root[1] == ':';
    return driveA && !driveFolder.empty() ? true : GetDriveTypeW(Wide(root).c_str()) > DRIVE_NO_ROOT_DIR;
}

// As the stub stamps: the DOS time read in the zone's present offset from UTC.
void SysStampFileTime(FileHandle file, uint16_t dosDate, uint16_t dosTime)
{
    FILETIME local, utc;
    if (!DosDateTimeToFileTime(dosDate, dosTime, &local) || !LocalFileTimeToFileTime(&local, &utc))
        return; // the file keeps the time it was written at, never an undefined one
    SetFileTime(Handle(file), &utc, &utc, &utc);
}

// Names are opened relative to their folder, so only the system's own limit holds.
bool HostPathFits(const char* path) { return Wide(path).size() < 0x7FFF; }
