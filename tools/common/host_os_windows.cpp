#include "tools/common/host_os.h"

#include <windows.h>

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>

namespace {

HANDLE SystemHandle(int fd) { return (HANDLE)_get_osfhandle(fd); }

// errno for the last Windows error, for the messages strerror makes.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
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
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

// Sets errno from the last Windows error; false, for the callers' returns.
bool Failed()
{
    errno = ErrnoOf(GetLastError());
    return false;
}

// A descriptor that owns the handle, or -1 with errno set.
int Descriptor(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) {
        Failed();
        return -1;
    }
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
    uint8_t bytes[8] = {};
    RandomBytes(bytes, sizeof bytes);
    std::wstring suffix;
    for (uint8_t byte : bytes) {
        suffix += L"0123456789abcdef"[byte >> 4];
        suffix += L"0123456789abcdef"[byte & 15];
    }
    return suffix;
}

OVERLAPPED At(uint64_t offset)
{
    OVERLAPPED at = {};
    at.Offset = (DWORD)offset;
    at.OffsetHigh = (DWORD)(offset >> 32);
    return at;
}

// One call moves at most this much, well within a DWORD.
constexpr size_t kChunk = 1u << 30;

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle for reading a file's or folder's attributes, through a link or of the link
// itself.
HANDLE OpenForFacts(const std::string& path, bool followLink)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

bool HandleFacts(HANDLE handle, FileFacts& facts)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return Failed();
    facts.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.folder = !facts.link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regular = !facts.link && !facts.folder && GetFileType(handle) == FILE_TYPE_DISK;
    facts.size = (uint64_t)info.nFileSizeHigh << 32 | info.nFileSizeLow;
    facts.device = info.dwVolumeSerialNumber;
    facts.inode = (uint64_t)info.nFileIndexHigh << 32 | info.nFileIndexLow;
    // 100-nanosecond steps since 1601.
    uint64_t ticks = (uint64_t)info.ftLastWriteTime.dwHighDateTime << 32 | info.ftLastWriteTime.dwLowDateTime;
    const uint64_t kUnixEpoch = 116444736000000000ull;
    int64_t sinceEpoch = (int64_t)(ticks - kUnixEpoch);
    facts.mtime = sinceEpoch >= 0 ? sinceEpoch / 10000000 : -((-sinceEpoch + 9999999) / 10000000);
    facts.mtimeNanoseconds = (long)((sinceEpoch - facts.mtime * 10000000) * 100);
    return true;
}

// The path the handle's file has once every link on the way is resolved.
std::wstring FinalPath(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetFinalPathNameByHandleW(handle, &path[0], (DWORD)path.size(), FILE_NAME_NORMALIZED);
        if (length == 0)
            return L"";
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

} // namespace

std::wstring WidePath(const std::string& utf8)
{
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring wide((size_t)units, L'\0');
    if (units > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &wide[0], units);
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

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8Text(wide[i]));
    LocalFree(wide);
    return arguments;
}

namespace {

bool IsConsole(FILE* stream, HANDLE& console)
{
    DWORD mode;
    console = SystemHandle(_fileno(stream));
    return console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode);
}

} // namespace

void WriteText(FILE* stream, const std::string& text)
{
    HANDLE console;
    if (!IsConsole(stream, console)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    std::fflush(stream);
    std::wstring wide = WidePath(text);
    for (size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        DWORD count = (DWORD)std::min<size_t>(wide.size() - done, 8192);
        if (!WriteConsoleW(console, wide.data() + done, count, &written, nullptr) || written == 0)
            break;
        done += written;
    }
}

// A console counts as a terminal once it takes the progress line's control sequences
// (Windows 10 and later); an older one gets the lines written for logs.
bool IsTerminal(FILE* stream)
{
    HANDLE console;
    DWORD mode = 0;
    if (!IsConsole(stream, console) || !GetConsoleMode(console, &mode))
        return false;
    const DWORD kVirtualTerminal = 0x0004; // ENABLE_VIRTUAL_TERMINAL_PROCESSING
    return (mode & kVirtualTerminal) || SetConsoleMode(console, mode | kVirtualTerminal);
}

std::string ExecutableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &path[0], (DWORD)path.size());
        if (length == 0)
            return ".";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? "." : Utf8Text(path.substr(0, slash));
}

int ProcessorCount()
{
    DWORD_PTR process = 0, system = 0;
    int count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1)
            ++count;
    if (count == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        count = (int)info.dwNumberOfProcessors;
    }
    return count > 0 ? count : 1;
}

