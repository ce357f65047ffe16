// Spanned sets built by the builder, extracted natively with the disks swapped by a
// scripted "user" who answers the prompts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "entry/host_runner.h"
#include "extract/abort.h"
#include "extract/spanned.h"
#include "platform/host/host_seam.h"
#include "platform/platform.h"
#include "resources/messages.h"
#include "tests/unit/zip_fixture.h"
#include "tools/sfxmake/spanning.h"

namespace fs = std::filesystem;

namespace {

const uint32_t kDisk = (uint32_t)StubBytes().size() + 2768; // a little more than the stub

// A drive whose disk the test changes: a folder holding the current disk's files.
struct Drive {
    std::string folder = TempPath("drive");
    std::map<int, std::vector<SpannedFile>> disks;
    std::vector<std::string> prompts;

    explicit Drive(const std::vector<SpannedFile>& files)
    {
        for (const SpannedFile& f : files)
            disks[f.disk].push_back(f);
    }

    void Insert(int disk, bool labelled = true)
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const SpannedFile& f : disks[disk])
            WriteFileBytes(folder + "/" + f.name, f.bytes);
        HostSetVolumeLabel(labelled ? HostDiskLabel(disk).c_str() : nullptr);
    }
};

int NumberAfter(const std::string& text, const std::string& prefix)
{
    size_t at = text.find(prefix);
    return at == std::string::npos ? -1 : atoi(text.c_str() + at + prefix.size());
}

std::vector<FixtureEntry> SetEntries()
{
    std::string big(kDisk + 6000, 0); // more than one disk holds beside the stub
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)('a' + (i * 7) % 26);
    return {{"small.txt", "small"}, {"dir/", ""}, {"dir/big.txt", big}, {"last.txt", "the end"}};
}

HostRunResult RunFromDrive(Drive& drive, const char* folderName = "spanned-out")
{
    std::string out = TempPath(folderName);
    fs::remove_all(out);
    HostRunOptions options;
    options.folder = out;
    return HostRunSelfExtractor(drive.folder + "/SETUP.EXE", options);
}

std::vector<SpannedFile> BuildSet(bool exeVolumes, uint32_t diskSize, const BuildOptions& options = {})
{
    SpanOptions span;
    span.diskSize = diskSize;
    span.exeVolumes = exeVolumes;
    return BuildSpannedSet(StubBytes(), MakeZip(SetEntries()), options, span, "SETUP.EXE");
}

} // namespace

TEST(Spanned, LabelTable)
{
    struct {
        const char* label;
        int disk;
    } cases[] = {{"PKBACK# 001", 1}, {"PKBACK# 012", 12}, {"PKBACK#001", -1}, {"BACKUP", -1}, {nullptr, -1},
        {"PKBACK# 3A", 3}, {"PKBACK# ", -1}, {"PKBACK#.7", 7}, {"pkback# 001", -1}};
    for (auto c : cases) {
        HostSetVolumeLabel(c.label);
        EXPECT_EQ(DiskNumberFromLabel("A:"), c.disk) << (c.label ? c.label : "(no disk)");
    }
    HostSetVolumeLabel(nullptr);

    char path[VOLUME_PATH_SIZE];
    VolumePath("D:\\SETUP.EXE", false, path);
    EXPECT_STREQ(path, "D:\\SETUP.ZIP");
    VolumePath("D:\\my.dir\\setup", true, path);
    EXPECT_STREQ(path, "D:\\my.dir\\setup.EXE");
}

namespace {

const std::string kDiskOneUnlabelled
    = "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number 1.";
const std::string kDiskTwoUnlabelled
    = "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number 2.";

// The disk a prompt asks for, in either of its two texts.
int DiskAskedFor(const HostBox& box)
{
    int wanted = NumberAfter(box.text, "Please insert disk ");
    return wanted >= 0 ? wanted : NumberAfter(box.text, "Insert disk number ");
}

// How the scripted user answers a box; it may change the disk first.
using Answer = std::function<int(Drive&, const HostBox&)>;

int InsertAsked(Drive& drive, const HostBox& box)
{
    drive.Insert(DiskAskedFor(box));
    return ANSWER_OK;
}

// The first prompt for disk 2 gets disk 1 again; then the disk asked for.
int WrongDiskOnce(Drive& drive, const HostBox& box)
{
    int wanted = DiskAskedFor(box);
    bool firstAskForTwo = wanted == 2 && std::count(drive.prompts.begin(), drive.prompts.end(), box.text) == 1;
    drive.Insert(firstAskForTwo ? 1 : wanted);
    return ANSWER_OK;
}

int UnlabelledWithIgnore(Drive& drive, const HostBox& box)
{
    drive.Insert(DiskAskedFor(box), false);
    return ANSWER_IGNORE;
}

int VolumeGoneFromDiskTwo(Drive& drive, const HostBox& box)
{
    InsertAsked(drive, box);
    if (DiskAskedFor(box) == 2)
        fs::remove(drive.folder + "/SETUP.ZIP");
    return ANSWER_OK;
}

// Disk 1 is in the drive when the run starts; any other prompt is given up.
Answer GiveUpAfterDiskOne(int answer, bool labelled)
{
    return [answer, labelled](Drive&, const HostBox& box) -> int {
        if (box.text.find("Please insert disk 1") != std::string::npos)
            return ANSWER_OK;
        if (!labelled && box.type == (BOX_ICONQUESTION | BOX_ABORTRETRYIGNORE) && box.text == kDiskOneUnlabelled)
            return ANSWER_IGNORE;
        return answer;
    };
}

// One run of a set from the drive with disk 1 in it, the boxes answered by `answer`.
HostRunResult RunSet(Drive& drive, bool labelled, const Answer& answer)
{
    drive.prompts.clear();
    drive.Insert(1, labelled);
    HostResetBoxes();
    HostOnBox([&](const HostBox& box) -> int {
        drive.prompts.push_back(box.text);
        return answer(drive, box);
    });
    return RunFromDrive(drive);
}

} // namespace

