#include "tools/sfxmake/temporaries.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstring>

#include "tools/sfxmake/zip_archive.h"

#ifdef _WIN32 // placeholder until the Windows side is written
namespace {
enum { SLOTS = 8, PATH_ROOM = 4096 };
char slots[SLOTS][PATH_ROOM];
void RemoveAll() { }
} // namespace
void RemoveTemporariesOnSignal() { }
#else
namespace {

// Fixed slots, so that the signal handler reads them without allocating.
enum { SLOTS = 8, PATH_ROOM = 4096 };
char slots[SLOTS][PATH_ROOM];
volatile sig_atomic_t removing;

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

void RemoveAll()
{
    removing = 1;
    for (char* slot : slots)
        if (slot[0]) {
            RemoveAt(AT_FDCWD, slot);
            slot[0] = 0;
        }
    removing = 0;
}

void OnSignal(int signal)
{
    if (!removing)
        RemoveAll();
    // Ends as the signal would have ended it, so that the caller sees why.
    ::signal(signal, SIG_DFL);
    raise(signal);
}

} // namespace

void RemoveTemporariesOnSignal()
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigfillset(&action.sa_mask); // one handler at a time
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before;
        // A signal ignored from the start (nohup, a background job) stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

#endif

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
