// The seam on Linux: POSIX files, calloc, and scripted message boxes.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <functional>

#include "platform/host/host_seam.h"
#include "platform/platform.h"

namespace {

std::deque<int> queuedAnswers;
int fallbackAnswer;
std::string* hostVolumeLabel; // null: no disk, no label
std::function<int(const HostBox&)> boxHandler;
std::vector<HostBox> boxes;
HostFeedback feedback;

// Handles 0 to 2 are never handed out: 0 means "no file" to the core.
FileHandle AboveStandardStreams(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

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

} // namespace

std::string HostPath(const char* path)
{
    std::string host = path;
    for (char& c : host)
        if (c == '\\')
            c = '/';
    return host;
}

FileHandle SysOpenFile(const char* path, int)
{
    return AboveStandardStreams(open(HostPath(path).c_str(), O_RDONLY | O_CLOEXEC));
}

FileHandle SysCreateFile(const char* path)
{
    return AboveStandardStreams(open(HostPath(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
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

void* SysAlloc(unsigned size) { return calloc(1, size ? size : 1); }

void SysFree(void* block) { free(block); }

int SysMessageBox(const char* text, const char* caption, unsigned type)
{
    boxes.push_back({text, caption, type});
    if (boxHandler)
        return boxHandler(boxes.back());
    if (queuedAnswers.empty())
        return fallbackAnswer ? fallbackAnswer : FirstButton(type);
    int answer = queuedAnswers.front();
    queuedAnswers.pop_front();
    return answer;
}

void HostQueueAnswers(const std::vector<int>& answers) { queuedAnswers.assign(answers.begin(), answers.end()); }

void HostSetFallbackAnswer(int answer) { fallbackAnswer = answer; }

const std::vector<HostBox>& HostBoxes() { return boxes; }

void HostResetBoxes()
{
    boxes.clear();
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

bool SysPathExists(const char* path, bool* isFolder)
{
    struct stat info;
    if (stat(HostPath(path).c_str(), &info) != 0)
        return false;
    if (isFolder)
        *isFolder = S_ISDIR(info.st_mode);
    return true;
}

bool SysMakeFolder(const char* path) { return mkdir(HostPath(path).c_str(), 0755) == 0; }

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

void SysSetWaitCursor(bool) { }

void SysShowStatus(const char* text) { feedback.statusTexts.push_back(text); }

void SysUpdateMeter(bool setPosition, unsigned percent)
{
    ++feedback.meterUpdates;
    if (setPosition)
        feedback.lastPercent = percent;
}

bool SysPollAbort() { return ++feedback.polls == feedback.abortAtPoll; }

HostFeedback& HostRunFeedback() { return feedback; }