// Sets run from a drive whose disks a scripted user changes, one row per way of
// answering the prompts.
TEST(Spanned, RunsFromTheDrive)
{
    BuildOptions withTexts;
    withTexts.info = "header texts make start-up ask for disk 1 twice";
    const std::string two = "Please insert disk 2 in drive /:.", three = "Please insert disk 3 in drive /:.";
    struct {
        const char* what;
        bool exeVolumes;
        BuildOptions options;
        bool labelled;
        Answer answer;
        int code;
        std::vector<std::string> prompts; // the first ones asked, in order
        int timesAskedForTwo; // -1: not counted
        const char* lastPrompt = nullptr; // not checked when null
        bool onlyThesePrompts = false; // prompts are all the prompts, not the first ones
    } cases[] = {
        {"zip volumes, each disk as asked: big.txt runs over three", false, {}, true, InsertAsked, 0, {two, three}, 1,
            nullptr, true},
        {"exe volumes, each disk as asked", true, {}, true, InsertAsked, 0, {two}, 1},
        {"the wrong disk first, then the right one", false, {}, true, WrongDiskOnce, 0, {two, two}, 2},
        {"unlabelled copies go on with Ignore", true, withTexts, false, UnlabelledWithIgnore, 0,
            {kDiskOneUnlabelled, kDiskOneUnlabelled, kDiskOneUnlabelled, kDiskTwoUnlabelled}, -1},
        {"Cancel at a disk prompt", false, {}, true, GiveUpAfterDiskOne(ANSWER_CANCEL, true), ABORT_FAIL, {}, -1},
        {"Abort at an unlabelled disk", false, {}, false, GiveUpAfterDiskOne(ANSWER_ABORT, false), ABORT_FAIL, {}, -1},
        {"the volume missing on the accepted disk", false, {}, true, VolumeGoneFromDiskTwo, ABORT_FAIL, {}, -1,
            kHeaderCorruptText},
    };
    for (const auto& c : cases) {
        std::vector<SpannedFile> files = BuildSet(c.exeVolumes, kDisk, c.options);
        ASSERT_GE(files.back().disk, 2) << c.what;
        for (const SpannedFile& f : files)
            EXPECT_LE(f.bytes.size(), kDisk) << c.what;
        Drive drive(files);
        HostRunResult run = RunSet(drive, c.labelled, c.answer);
        EXPECT_EQ(run.code, c.code) << c.what << ": " << (drive.prompts.empty() ? "" : drive.prompts.back());
        ASSERT_GE(drive.prompts.size(), c.prompts.size()) << c.what;
        EXPECT_EQ(
            std::vector<std::string>(drive.prompts.begin(), drive.prompts.begin() + (long)c.prompts.size()), c.prompts)
            << c.what;
        if (c.onlyThesePrompts) {
            EXPECT_EQ(drive.prompts, c.prompts) << c.what;
        }
        if (c.timesAskedForTwo >= 0) {
            EXPECT_EQ(std::count(drive.prompts.begin(), drive.prompts.end(), two), c.timesAskedForTwo) << c.what;
        }
        if (c.code == 0) {
            EXPECT_EQ(run.fileCount, 3) << c.what;
            std::vector<uint8_t> big = ReadFileBytes(TempPath("spanned-out") + "/dir/big.txt");
            EXPECT_EQ(std::string(big.begin(), big.end()), SetEntries()[2].data) << c.what;
        }
        if (c.lastPrompt) {
            EXPECT_EQ(drive.prompts.back(), c.lastPrompt) << c.what;
        }
        HostResetProcess();
    }
    EXPECT_EQ(BuildSet(false, kDisk).back().disk, 3); // the first row's three disks
}

