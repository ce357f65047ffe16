#include "tools/sfxmake/progress.h"

#include <cinttypes>

namespace {

// Seconds between lines; a job shorter than the first delay shows none.
constexpr double kTerminalInterval = 0.2, kLogInterval = 5.0, kFirstDelay = 1.0;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Duration(double seconds)
{
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%dh%02dm", (int)(seconds / 3600), (int)seconds % 3600 / 60);
    else if (seconds >= 60)
        std::snprintf(text, sizeof text, "%dm%02ds", (int)(seconds / 60), (int)seconds % 60);
    else
        std::snprintf(text, sizeof text, "%ds", (int)(seconds + 0.5));
    return text;
}

} // namespace

std::string Megabytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", (double)bytes / 1e6);
    return text;
}

ProgressLine::ProgressLine(std::string what, bool enabled, bool terminal)
    : what_(std::move(what))
    , enabled_(enabled)
    , terminal_(terminal)
    , start_(std::chrono::steady_clock::now())
    , lastShown_(start_)
{
}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(uint64_t filesDone, uint64_t files, uint64_t bytesDone, uint64_t bytes)
{
    if (!enabled_)
        return;
    double elapsed = Seconds(std::chrono::steady_clock::now() - start_);
    uint64_t done = bytes ? bytesDone : filesDone, all = bytes ? bytes : files;
    unsigned permille = all ? (unsigned)(done * 1000 / all) : 1000;
    double rate = elapsed > 0 ? (double)bytesDone / elapsed : 0;
    char detail[160];
    std::snprintf(detail, sizeof detail, "%" PRIu64 " of %" PRIu64 " files, %s of %s, %s/s", filesDone, files,
        Megabytes(bytesDone).c_str(), Megabytes(bytes).c_str(), Megabytes((uint64_t)rate).c_str());
    double left = done && done < all ? elapsed * (double)(all - done) / (double)done : -1;
    Show(permille, detail, left);
}

void ProgressLine::UpdatePercent(unsigned percent)
{
    if (!enabled_)
        return;
    double elapsed = Seconds(std::chrono::steady_clock::now() - start_);
    double left = percent && percent < 100 ? elapsed * (100 - percent) / percent : -1;
    Show(percent > 100 ? 1000 : percent * 10, "", left);
}

void ProgressLine::Show(unsigned permille, const std::string& detail, double secondsLeft)
{
    auto now = std::chrono::steady_clock::now();
    double sinceShown = Seconds(now - lastShown_);
    if (!anyShown_ && Seconds(now - start_) < kFirstDelay)
        return;
    int tenth = (int)(permille / 100);
    if (terminal_ ? sinceShown < kTerminalInterval && permille < 1000
                  : sinceShown < kLogInterval && tenth <= lastTenth_)
        return;
    lastShown_ = now;
    lastTenth_ = tenth;
    anyShown_ = true;
    std::string line = "sfxmake: " + what_ + ": " + std::to_string(permille / 10) + "%";
    if (!detail.empty())
        line += " (" + detail + ")";
    if (secondsLeft >= 0)
        line += ", " + Duration(secondsLeft) + " left";
    if (terminal_) {
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        liveShown_ = true;
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}

void ProgressLine::Clear()
{
    if (liveShown_)
        std::fputs("\r\033[K", stderr);
    liveShown_ = false;
}

void ProgressLine::Finish()
{
    if (!enabled_ || !anyShown_)
        return;
    Clear();
    std::fprintf(stderr, "sfxmake: %s: done in %s\n", what_.c_str(),
        Duration(Seconds(std::chrono::steady_clock::now() - start_)).c_str());
}
