// Spanned sets built by the builder, extracted natively with the disks swapped by a
// scripted "user" who answers the prompts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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

const uint32_t kDisk = 34000; // a little more than the stub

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
        HostSetVolumeLabel(labelled ? DiskLabel(disk).c_str() : nullptr);
    }
};

int NumberAfter(const std::string& text, const std::string& prefix)
{
    size_t at = text.find(prefix);
    return at == std::string::npos ? -1 : atoi(text.c_str() + at + prefix.size());
}

std::vector<FixtureEntry> SetEntries()
{
    std::string big(40000, 0); // more than one disk holds beside the stub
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

// Answers every disk prompt by inserting the disk asked for.
void InsertWhatIsAskedFor(Drive& drive)
{
    HostOnBox([&drive](const HostBox& box) -> int {
        drive.prompts.push_back(box.text);
        int wanted = NumberAfter(box.text, "Please insert disk ");
        if (wanted < 0)
            wanted = NumberAfter(box.text, "Insert disk number ");
        drive.Insert(wanted);
        return ANSWER_OK;
    });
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

TEST(Spanned, BothKindsOfVolumesExtractWhole)
{
    for (bool exeVolumes : {false, true}) {
        std::vector<SpannedFile> files = BuildSet(exeVolumes, kDisk);
        ASSERT_GE(files.back().disk, 2) << exeVolumes;
        for (const SpannedFile& f : files)
            EXPECT_LE(f.bytes.size(), kDisk);
        Drive drive(files);
        drive.Insert(1);
        HostResetBoxes();
        InsertWhatIsAskedFor(drive);
        HostRunResult run = RunFromDrive(drive);
        EXPECT_EQ(run.code, 0) << exeVolumes << (drive.prompts.empty() ? "" : drive.prompts.back());
        EXPECT_EQ(run.fileCount, 3);
        std::vector<uint8_t> big = ReadFileBytes(TempPath("spanned-out") + "/dir/big.txt");
        EXPECT_EQ(std::string(big.begin(), big.end()), SetEntries()[2].data);
        EXPECT_EQ(drive.prompts.front(), "Please insert disk 2 in drive /:.");
        HostResetProcess();
    }
}

TEST(Spanned, AnEntryRunsOverThreeDisks)
{
    // The first disk holds the stub and a little; big.txt's 40000 bytes need three disks.
    std::vector<SpannedFile> files = BuildSet(false, kDisk);
    Drive drive(files);
    drive.Insert(1);
    HostResetBoxes();
    InsertWhatIsAskedFor(drive);
    HostRunResult run = RunFromDrive(drive);
    EXPECT_EQ(run.code, 0);
    std::vector<uint8_t> big = ReadFileBytes(TempPath("spanned-out") + "/dir/big.txt");
    EXPECT_EQ(std::string(big.begin(), big.end()), SetEntries()[2].data);
    EXPECT_EQ(files.back().disk, 3);
    EXPECT_EQ(drive.prompts,
        (std::vector<std::string> {"Please insert disk 2 in drive /:.", "Please insert disk 3 in drive /:."}));
}

TEST(Spanned, WrongDiskThenRightOneAndGivingUp)
{
    std::vector<SpannedFile> files = BuildSet(false, kDisk);
    Drive drive(files);
    drive.Insert(1);
    HostResetBoxes();
    int wrongOnce = 0;
    HostOnBox([&](const HostBox& box) -> int {
        drive.prompts.push_back(box.text);
        int wanted = NumberAfter(box.text, "Please insert disk ");
        drive.Insert(wanted == 2 && !wrongOnce++ ? 1 : wanted); // first the wrong disk
        return ANSWER_OK;
    });
    EXPECT_EQ(RunFromDrive(drive).code, 0);
    int askedForTwo = 0;
    for (const std::string& p : drive.prompts)
        askedForTwo += p == "Please insert disk 2 in drive /:.";
    EXPECT_EQ(askedForTwo, 2);
    HostResetProcess();

    struct {
        bool labelled;
        int answer;
    } giveUps[] = {{true, ANSWER_CANCEL}, {false, ANSWER_ABORT}};
    for (auto g : giveUps) {
        drive.Insert(1, g.labelled);
        HostResetBoxes();
        HostOnBox([&](const HostBox& box) -> int {
            if (box.text.find("Please insert disk 1") != std::string::npos)
                return ANSWER_OK; // the start of the run: disk 1 is in the drive
            if (!g.labelled && box.type == (BOX_ICONQUESTION | BOX_ABORTRETRYIGNORE)
                && box.text.find("number 1.") != std::string::npos)
                return ANSWER_IGNORE;
            return g.answer;
        });
        EXPECT_EQ(RunFromDrive(drive).code, ABORT_FAIL) << (g.labelled ? "Cancel" : "Abort");
        HostResetProcess();
    }
}

TEST(Spanned, UnlabelledCopiesGoOnWithIgnore)
{
    BuildOptions withTexts;
    withTexts.info = "header texts make start-up ask for disk 1 twice";
    std::vector<SpannedFile> files = BuildSet(true, kDisk, withTexts);
    Drive drive(files);
    drive.Insert(1, false);
    HostResetBoxes();
    HostOnBox([&](const HostBox& box) -> int {
        drive.prompts.push_back(box.text);
        drive.Insert(NumberAfter(box.text, "Insert disk number "), false);
        return ANSWER_IGNORE;
    });
    HostRunResult run = RunFromDrive(drive);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.fileCount, 3);
    // Disk 1 twice at start-up (header texts are present), once at the start of the run.
    const std::string diskOne
        = "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number 1.";
    ASSERT_GE(drive.prompts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(drive.prompts.begin(), drive.prompts.begin() + 4),
        (std::vector<std::string> {diskOne, diskOne, diskOne,
            "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number 2."}));
}

TEST(Spanned, VolumeMissingOnTheAcceptedDisk)
{
    std::vector<SpannedFile> files = BuildSet(false, kDisk);
    Drive drive(files);
    drive.Insert(1);
    HostResetBoxes();
    HostOnBox([&](const HostBox& box) -> int {
        drive.prompts.push_back(box.text);
        int wanted = NumberAfter(box.text, "Please insert disk ");
        drive.Insert(wanted);
        if (wanted == 2)
            fs::remove(drive.folder + "/SETUP.ZIP");
        return ANSWER_OK;
    });
    HostRunResult run = RunFromDrive(drive);
    EXPECT_EQ(run.code, ABORT_FAIL);
    EXPECT_EQ(drive.prompts.back(), kHeaderCorruptText);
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
