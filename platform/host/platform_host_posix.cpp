// The file-system side of the host seam on Linux: POSIX files, every one the core
// creates confined below the destination through descriptors, never through a link.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>
#include <string>

#include "platform/host/host_seam.h"
#include "platform/host/host_system.h"
#include "platform/platform.h"

namespace {

std::string confinement; // empty: paths are not confined
std::string driveFolder; // the disk in drive A:; empty: no disk

// Handles 0 to 2 are never handed out: 0 means "no file" to the core.
FileHandle AboveStandardStreams(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool OnDriveA(const char* path) { return (path[0] == 'A' || path[0] == 'a') && path[1] == ':'; }

// A file on the disk in drive A:, found as a FAT disk finds it: without regard to case.
std::string OnTheDisk(const std::string& relative)
{
    std::string path = driveFolder + "/" + relative;
    struct stat info;
    if (relative.empty() || relative.find('/') != std::string::npos || lstat(path.c_str(), &info) == 0)
        return path;
    if (DIR* folder = opendir(driveFolder.c_str())) {
        while (dirent* entry = readdir(folder))
            if (strcasecmp(entry->d_name, relative.c_str()) == 0) {
                path = driveFolder + "/" + entry->d_name;
                break;
            }
        closedir(folder);
    }
    return path;
}

int confinementHandle = -1; // the confinement folder, once it exists

// The confinement folder's handle, opened once (as the user named it) so that what
// happens to its path later changes nothing; -1 while it is not there.
int ConfinementHandle()
{
    if (confinementHandle < 0)
        confinementHandle = open(confinement.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return confinementHandle;
}

// The folder that holds a path the core creates below the confinement folder, opened
// from its handle one folder at a time, never through a link, so that nothing swapped
// in on the way can lead out; name gets the last component. -1 when the path is not
// below it or a folder on the way is missing, a link or not a folder.
int OpenParentBeneath(const std::string& path, std::string& name)
{
    std::string prefix = confinement == "/" ? "/" : confinement + "/";
    if (path.compare(0, prefix.size(), prefix) != 0 || ConfinementHandle() < 0)
        return -1;
    int folder = fcntl(confinementHandle, F_DUPFD_CLOEXEC, 3);
    for (size_t at = prefix.size(); folder >= 0;) {
        size_t end = path.find('/', at);
        std::string part = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part == "..")
            break;
        if (end == std::string::npos) {
            if (part.empty() || part == ".")
                break;
            name = part;
            return folder;
        }
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        int next = openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    if (folder >= 0)
        close(folder);
    return -1;
}

} // namespace

std::string HostPath(const char* path)
{
    bool onDisk = !driveFolder.empty() && OnDriveA(path);
    std::string host = onDisk ? path + 2 : path;
    for (char& c : host)
        if (c == '\\')
            c = '/';
    if (!onDisk)
        return host;
    host.erase(0, host.find_first_not_of('/') == std::string::npos ? host.size() : host.find_first_not_of('/'));
    return OnTheDisk(host);
}

FileHandle SysOpenFile(const char* path, int, int)
{
    return AboveStandardStreams(open(HostPath(path).c_str(), O_RDONLY | O_CLOEXEC));
}

namespace {

// Never through a link, never over anything that is there.
FileHandle CreateNew(int folder, const char* name)
{
    return AboveStandardStreams(openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

// Makes a file, a folder or whatever make does, by its name in the folder that holds
// host: below the confinement folder through its handle, else by its path.
template <typename Make> auto InItsFolder(const std::string& host, Make make, decltype(make(0, "")) failure)
{
    if (confinement.empty())
        return make(AT_FDCWD, host.c_str());
    std::string name;
    int folder = OpenParentBeneath(host, name);
    if (folder < 0)
        return failure;
    auto made = make(folder, name.c_str());
    close(folder);
    return made;
}

} // namespace

// The core asks before it replaces a file, so whatever is there goes: a link is never
// written through, and a file with other names (hard links) keeps its contents.
FileHandle SysCreateFile(const char* path, int)
{
    auto replace = [](int folder, const char* name) -> FileHandle {
        struct stat info;
        if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode)
            && unlinkat(folder, name, 0) != 0)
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
        ssize_t n = read(file, (char*)buffer + done, count - done);
        if (n < 0)
            return FILE_ERROR;
        if (n == 0)
            break;
        done += (unsigned)n;
    }
    return (int)done;
}

int SysWriteFile(FileHandle file, const void* buffer, unsigned count)
{
    ssize_t n = write(file, buffer, count);
    return n < 0 ? FILE_ERROR : (int)n;
}

long SysSeekFile(FileHandle file, long offset, int origin)
{
    int whence = origin == SEEK_FROM_START ? SEEK_SET : origin == SEEK_FROM_CURRENT ? SEEK_CUR : SEEK_END;
    off_t at = lseek(file, offset, whence);
    if (at < 0)
        return FILE_ERROR;
    return (long)at;
}

void SysCloseFile(FileHandle file) { close(file); }

int SysGetEnvironment(const char* name, char* buffer, int size)
{
    const char* value = getenv(name);
    if (!value)
        return 0;
    int length = (int)strlen(value);
    if (length >= size)
        return length + 1; // as GetEnvironmentVariableA: the size needed
    memcpy(buffer, value, (size_t)length + 1);
    return length;
}

// A link counts as there even when it leads nowhere, so that replacing it is asked.
bool SysPathExists(const char* path, bool* isFolder, int)
{
    std::string host = HostPath(path);
    struct stat info;
    if (lstat(host.c_str(), &info) != 0)
        return false;
    if (isFolder)
        *isFolder = S_ISDIR(info.st_mode) || (stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    return true;
}

// The destination itself and the folders above it are made as the user named them.
bool SysMakeFolder(const char* path, int)
{
    std::string host = HostPath(path);
    bool onTheWay = (confinement + "/").compare(0, host.size() + 1, host + "/") == 0;
    if (onTheWay)
        return mkdir(host.c_str(), 0755) == 0;
    auto make = [](int folder, const char* name) { return mkdirat(folder, name, 0755) == 0; };
    return InItsFolder(host, make, false);
}

// A file without write permission stands for a read-only one; SysCreateFile replaces
// it anyway, so this only gives the permission back.
bool SysClearReadOnly(const char* path, int)
{
    // Through a descriptor of the file itself: a link swapped in is never followed.
    auto clear = [](int folder, const char* name) {
        int file = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            return false;
        struct stat info;
        bool cleared = fstat(file, &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR)
            && fchmod(file, info.st_mode | S_IWUSR) == 0;
        close(file);
        return cleared;
    };
    return InItsFolder(HostPath(path), clear, false);
}

void HostConfineTo(const std::string& folder)
{
    if (confinementHandle >= 0)
        close(confinementHandle);
    confinementHandle = -1;
    confinement = folder;
    while (confinement.size() > 1 && confinement.back() == '/')
        confinement.pop_back();
}

void HostInsertDisk(const std::string& folder, const char* label)
{
    driveFolder = folder;
    HostSetVolumeLabel(label);
}

void SysStampFileTime(FileHandle file, uint16_t dosDate, uint16_t dosTime)
{
    struct tm local = {};
    local.tm_year = 80 + (dosDate >> 9);
    local.tm_mon = ((dosDate >> 5) & 0xF) - 1;
    local.tm_mday = dosDate & 0x1F;
    local.tm_hour = dosTime >> 11;
    local.tm_min = (dosTime >> 5) & 0x3F;
    local.tm_sec = (dosTime & 0x1F) * 2;
    local.tm_isdst = -1;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mktime(&local);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    futimens(file, times);
}

bool SysDriveExists(const char*) { return false; } // the host has no drive letters

bool HostPathFits(const char* path) { return strlen(path) < PATH_MAX; }
