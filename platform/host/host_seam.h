// The host side of the seam: what native tests and tools use to script the prompts
// and read back what the core showed.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct HostBox {
    std::string text;
    std::string caption;
    unsigned type;
};

// Answers given to the next message boxes, in order; when none is left a box is
// answered with its first button (OK, Yes or Abort).
void HostQueueAnswers(const std::vector<int>& answers);
// The answer once the queue is used up; 0 restores "the first button".
void HostSetFallbackAnswer(int answer);
const std::vector<HostBox>& HostBoxes();
void HostResetBoxes();

// Run feedback as the core reported it.
struct HostFeedback {
    std::vector<std::string> statusTexts;
    int meterUpdates = 0;
    unsigned lastPercent = 0;
    std::vector<unsigned> percents; // every position the meter was moved to, in order
    int polls = 0;
    int abortAtPoll = 0; // the poll that answers "abort" (1-based); 0 never
    std::function<void(unsigned percent)> onMeter; // told each meter update; may be empty
};
HostFeedback& HostRunFeedback();
// From any thread (a console's stop handler): every later poll answers "abort", so that
// a run under way stops at its next one and closes what it has open.
void HostStopRuns();

// The host path of a core path: backslashes become slashes.
std::string HostPath(const char* path);

// The code page whose double-byte characters SysCharNext knows (932 or none), and the
// folder that stands for the Windows directory.
void HostSetCodePage(int codePage);
// Whether the seam behaves as a Windows 95 machine with Windows-1252 (paths of 263
// bytes at most, no Unicode names beyond U+00FF) or as the NT family (the default).
void HostSetWindows95(bool windows95);
void HostSetWindowsDirectory(const std::string& path);

// The label of the disk in "the drive" (null: no disk), and a handler that answers
// every box itself (and may change disks or files before it answers); it takes
// precedence over the queued answers until HostResetBoxes.
void HostSetVolumeLabel(const char* label);
void HostOnBox(std::function<int(const HostBox&)> answer);

// The seam as a fresh process finds it: no boxes, answers, feedback, code page, disk
// or confinement; the NT family.
void HostResetSeam();

// How many boxes were shown since HostResetBoxes; HostBoxes keeps the first 1000.
int HostBoxesShown();

// Files and folders the core creates must lie below folder, reached through real
// folders only; empty lifts the rule.
void HostConfineTo(const std::string& folder);

// Puts the disk whose files lie in folder into drive A: (paths "A:\..." lead there,
// names found without regard to case), with its label (null: none). An empty folder
// takes the disk out.
void HostInsertDisk(const std::string& folder, const char* label);
