// Telling the user how a long job goes: a live line on a terminal, and elsewhere (a
// CI log) a line every few seconds or every tenth of the work.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class ProgressLine {
public:
    // `what` names the job ("compressing"); nothing is shown when not enabled.
    ProgressLine(std::string what, bool enabled, bool terminal);
    ~ProgressLine();

    // Files and bytes done of all; with bytes 0 the files alone measure the work.
    void Update(uint64_t filesDone, uint64_t files, uint64_t bytesDone, uint64_t bytes);
    // Only a share is known (the check): percent of the work.
    void UpdatePercent(unsigned percent);
    // Ends a live line, so that other output starts on a line of its own.
    void Clear();
    // The last line: how long the whole job took.
    void Finish();

private:
    void Show(unsigned permille, const std::string& detail, double secondsLeft);

    std::string what_;
    bool enabled_, terminal_;
    bool liveShown_ = false;
    std::chrono::steady_clock::time_point start_, lastShown_;
    int lastTenth_ = 0;
    bool anyShown_ = false;
};

// "12.3 MB" for a count of bytes.
std::string Megabytes(uint64_t bytes);