TEST(Spanned, SkippedEntryRunningOntoTheNextDisk)
{
    // big.txt is skipped (No); its data on the next disk is read past as signatures.
    std::vector<SpannedFile> files = BuildSet(false, kDisk);
    Drive drive(files);
    drive.Insert(1);
    std::string out = TempPath("spanned-out");
    fs::remove_all(out);
    fs::create_directories(out + "/dir");
    WriteFileBytes(out + "/dir/big.txt", {'o', 'l', 'd'});
    HostResetBoxes();
    HostOnBox([&](const HostBox& box) -> int {
        if (box.type == BOX_YESNOCANCEL)
            return ANSWER_NO;
        drive.Insert(NumberAfter(box.text, "Please insert disk "));
        return ANSWER_OK;
    });
    HostRunOptions options;
    options.folder = out;
    HostRunResult run = HostRunSelfExtractor(drive.folder + "/SETUP.EXE", options);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.fileCount, 2);
    std::vector<uint8_t> last = ReadFileBytes(out + "/last.txt");
    EXPECT_EQ(std::string(last.begin(), last.end()), "the end");
}

// As sfxextract and the builder's check run a set: from its disk folders side by
// side, nobody answering. A disk that is not there ends the run at once.
TEST(Spanned, UnattendedFromDiskFolders)
{
    struct {
        bool exeVolumes;
        int removedDisk; // 0: the whole set
        const char* problem;
    } cases[] = {{false, 0, ""}, {true, 0, ""}, {false, 3, "disk 3 of the set is missing: no folder "},
        {true, 2, "disk 2 of the set is missing: no folder "}};
    for (auto c : cases) {
        std::string set = TempPath("set"), out = TempPath("unattended-out");
        fs::remove_all(set);
        fs::remove_all(out);
        SpanOptions span;
        span.diskSize = kDisk;
        span.exeVolumes = c.exeVolumes;
        // A lower-case name: the stub asks for "setup.EXE", found as a FAT disk would.
        for (const SpannedFile& f : BuildSpannedSet(StubBytes(), MakeZip(SetEntries()), {}, span, "setup.exe")) {
            fs::create_directories(set + "/disk" + std::to_string(f.disk));
            WriteFileBytes(set + "/disk" + std::to_string(f.disk) + "/" + f.name, f.bytes);
        }
        if (c.removedDisk)
            fs::remove_all(set + "/disk" + std::to_string(c.removedDisk));
        HostResetBoxes();
        HostRunOptions options;
        options.folder = out;
        options.unattended = true;
        HostRunResult run = HostRunSelfExtractor(set + "/disk1/setup.exe", options);
        std::string label = c.exeVolumes ? "exe volumes" : "zip volumes";
        EXPECT_EQ(run.problem.rfind(c.problem, 0), 0u) << label << ": " << run.problem;
        if (c.removedDisk) {
            EXPECT_EQ(run.code, ABORT_FAIL) << label;
            EXPECT_LE(HostBoxesShown(), 3) << label; // a prompt or two, then the end
        } else {
            EXPECT_EQ(run.code, 0) << label;
            std::vector<uint8_t> big = ReadFileBytes(out + "/dir/big.txt");
            EXPECT_EQ(std::string(big.begin(), big.end()), SetEntries()[2].data) << label;
        }
        HostResetProcess();
    }
}

// The central directory lies on the last disk: the walk compares it with what it
// extracted there, and a record it does not list as it was met is damage, named.
TEST(Spanned, RecordsTheDirectoryDoesNotListAreDamageNamedAtTheEnd)
{
    struct {
        const char* name;
        std::string from, to; // bytes of the last disk replaced (its last occurrence)
        std::string named; // the entry the message names; empty: none
    } cases[] = {
        {"renamed in the directory", "last.txt", "lost.txt", "last.txt"},
        {"the end record's count", std::string("\x04\x00\x04\x00", 4), std::string("\x04\x00\x03\x00", 4), ""},
    };
    for (auto& c : cases) {
        std::vector<SpannedFile> files = BuildSet(false, kDisk);
        std::vector<uint8_t>& last = files.back().bytes;
        std::string bytes(last.begin(), last.end());
        size_t at = bytes.rfind(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        std::copy(c.to.begin(), c.to.end(), last.begin() + (long)at);
        std::string set = TempPath("set"), out = TempPath("listed-out");
        fs::remove_all(set);
        fs::remove_all(out);
        for (const SpannedFile& f : files) {
            fs::create_directories(set + "/disk" + std::to_string(f.disk));
            WriteFileBytes(set + "/disk" + std::to_string(f.disk) + "/" + f.name, f.bytes);
        }
        HostResetBoxes();
        HostRunOptions options;
        options.folder = out;
        options.unattended = true;
        HostRunResult run = HostRunSelfExtractor(set + "/disk1/SETUP.EXE", options);
        EXPECT_EQ(run.code, ABORT_FAIL) << c.name;
        EXPECT_EQ(run.exitCode, 2) << c.name;
        std::vector<std::string> messages = HostRunMessages(run);
        ASSERT_FALSE(messages.empty()) << c.name;
        std::string damaged = MsgText(MSG_DAMAGED);
        EXPECT_EQ(messages.back().rfind(damaged, 0), 0u) << c.name << ": " << messages.back();
        EXPECT_EQ(messages.back().substr(damaged.size()), c.named.empty() ? "" : "  " + c.named) << c.name;
        HostResetProcess();
    }
}
