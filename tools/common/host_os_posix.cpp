#include "tools/common/host_os.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void WriteText(FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

bool IsTerminal(FILE* stream) { return isatty(fileno(stream)) != 0; }

std::string ExecutableFolder()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? fs::path(std::string(buffer, (size_t)n)).parent_path().string() : ".";
}

int ProcessorCount()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, (int)sysconf(_SC_NPROCESSORS_ONLN));
}

std::string TemporaryRoot()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

namespace {

void Describe(const struct stat& info, FileFacts& facts)
{
    facts.link = S_ISLNK(info.st_mode);
    facts.folder = S_ISDIR(info.st_mode);
    facts.regular = S_ISREG(info.st_mode);
    facts.size = (uint64_t)info.st_size;
    facts.device = info.st_dev;
    facts.inode = info.st_ino;
    facts.mtime = info.st_mtime;
    facts.mtimeNanoseconds = info.st_mtim.tv_nsec;
}

} // namespace

bool PathFacts(const std::string& path, bool followLink, FileFacts& facts)
{
    struct stat info;
    if ((followLink ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0)
        return false;
    Describe(info, facts);
    return true;
}

bool OpenFileFacts(int fd, FileFacts& facts)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return false;
    Describe(info, facts);
    return true;
}

std::string LinkTargetBelow(const std::string& link, const std::string& root)
{
    std::error_code error;
    fs::path target = fs::canonical(link, error);
    std::string inside = fs::canonical(root).string() + "/";
    if (error || target.string().rfind(inside, 0) != 0 || !fs::is_regular_file(target))
        return "";
    return target.string();
}

int OpenNoFollow(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }

bool FolderWritable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

long long ReadAt(int fd, void* into, size_t count, uint64_t offset)
{
    ssize_t n;
    do
        n = pread(fd, into, count, (off_t)offset);
    while (n < 0 && errno == EINTR);
    return n;
}

long long WriteAt(int fd, const void* from, size_t count, uint64_t offset)
{
    ssize_t n;
    do
        n = pwrite(fd, from, count, (off_t)offset);
    while (n < 0 && errno == EINTR);
    return n;
}

long long CopyRange(int from, uint64_t& at, int to, size_t count)
{
    loff_t in = (loff_t)at;
    ssize_t n;
    do
        n = copy_file_range(from, &in, to, nullptr, count, 0);
    while (n < 0 && errno == EINTR);
    at = (uint64_t)in;
    return n;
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

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

std::string MakeTemporaryFolder(const std::string& prefix)
{
    std::string pattern = prefix + "XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : "";
}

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
