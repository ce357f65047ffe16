// The scripted side of the host seam: calloc, message boxes, feedback and the Windows
// setting the tests play. The files are the system's (host_system.h).
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>

#include "base/utf8.h"
#include "platform/host/host_seam.h"
#include "platform/host/host_system.h"
#include "platform/platform.h"

namespace {

std::deque<int> queuedAnswers;
int fallbackAnswer;
std::string* hostVolumeLabel; // null: no disk, no label
std::function<int(const HostBox&)> boxHandler;
std::vector<HostBox> boxes;
int boxesShown;
HostFeedback feedback;
std::atomic<bool> stopRequested {false};

// What the host keeps of boxes and status texts: a run of any length stays in bounds.
enum { RECORD_LIMIT = 1000 };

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

// The host's file names are UTF-8 bytes: both encodings are created as they are. As
// a Windows 95 machine with Windows-1252 it holds paths of 263 bytes at most, and
// UTF-8 names only with characters up to U+00FF.
bool hostWindows95;

void HostSetWindows95(bool windows95) { hostWindows95 = windows95; }

int SysCheckPath(const char* path, int encoding)
{
    if (!hostWindows95)
        return HostPathFits(path) ? PATH_OK : PATH_TOO_LONG;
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

bool SysPollAbort() { return stopRequested || ++feedback.polls == feedback.abortAtPoll; }

void HostStopRuns() { stopRequested = true; }

HostFeedback& HostRunFeedback() { return feedback; }
