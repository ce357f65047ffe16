// The seam on Linux: POSIX files, calloc, and scripted message boxes.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>

#include "platform/host/host_seam.h"
#include "platform/platform.h"

namespace {

std::deque<int> queuedAnswers;
std::vector<HostBox> boxes;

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

FileHandle SysOpenFile(const char* path, int) { return AboveStandardStreams(open(path, O_RDONLY | O_CLOEXEC)); }

FileHandle SysCreateFile(const char* path)
{
    return AboveStandardStreams(open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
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
    if (queuedAnswers.empty())
        return FirstButton(type);
    int answer = queuedAnswers.front();
    queuedAnswers.pop_front();
    return answer;
}

void HostQueueAnswers(const std::vector<int>& answers) { queuedAnswers.assign(answers.begin(), answers.end()); }

const std::vector<HostBox>& HostBoxes() { return boxes; }

void HostResetBoxes()
{
    boxes.clear();
    queuedAnswers.clear();
}
