#include "tools/common/host_os.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

long long ReadAt(int fd, void* into, size_t count, uint64_t offset) { return pread(fd, into, count, (off_t)offset); }

long long WriteAt(int fd, const void* from, size_t count, uint64_t offset)
{
    return pwrite(fd, from, count, (off_t)offset);
}

bool TruncateFile(int fd, uint64_t size) { return ftruncate(fd, (off_t)size) == 0; }

int OpenScratchFile(const std::string& folder)
{
    int file = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0)
        return file;
    // File systems without unnamed files: a named one, unlinked at once.
    std::string pattern = folder + "/.sfxmake-XXXXXX";
    file = mkostemp(&pattern[0], O_CLOEXEC);
    if (file >= 0)
        unlink(pattern.c_str());
    return file;
}

int CreateBeside(const std::string& path, std::string& temporary)
{
    temporary = path + ".partial-XXXXXX";
    int file = mkstemp(&temporary[0]);
    if (file < 0)
        return -1;
    if (fchmod(file, 0755) != 0) { // a program, runnable where that matters
        int error = errno;
        close(file);
        unlink(temporary.c_str());
        errno = error;
        return -1;
    }
    return file;
}

bool FlushToDisk(int fd) { return fsync(fd) == 0; }

bool RenameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

std::string RandomBytes(uint8_t* bytes, size_t count)
{
    while (count) {
        ssize_t n = getrandom(bytes, count, 0);
        if (n < 0 && errno != EINTR)
            return std::strerror(errno);
        if (n > 0) {
            bytes += n;
            count -= (size_t)n;
        }
    }
    return "";
}
