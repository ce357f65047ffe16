#include "tools/sfxmake/temporaries.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>
#include <csignal>
#include <cstring>
#include <cwchar>

#include "platform/host/host_seam.h"
#include "tools/common/host_os.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

// Fixed slots, so that the signal handler reads them without allocating.
enum { SLOTS = 8, PATH_ROOM = 4096 };
char slots[SLOTS][PATH_ROOM];
volatile sig_atomic_t removing;

#ifdef _WIN32
// Removes a file, or a folder with everything in it; a link or junction is removed
// itself, never what it leads to. Runs on the console's own thread.
void RemoveTree(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? INVALID_HANDLE_VALUE
                                                              : FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
                RemoveTree(path + L"\\" + found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

void RemovePath(const char* path) { RemoveTree(WidePath(path)); }
#else
// Removes name in parent, a folder with everything in it, with system calls only (the
// handler may run at any point of the run). A folder's depth is bounded by the names a
// self-extractor holds.
void RemoveAt(int parent, const char* name)
{
    if (unlinkat(parent, name, 0) == 0)
        return;
    int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    char buffer[2048];
    for (bool removed = true; removed;) { // read again from the start while removing
        removed = false;
        lseek(folder, 0, SEEK_SET);
        for (ssize_t n; (n = getdents64(folder, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const dirent64* entry = (const dirent64*)(buffer + at);
                at += entry->d_reclen;
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    RemoveAt(folder, entry->d_name);
                    removed = true;
                }
            }
    }
    close(folder);
    unlinkat(parent, name, AT_REMOVEDIR);
}

void RemovePath(const char* path) { RemoveAt(AT_FDCWD, path); }
#endif

void RemoveAll()
{
    removing = 1;
    for (char* slot : slots)
        if (slot[0]) {
            RemovePath(slot);
            slot[0] = 0;
        }
    removing = 0;
}

#ifdef _WIN32
std::atomic<bool> stopRequested {false};

bool AnyTemporary()
{
    for (const char* slot : slots)
        if (slot[0])
            return true;
    return false;
}

// Ctrl+C, Ctrl+Break, the console closed, the user logging off: the system then ends
// the process, as it would have without this handler. Runs on a thread of its own
// while the program goes on: an extraction under way (the check) is stopped first,
// since Windows deletes no file and no folder that it holds open; the run then fails
// and removes what it made, as a failed run does. What is left after a few seconds
// is removed here.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    stopRequested = true;
    HostStopRuns();
    for (int waited = 0; waited < 40 && AnyTemporary(); ++waited)
        Sleep(100);
    if (!removing)
        RemoveAll();
    return FALSE;
}
#else
void OnSignal(int signal)
{
    if (!removing)
        RemoveAll();
    // Ends as the signal would have ended it, so that the caller sees why.
    ::signal(signal, SIG_DFL);
    raise(signal);
}
#endif

} // namespace

void RemoveTemporariesOnSignal()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigfillset(&action.sa_mask); // one handler at a time
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before;
        // A signal ignored from the start (nohup, a background job) stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
#endif
}

void AddTemporary(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_ROOM)
        throw BuildError(path + ": the path is too long for a temporary file");
    for (char* slot : slots)
        if (!slot[0]) {
            // The handler sees the slot only once its path is whole.
            std::memcpy(slot + 1, path.c_str() + 1, path.size());
            std::atomic_signal_fence(std::memory_order_seq_cst);
            slot[0] = path[0];
            return;
        }
    throw BuildError(path + ": too many temporary files at once");
}

void ForgetTemporary(const std::string& path)
{
    for (char* slot : slots)
        if (slot[0] && path == slot)
            slot[0] = 0;
}

void RemoveTemporaries() { RemoveAll(); }

bool StopRequested()
{
#ifdef _WIN32
    return stopRequested;
#else
    return false;
#endif
}
