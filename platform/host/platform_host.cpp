// The seam on Linux: POSIX files, calloc, and scripted message boxes.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>
#include <deque>
#include <functional>

#include "base/utf8.h"
#include "platform/host/host_seam.h"
#include "platform/platform.h"

namespace {

std::deque<int> queuedAnswers;
int fallbackAnswer;
std::string* hostVolumeLabel; // null: no disk, no label
std::function<int(const HostBox&)> boxHandler;
std::vector<HostBox> boxes;
int boxesShown;
HostFeedback feedback;
std::string confinement; // empty: paths are not confined
std::string driveFolder; // the disk in drive A:; empty: no disk

// What the host keeps of boxes and status texts: a run of any length stays in bounds.
enum { RECORD_LIMIT = 1000 };

#ifndef _WIN32
// Handles 0 to 2 are never handed out: 0 means "no file" to the core.
FileHandle AboveStandardStreams(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}
#else
// Placeholder until the Windows side of the seam is written.
FileHandle AboveStandardStreams(int fd) { return fd; }
#endif

int FirstButton(unsigned type)
{
    switch (type & 0xF) {
    case BOX_ABORTRETRYIGNORE:
        return ANSWER_ABORT;
    case BOX_YESNOCANCEL:
    case BOX_YESNO:
        return ANSWER_YES;
    default:
        return ANSWER_OK;
    }
}

bool OnDriveA(const char* path) { return (path[0] == 'A' || path[0] == 'a') && path[1] == ':'; }

#ifndef _WIN32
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
#else
std::string OnTheDisk(const std::string& relative) { return driveFolder + "/" + relative; }
int confinementHandle = -1;
#endif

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

#ifndef _WIN32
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
#else
FileHandle SysOpenFile(const char* path, int, int)
{
    return AboveStandardStreams(open(HostPath(path).c_str(), O_RDONLY | O_BINARY));
}

FileHandle SysCreateFile(const char*, int) { return FILE_ERROR; }

FileHandle SysCreateNewFile(const char*, int) { return FILE_ERROR; }
#endif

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

void* SysAlloc(unsigned size) { return calloc(1, size ? size : 1); }

void SysFree(void* block) { free(block); }

int SysMessageBox(const char* text, const char* caption, unsigned type)
{
    HostBox box {text, caption, type};
    if (++boxesShown <= RECORD_LIMIT)
        boxes.push_back(box);
    if (boxHandler)
        return boxHandler(box);
    if (queuedAnswers.empty())
        return fallbackAnswer ? fallbackAnswer : FirstButton(type);
    int answer = queuedAnswers.front();
    queuedAnswers.pop_front();
    return answer;
}

void HostQueueAnswers(const std::vector<int>& answers) { queuedAnswers.assign(answers.begin(), answers.end()); }

void HostSetFallbackAnswer(int answer) { fallbackAnswer = answer; }

const std::vector<HostBox>& HostBoxes() { return boxes; }

int HostBoxesShown() { return boxesShown; }

void HostResetBoxes()
{
    boxes.clear();
    boxesShown = 0;
    queuedAnswers.clear();
    fallbackAnswer = 0;
    boxHandler = nullptr;
}

int hostCodePage;
std::string hostWindowsDirectory = "/tmp/tarvik-windows";

void HostSetCodePage(int codePage) { hostCodePage = codePage; }
void HostSetWindowsDirectory(const std::string& path) { hostWindowsDirectory = path; }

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

int SysWindowsDirectory(char* buffer, int size)
{
    int length = (int)hostWindowsDirectory.size();
    if (length >= size)
        return length + 1;
    memcpy(buffer, hostWindowsDirectory.c_str(), (size_t)length + 1);
    return length;
}

// Code page 932 (Japanese): lead bytes 0x81..0x9F and 0xE0..0xFC start two-byte characters.
const char* SysCharNext(const char* text)
{
    if (!*text)
        return text;
    unsigned char c = (unsigned char)*text;
    bool lead = hostCodePage == 932 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    return lead && text[1] ? text + 2 : text + 1;
}

void SysOemToAnsi(char*, unsigned) { } // the host's texts are taken as they are

#ifndef _WIN32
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
#else
bool SysPathExists(const char*, bool*, int) { return false; }

bool SysMakeFolder(const char*, int) { return false; }

bool SysClearReadOnly(const char*, int) { return false; }
#endif

// The host's file names are UTF-8 bytes: both encodings are created as they are. As
// a Windows 95 machine with Windows-1252 it holds paths of 263 bytes at most, and
// UTF-8 names only with characters up to U+00FF.
bool hostWindows95;

void HostSetWindows95(bool windows95) { hostWindows95 = windows95; }

int SysCheckPath(const char* path, int encoding)
{
    if (!hostWindows95)
        return strlen(path) < PATH_MAX ? PATH_OK : PATH_TOO_LONG;
    for (const char* at = path; encoding == TEXT_UTF8 && *at;)
        if (Utf8Next(&at) > 0xFF)
            return PATH_NOT_HELD;
    return strlen(path) > ANSI_PATH_LIMIT ? PATH_TOO_LONG : PATH_OK;
}

// The host's folders are bytes as they are, as the ANSI side of Windows.
int SysFolderEncoding() { return TEXT_ANSI; }

bool SysToFolderEncoding(const char* text, int encoding, char* out, int size)
{
    if (SysCheckPath(text, encoding) == PATH_NOT_HELD)
        return false;
    snprintf(out, (size_t)size, "%s", text);
    return (int)strlen(text) < size;
}

bool SysAnsiToUtf8(const char* text, char* out, int size)
{
    snprintf(out, (size_t)size, "%s", text);
    return (int)strlen(text) < size;
}

void SysUtf8ToAnsi(const char* text, char* out, int size) { snprintf(out, (size_t)size, "%s", text); }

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

bool SysDriveExists(const char*) { return false; } // the host has no drive letters

bool SysVolumeLabel(const char*, char* label, int size)
{
    if (!hostVolumeLabel)
        return false;
    snprintf(label, (size_t)size, "%s", hostVolumeLabel->c_str());
    return true;
}

void HostSetVolumeLabel(const char* label)
{
    delete hostVolumeLabel;
    hostVolumeLabel = label ? new std::string(label) : nullptr;
}

void HostOnBox(std::function<int(const HostBox&)> answer) { boxHandler = std::move(answer); }

void HostResetSeam()
{
    HostResetBoxes();
    feedback = HostFeedback {};
    HostSetCodePage(0);
    HostSetWindows95(false);
    HostConfineTo("");
    HostInsertDisk("", nullptr);
}

#ifndef _WIN32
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
#else
void SysStampFileTime(FileHandle, uint16_t, uint16_t) { }
#endif

void SysSetWaitCursor(bool) { }

void SysShowStatus(const char* text, int)
{
    if (feedback.statusTexts.size() < RECORD_LIMIT)
        feedback.statusTexts.push_back(text);
}

void SysUpdateMeter(bool setPosition, unsigned percent, bool)
{
    ++feedback.meterUpdates;
    if (setPosition) {
        feedback.lastPercent = percent;
        if (feedback.percents.size() < RECORD_LIMIT
            && (feedback.percents.empty() || feedback.percents.back() != percent))
            feedback.percents.push_back(percent);
    }
    if (feedback.onMeter)
        feedback.onMeter(percent);
}

bool SysPollAbort() { return ++feedback.polls == feedback.abortAtPoll; }

HostFeedback& HostRunFeedback() { return feedback; }