std::string TemporaryRoot()
{
    wchar_t path[MAX_PATH + 2];
    DWORD length = GetTempPathW(MAX_PATH + 2, path);
    if (length == 0 || length > MAX_PATH + 1)
        return ".";
    while (length > 3 && (path[length - 1] == L'\\' || path[length - 1] == L'/'))
        --length;
    return Utf8Text(std::wstring(path, length));
}

bool PathFacts(const std::string& path, bool followLink, FileFacts& facts)
{
    HANDLE handle = OpenForFacts(path, followLink);
    if (handle == INVALID_HANDLE_VALUE)
        return Failed();
    bool known = HandleFacts(handle, facts);
    CloseHandle(handle);
    return known;
}

bool OpenFileFacts(int fd, FileFacts& facts) { return HandleFacts(SystemHandle(fd), facts); }

// Windows resolves links, junctions and mount points alike; the file's final path
// and the folder's are compared as the system gives them.
std::string LinkTargetBelow(const std::string& link, const std::string& root)
{
    HANDLE target = OpenForFacts(link, true);
    if (target == INVALID_HANDLE_VALUE)
        return "";
    FileFacts facts;
    std::wstring targetPath = HandleFacts(target, facts) && facts.regular ? FinalPath(target) : L"";
    CloseHandle(target);
    HANDLE folder = OpenForFacts(root, true);
    if (folder == INVALID_HANDLE_VALUE)
        return "";
    std::wstring inside = FinalPath(folder);
    CloseHandle(folder);
    if (targetPath.empty() || inside.empty())
        return "";
    inside += L"\\";
    return targetPath.compare(0, inside.size(), inside) == 0 ? Utf8Text(targetPath) : "";
}

int OpenNoFollow(const std::string& path)
{
    HANDLE handle = CreateFileW(
        WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Failed();
        return -1;
    }
    FileFacts facts;
    if (!HandleFacts(handle, facts) || facts.link) {
        CloseHandle(handle);
        errno = facts.link ? ELOOP : errno;
        return -1;
    }
    return Descriptor(handle);
}

bool FolderWritable(const std::string& folder)
{
    int probe = OpenScratchFile(folder);
    if (probe < 0)
        return false;
    _close(probe);
    return true;
}

long long ReadAt(int fd, void* into, size_t count, uint64_t offset)
{
    OVERLAPPED at = At(offset);
    DWORD done = 0;
    if (ReadFile(SystemHandle(fd), into, (DWORD)(count < kChunk ? count : kChunk), &done, &at))
        return done;
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    Failed();
    return -1;
}

long long WriteAt(int fd, const void* from, size_t count, uint64_t offset)
{
    OVERLAPPED at = At(offset);
    DWORD done = 0;
    if (WriteFile(SystemHandle(fd), from, (DWORD)(count < kChunk ? count : kChunk), &done, &at))
        return done;
    Failed();
    return -1;
}

long long CopyRange(int, uint64_t&, int, size_t)
{
    errno = ENOSYS;
    return -1;
}

bool TruncateFile(int fd, uint64_t size)
{
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = (LONGLONG)size;
    return SetFileInformationByHandle(SystemHandle(fd), FileEndOfFileInfo, &end, sizeof end) || Failed();
}

// Windows has no nameless files: a hidden one that the system deletes when its last
// handle closes, whatever ends the process.
int OpenScratchFile(const std::string& folder)
{
    std::wstring path = WidePath(folder) + L"\\.sfxmake-" + RandomSuffix();
    return Descriptor(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

int CreateBeside(const std::string& path, std::string& temporary)
{
    temporary = path + Utf8Text(L".partial-" + RandomSuffix());
    // CREATE_NEW makes the file where nothing was and never follows a link to do it.
    return Descriptor(CreateFileW(WidePath(temporary).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool FlushToDisk(int fd) { return FlushFileBuffers(SystemHandle(fd)) || Failed(); }

bool RenameOver(const std::string& from, const std::string& to)
{
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        || Failed();
}

bool RemoveFile(const std::string& path) { return DeleteFileW(WidePath(path).c_str()) || Failed(); }

bool MakeFolder(const std::string& path) { return CreateDirectoryW(WidePath(path).c_str(), nullptr) || Failed(); }

// The folder takes the access rules of the one it is made in (the user's TEMP is the
// user's own).
std::string MakeTemporaryFolder(const std::string& prefix)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string path = prefix + Utf8Text(RandomSuffix());
        if (CreateDirectoryW(WidePath(path).c_str(), nullptr))
            return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    Failed();
    return "";
}

std::string RandomBytes(uint8_t* bytes, size_t count)
{
    if (BCryptGenRandom(nullptr, bytes, (ULONG)count, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return "the system's random source failed";
    return "";
}
