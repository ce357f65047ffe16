#include "tools/common/host_os.h"

#include <windows.h>

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

namespace {

HANDLE SystemHandle(int fd) { return (HANDLE)_get_osfhandle(fd); }

OVERLAPPED At(uint64_t offset)
{
    OVERLAPPED at = {};
    at.Offset = (DWORD)offset;
    at.OffsetHigh = (DWORD)(offset >> 32);
    return at;
}

// errno for the last Windows error, for the messages strerror makes.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        return EIO;
    }
}

int Failed()
{
    errno = ErrnoOf(GetLastError());
    return -1;
}

// A descriptor for the handle (which it then owns), or -1 with errno set.
int Descriptor(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE)
        return Failed();
    int fd = _open_osfhandle((intptr_t)handle, _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

// 16 random hex digits, for names nobody can guess.
std::wstring RandomSuffix()
{
    uint8_t bytes[8];
    RandomBytes(bytes, sizeof bytes);
    std::wstring suffix;
    for (uint8_t byte : bytes) {
        suffix += L"0123456789abcdef"[byte >> 4];
        suffix += L"0123456789abcdef"[byte & 15];
    }
    return suffix;
}

// One call moves at most this much, well within a DWORD.
constexpr size_t kChunk = 1u << 30;

} // namespace

std::wstring WidePath(const std::string& utf8)
{
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring wide((size_t)units, L'\0');
    if (units > 0)
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), (int)utf8.size(), &wide[0], units);
    return wide;
}

std::string Utf8Text(const std::wstring& wide)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    std::string utf8((size_t)bytes, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

long long ReadAt(int fd, void* into, size_t count, uint64_t offset)
{
    OVERLAPPED at = At(offset);
    DWORD done = 0;
    if (ReadFile(SystemHandle(fd), into, (DWORD)(count < kChunk ? count : kChunk), &done, &at))
        return done;
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    errno = EIO;
    return -1;
}

long long WriteAt(int fd, const void* from, size_t count, uint64_t offset)
{
    OVERLAPPED at = At(offset);
    DWORD done = 0;
    if (WriteFile(SystemHandle(fd), from, (DWORD)(count < kChunk ? count : kChunk), &done, &at))
        return done;
    errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
    return -1;
}

bool TruncateFile(int fd, uint64_t size)
{
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = (LONGLONG)size;
    return SetFileInformationByHandle(SystemHandle(fd), FileEndOfFileInfo, &end, sizeof end) != 0;
}

// Windows has no nameless files: a hidden one that the system deletes when the
// descriptor closes, whatever ends the process.
int OpenScratchFile(const std::string& folder)
{
    std::wstring path = WidePath(folder) + L"\\.sfxmake-" + RandomSuffix();
    return Descriptor(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

int CreateBeside(const std::string& path, std::string& temporary)
{
    std::wstring suffix = L".partial-" + RandomSuffix();
    temporary = path + Utf8Text(suffix);
    // CREATE_NEW makes the file where nothing was and never follows a link to do it.
    return Descriptor(CreateFileW(WidePath(temporary).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool FlushToDisk(int fd) { return FlushFileBuffers(SystemHandle(fd)) || Failed(); }

bool RenameOver(const std::string& from, const std::string& to)
{
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        || Failed();
}

bool RemoveFile(const std::string& path) { return DeleteFileW(WidePath(path).c_str()) || Failed(); }

std::string RandomBytes(uint8_t* bytes, size_t count)
{
    if (BCryptGenRandom(nullptr, bytes, (ULONG)count, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return "the system's random source failed";
    return "";
}
