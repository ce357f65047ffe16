// The record walk, the data path and the output paths, run natively on
// self-extractors made by the builder from hand-made archives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/sfx_format.h"
#include "entry/host_runner.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/dos_time.h"
#include "extract/entry_name.h"
#include "extract/paths.h"
#include "extract/progress.h"
#include "extract/session.h"
#include "platform/host/host_seam.h"
#include "platform/platform.h"
#include "resources/messages.h"
#include "startup/config.h"
#include "tests/reference/zlib_deflate.h"
#include "tests/unit/zip_fixture.h"
#include "tools/sfxmake/builder.h"

namespace fs = std::filesystem;

namespace {

BuildResult BuildFrom(const std::vector<FixtureEntry>& entries)
{
    return BuildSelfExtractor(StubBytes(), MakeZip(entries), {});
}

FixtureRun Extract(const std::vector<uint8_t>& file, std::vector<int> answers = {}, const char* password = nullptr,
    const std::string& folderName = "out")
{
    return RunFixture(file, folderName, answers, password);
}

FixtureRun Extract(const std::vector<FixtureEntry>& entries, std::vector<int> answers = {})
{
    return Extract(BuildFrom(entries).file, answers);
}

// The joined output path as the core shows it: every slash a backslash.
std::string WindowsPath(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string RawDeflate(const std::string& data)
{
    std::vector<uint8_t> packed = ZlibRawDeflate(data.data(), data.size(), 6, Z_DEFAULT_STRATEGY, 8);
    return std::string(packed.begin(), packed.end());
}

std::string ReadText(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Varied text that packs well: many windows of output from a small entry.
std::string Prose(size_t size)
{
    std::string text;
    for (unsigned i = 0; text.size() < size; ++i)
        text += "entry " + std::to_string(i * 7919 % 1000) + " of the archive is unzipped\n";
    text.resize(size);
    return text;
}

// A self-extractor without the end-record test, so that a cut file reaches the walk.
std::vector<uint8_t> WithoutEndRecordTest(BuildResult built)
{
    WriteLe32(built.file.data() + built.configOffset + CFG_END_RECORD_OFFSET, 0);
    uint32_t crc = ComputeStubCrc(built.file, built.configOffset, built.archiveOffset, false);
    WriteLe32(built.file.data() + built.configOffset + CFG_STUB_CRC, crc);
    return built.file;
}

// The first entry's central record in a built file.
uint8_t* FirstCentralRecord(BuildResult& built)
{
    return built.file.data() + ReadLe32(built.file.data() + built.endRecordOffset + ZIP_END_CENTRAL_OFFSET);
}

std::string Damaged(const std::string& name = "") { return MsgText(MSG_DAMAGED) + (name.empty() ? "" : "\n\n" + name); }

} // namespace

TEST(Extract, FilesFoldersAndSizes)
{
    std::string block(2048, 'a'), blockAndOne(2049, 'b');
    FixtureEntry described {"described.txt", "a data descriptor follows"};
    described.flags = 8; // the walk passes over the descriptor to reach the next record
    FixtureRun run = Extract({described, {"dir/", ""}, {"dir/sub/deep.txt", "deep"}, {"empty.txt", ""},
        {"block.bin", block}, {"block1.bin", blockAndOne}, {std::string(200, 'n'), "long name"}});
    ASSERT_EQ(run.result.code, 0) << (run.boxes.empty() ? "" : run.boxes[0]);
    EXPECT_EQ(run.result.fileCount, 6);
    EXPECT_EQ(ReadText(run.folder + "/described.txt"), described.data);
    EXPECT_TRUE(fs::is_directory(run.folder + "/dir"));
    EXPECT_EQ(ReadText(run.folder + "/dir/sub/deep.txt"), "deep");
    EXPECT_EQ(fs::file_size(run.folder + "/empty.txt"), 0u);
    EXPECT_EQ(ReadText(run.folder + "/block.bin"), block);
    EXPECT_EQ(ReadText(run.folder + "/block1.bin"), blockAndOne);
    EXPECT_EQ(ReadText(run.folder + "/" + std::string(200, 'n')), "long name");
    EXPECT_TRUE(run.boxes.empty());
}

TEST(Extract, DosTimesAreStampedAndClamped)
{
    setenv("TZ", "UTC", 1);
    tzset();
    FixtureEntry exact {"exact", "x"};
    exact.modDate = (45 << 9) | (6 << 5) | 15; // 2025-06-15
    exact.modTime = (13 << 11) | (45 << 5) | 10; // 13:45:20
    FixtureEntry clamped {"clamped", "y"};
    clamped.modDate = (45 << 9) | (0 << 5) | 0; // month 0, day 0
    clamped.modTime = 0xFFFF; // 31:63:62
    FixtureEntry december {"december", "z"};
    december.modDate = (45 << 9) | (14 << 5) | 3;
    december.modTime = 0;
    FixtureRun run = Extract({exact, clamped, december});
    ASSERT_EQ(run.result.code, 0);
    auto mtime = [&](const char* name) {
        struct stat info;
        stat((run.folder + "/" + name).c_str(), &info);
        return (long long)info.st_mtime;
    };
    EXPECT_EQ(mtime("exact"), 1749995120LL); // 2025-06-15 13:45:20 UTC
    EXPECT_EQ(mtime("clamped"), 1735775998LL); // 2025-01-01 23:59:58 UTC
    EXPECT_EQ(mtime("december"), 1764720000LL); // 2025-12-03 00:00:00 UTC
}

TEST(Extract, FailuresAndTheirMessages)
{
    FixtureEntry method12 {"m12.bin", "data"};
    FixtureEntry badCrc {"bad.txt", "payload"};
    badCrc.crcOverride = 0x12345678;
    FixtureEntry deflatedGarbage {"garbage", std::string("\xff\xff\xff\xff", 4)};
    deflatedGarbage.method = 8;
    deflatedGarbage.uncompressedSize = 10;
    struct {
        FixtureEntry entry;
        std::string box; // empty: the bad-CRC message; "damaged": message 39 naming the file
    } cases[] = {
        {method12, "Unsupported compression method"},
        {badCrc, ""},
        {deflatedGarbage, "damaged"},
    };
    for (auto& c : cases) {
        BuildResult built = BuildFrom({c.entry});
        if (c.entry.name == "m12.bin") { // the builder refuses the method; patch it into both records
            WriteLe16(built.file.data() + built.archiveOffset + ZIP_LOCAL_METHOD, 12);
            WriteLe16(FirstCentralRecord(built) + ZIP_CENTRAL_METHOD, 12);
        }
        FixtureRun run = Extract(built.file);
        EXPECT_EQ(run.result.code, ABORT_FAIL) << c.entry.name;
        ASSERT_EQ(run.boxes.size(), 1u) << c.entry.name;
        if (c.box == "damaged") {
            EXPECT_EQ(run.boxes[0], Damaged(WindowsPath(run.folder) + "\\" + c.entry.name));
        } else if (!c.box.empty()) {
            EXPECT_EQ(run.boxes[0], c.box);
        } else {
            EXPECT_EQ(run.boxes[0].rfind("ZIP damaged: file " + WindowsPath(run.folder) + "\\" + c.entry.name, 0), 0u)
                << run.boxes[0];
        }
        // The output file stays, empty or partly written.
        EXPECT_TRUE(fs::exists(run.folder + "/" + c.entry.name)) << c.entry.name;
    }
    FixtureRun crc = Extract({badCrc});
    char found[9];
    snprintf(found, sizeof found, "%08lx", crc32(0, (const Bytef*)badCrc.data.data(), (uInt)badCrc.data.size()));
    ASSERT_EQ(crc.boxes.size(), 1u);
    EXPECT_EQ(crc.boxes[0],
        "ZIP damaged: file " + WindowsPath(crc.folder) + "\\bad.txt: Bad CRC " + found
            + " (should be 12345678).  Possible cause: file transfer error.");
}

// A single file is read against its central directory, which lies at its end: a
// cut file is damaged before anything of it is made, even one whose configuration
// leaves out the end-record test at start-up.
TEST(Extract, CutShortArchivesAreDamagedBeforeAnythingIsMade)
{
    FixtureEntry secret {"secret", std::string(40, 's')};
    secret.flags = 1;
    BuildResult built = BuildFrom({{"first.txt", std::string(100, 'f')}, secret});
    std::vector<uint8_t> file = WithoutEndRecordTest(built);
    uint32_t a = built.archiveOffset;
    uint32_t second = a + 30 + 9 + 100; // the second local header
    for (uint32_t cutAt : {a + 2, a + 20, a + 33, a + 30 + 9 + 50, second + 30 + 6 + 5}) {
        std::vector<uint8_t> shorter(file.begin(), file.begin() + cutAt);
        FixtureRun run = Extract(shorter, {}, "pw");
        EXPECT_EQ(run.result.code, ABORT_FAIL) << cutAt;
        EXPECT_EQ(run.boxes, std::vector<std::string> {Damaged()}) << cutAt;
        EXPECT_TRUE(fs::is_empty(run.folder)) << cutAt;
    }
}

TEST(Extract, RecordsWhereNoneBelongAndOverlongNames)
{
    BuildResult built = BuildFrom({{"a.txt", "a"}});
    std::vector<uint8_t> file = built.file;
    file[built.archiveOffset + 3] = 0x09; // no signature
    EXPECT_EQ(Extract(file).boxes, std::vector<std::string> {MsgText(MSG_BAD_HEADER)});

    // The builder refuses 201-byte names; patch one into the local header.
    BuildResult longName = BuildFrom({{std::string(200, 'x'), "a"}});
    WriteLe16(longName.file.data() + longName.archiveOffset + ZIP_LOCAL_NAME_LENGTH, 201);
    EXPECT_EQ(Extract(longName.file).boxes, std::vector<std::string> {MsgText(MSG_NAME_TOO_LONG)});
}

TEST(Extract, OverwriteQuestionYesNoCancel)
{
    std::vector<uint8_t> file = BuildFrom({{"a.txt", "new a"}, {"b.txt", "new b"}}).file;
    struct {
        std::vector<int> answers;
        int code;
        const char* a;
        const char* b;
    } cases[] = {
        {{ANSWER_YES, ANSWER_YES}, 0, "new a", "new b"},
        {{ANSWER_NO, ANSWER_YES}, 0, "old a", "new b"},
        {{ANSWER_CANCEL}, ABORT_CANCEL, "old a", "old b"},
    };
    for (auto& c : cases) {
        std::string folder = FreshFolder("overwrite");
        WriteFileBytes(folder + "/a.txt", {'o', 'l', 'd', ' ', 'a'});
        WriteFileBytes(folder + "/b.txt", {'o', 'l', 'd', ' ', 'b'});
        std::string path = TempPath("run.exe");
        WriteFileBytes(path, file);
        HostResetBoxes();
        HostQueueAnswers(c.answers);
        HostRunOptions options;
        options.folder = folder;
        HostRunResult result = HostRunSelfExtractor(path, options);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(HostBoxes().at(0).text, "File " + WindowsPath(folder) + "\\a.txt already exists.  Overwrite file?");
        EXPECT_EQ(HostBoxes().at(0).type, unsigned(BOX_YESNOCANCEL));
        EXPECT_EQ(ReadText(folder + "/a.txt"), c.a);
        EXPECT_EQ(ReadText(folder + "/b.txt"), c.b);
        HostResetProcess();
    }
}

TEST(Extract, NamesThatWouldLeaveTheDestinationAreRefused)
{
    const char* unsafe[] = {"../evil.txt", "a/../../evil.txt", "..\\evil.txt", "a\\..\\..\\evil.txt", "C:/evil.txt",
        "c:evil.txt", "//server/share/evil.txt", "\\\\server\\share\\x", "a/b:stream", "..", "/", "dir/../",
        // Components Windows turns into "..": it drops trailing dots and spaces.
        ".../evil.txt", ".. /evil.txt", ". ./evil.txt", "a/.../evil.txt"};
    for (const char* name : unsafe) {
        std::string parent = FreshFolder("slip");
        FixtureRun run = Extract(BuildFrom({{"ok.txt", "fine"}, {name, "evil"}}).file, {}, nullptr, "slip/inner");
        EXPECT_EQ(run.result.code, ABORT_FAIL) << name;
        ASSERT_EQ(run.boxes.size(), 1u) << name;
        EXPECT_NE(run.boxes[0].find("outside the destination folder"), std::string::npos) << name;
        EXPECT_NE(run.boxes[0].find(name), std::string::npos) << name;
        EXPECT_FALSE(fs::exists(parent + "/evil.txt")) << name;
        size_t inside = 0;
        for (auto& entry : fs::recursive_directory_iterator(parent))
            inside += entry.is_regular_file();
        EXPECT_EQ(inside, 1u) << name; // ok.txt only
    }
    for (const char* fine : {"/rooted.txt", "a/./b.txt", "a..b/c.txt", "...txt", ". /x.txt"}) {
        FixtureRun run = Extract({{fine, "fine"}});
        EXPECT_EQ(run.result.code, 0) << fine;
    }
}

// Over 263 characters: refused where the system has no long paths (the Windows 95
// family), created where it has them.
TEST(Extract, JoinedPathThatDoesNotFitIsRefused)
{
    std::string deep = FreshFolder(std::string(60, 'd')) + "/" + std::string(100, 'e');
    std::vector<uint8_t> file = BuildFrom({{std::string(150, 'f'), "x"}}).file;
    HostSetWindows95(true);
    FixtureRun run = Extract(file, {}, nullptr, deep.substr(TempPath("").size()));
    HostSetWindows95(false);
    EXPECT_EQ(run.result.code, ABORT_FAIL);
    EXPECT_EQ(run.boxes, std::vector<std::string> {MsgText(MSG_NAME_TOO_LONG)});

    FixtureRun longPaths = Extract(file, {}, nullptr, deep.substr(TempPath("").size()));
    EXPECT_EQ(longPaths.result.code, 0);
    EXPECT_EQ(ReadText(longPaths.folder + "/" + std::string(150, 'f')), "x");
}

// The join and folder steps on their own, with the paths of a Windows machine.
TEST(OutputPaths, JoinTable)
{
    struct {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"C:\\dest", "a/b/c.txt", "C:\\dest\\a\\b\\c.txt"},
        {"C:\\", "x.txt", "C:\\x.txt"},
        {"C:\\dest\\", "/rooted.txt", "C:\\dest\\rooted.txt"},
        {"", "a/b.txt", "a\\b.txt"},
        {"\\\\server\\share\\x", "f.txt", "\\\\server\\share\\x\\f.txt"},
    };
    for (auto& c : cases) {
        strcpy(session.unzipFolder, c.folder);
        strcpy(session.entryPath, c.name);
        JoinOutputPath();
        EXPECT_STREQ(session.entryPath, c.joined) << c.folder << " + " << c.name;
    }
    EXPECT_STREQ(NamePart("a\\b/c.txt"), "c.txt");
    EXPECT_STREQ(NamePart("\\x"), "\\x");
    char unzipping[UNZIPPING_TEXT_SIZE];
    strcpy(session.displayPath, "a/b/c.txt");
    FormatUnzippingText(unzipping);
    EXPECT_STREQ(unzipping, "Unzipping c.txt");
}

TEST(Progress, MeterStepsAndPercentages)
{
    auto setTotal = [](uint32_t total) {
        for (int i = 0; i < 4; ++i)
            sfxConfigBlock[CFG_TOTAL_SIZE + i] = (unsigned char)(total >> (8 * i));
    };
    HostFeedback& feedback = HostRunFeedback();
    feedback = HostFeedback {};
    setTotal(1000000);
    memset(&session, 0, sizeof session);
    session.meterVisible = 1;
    for (int block = 1; block <= 64; ++block) {
        ProgressStep();
        if (block == 31) {
            EXPECT_EQ(feedback.meterUpdates, 0);
        }
        if (block == 32) {
            EXPECT_EQ(feedback.meterUpdates, 1);
            EXPECT_EQ(feedback.lastPercent, 6u);
        }
    }
    EXPECT_EQ(feedback.meterUpdates, 2);
    // Within the last 64 KiB below 4 GiB the meter still moves every 64 KiB, not every block.
    setTotal(0xFFFFFFFFu);
    session.bytesDone = session.bytesShown = 0xFFFF0000u;
    for (int block = 1; block <= 31; ++block)
        ProgressStep();
    EXPECT_EQ(feedback.meterUpdates, 2);
    EXPECT_EQ(session.bytesDone, 0xFFFFF800u);

    struct {
        uint32_t total, done;
        unsigned percent;
    } cases[] = {{0, 5000, 0}, {100, 50, 50}, {4000000000u, 3999999999u, 99}, {4000000000u, 4000000000u, 100},
        {50000000, 49999999, 99}, {1, 600, 60000}};
    for (auto c : cases) {
        setTotal(c.total);
        session.bytesDone = c.done;
        EXPECT_EQ(ProgressPercent(), c.percent) << c.total << " " << c.done;
    }
    setTotal(0);
}

// Every entry's bytes count when it is done, however small: the meter climbs through
// the run in steps and shows 100 with the last byte (whole blocks alone left entries
// under 2 KiB at 0 and a run of 16,000-byte entries at 89).
TEST(Progress, EveryEntryCountsAndTheMeterEndsAtItsTotal)
{
    const struct {
        int files;
        size_t size;
    } cases[] = {{300, 1500}, {60, 16000}};
    for (const auto& c : cases) {
        std::vector<FixtureEntry> entries;
        for (int i = 0; i < c.files; ++i)
            entries.push_back({"f" + std::to_string(i) + ".bin", std::string(c.size, (char)('a' + i % 26))});
        std::string path = TempPath("meter.exe");
        WriteFileBytes(path, BuildFrom(entries).file);
        HostRunFeedback() = HostFeedback {};
        HostRunOptions options;
        options.folder = FreshFolder("meter");
        options.meter = true;
        HostRunResult result = HostRunSelfExtractor(path, options);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(session.bytesDone, (uint32_t)(c.files * c.size));
        const std::vector<unsigned>& percents = HostRunFeedback().percents;
        ASSERT_GT(percents.size(), 5u) << c.size;
        EXPECT_EQ(percents.back(), 100u);
        for (size_t i = 1; i < percents.size(); ++i)
            EXPECT_LE(percents[i] - percents[i - 1], 10u) << "a jump from " << percents[i - 1];
        HostResetProcess();
    }
}

TEST(Extract, EncryptedEntriesWithoutTheirPassword)
{
    FixtureEntry secret {"secret.bin", std::string(40, 's')};
    secret.flags = 1;
    FixtureEntry tooShort {"short.bin", std::string(5, 's')}; // cannot hold its 12-byte header
    tooShort.flags = 1;

    // Skipped at the overwrite question: no password is asked for and nothing is read.
    std::string folder = FreshFolder("skip-secret");
    WriteFileBytes(folder + "/secret.bin", {'o', 'l', 'd'});
    std::string path = TempPath("run.exe");
    WriteFileBytes(path, BuildFrom({secret, {"plain.txt", "plain"}}).file);
    HostResetBoxes();
    HostQueueAnswers({ANSWER_NO});
    HostRunOptions options;
    options.folder = folder;
    HostRunResult skipped = HostRunSelfExtractor(path, options);
    EXPECT_EQ(skipped.code, 0);
    EXPECT_EQ(HostBoxes().size(), 1u); // the overwrite question only
    EXPECT_EQ(ReadText(folder + "/plain.txt"), "plain");
    HostResetProcess();

    // Refused for want of a password: its file is never made, not even empty.
    FixtureRun refused = Extract({secret});
    EXPECT_EQ(refused.boxes, std::vector<std::string> {MsgText(MSG_NO_PASSWORD)});
    EXPECT_FALSE(fs::exists(refused.folder + "/secret.bin"));
    EXPECT_EQ(Extract(BuildFrom({tooShort}).file, {}, "pw").boxes, std::vector<std::string> {MsgText(MSG_BAD_HEADER)});
}

TEST(Extract, OutputStopsAtTheDeclaredSize)
{
    std::string text = Prose(300000);
    struct {
        const char* name;
        uint16_t method;
        uint32_t declared;
    } cases[] = {
        {"stored.txt", 0, 3000},
        {"window.txt", 8, 32768}, // exactly one window: the next byte is one too many
        {"inflated.txt", 8, 70001},
        {"nothing.txt", 8, 0},
    };
    for (auto& c : cases) {
        FixtureEntry entry {c.name, c.method ? RawDeflate(text) : text.substr(0, 5000)};
        entry.method = c.method;
        entry.crcOverride = (int64_t)crc32(0, (const Bytef*)text.data(), (uInt)c.declared);
        entry.uncompressedSize = c.declared;
        FixtureRun run = Extract({entry});
        EXPECT_EQ(run.result.code, ABORT_FAIL) << c.name;
        ASSERT_EQ(run.boxes.size(), 1u) << c.name;
        // The message of a damaged entry, even though the bytes kept match the header's CRC.
        char expected[64];
        snprintf(expected, sizeof expected, "Bad CRC %08x (should be %08x)", (unsigned)entry.crcOverride,
            (unsigned)entry.crcOverride);
        EXPECT_EQ(run.boxes[0].rfind("ZIP damaged: file " + WindowsPath(run.folder) + "\\" + c.name, 0), 0u)
            << run.boxes[0];
        EXPECT_NE(run.boxes[0].find(expected), std::string::npos) << run.boxes[0];
        EXPECT_EQ(ReadText(run.folder + "/" + c.name), text.substr(0, c.declared)) << c.name;
    }
}

// A run left mid-entry, by the user or by a file cut short, leaves no memory behind:
// the decoder owns no heap and the run's own buffers are freed at teardown.
TEST(Extract, RunsAbandonedMidEntryLeakNothing)
{
    std::string text = Prose(400000);
    FixtureEntry big {"big.txt", RawDeflate(text)};
    big.method = 8;
    big.crcOverride = (int64_t)crc32(0, (const Bytef*)text.data(), (uInt)text.size());
    big.uncompressedSize = (uint32_t)text.size();
    BuildResult built = BuildFrom({big});

    HostFeedback& feedback = HostRunFeedback();
    feedback = HostFeedback {};
    feedback.abortAtPoll = 3; // the user stops the run in the middle of the entry
    FixtureRun aborted = Extract(built.file);
    EXPECT_EQ(aborted.result.code, ABORT_FAIL);
    EXPECT_GT(ReadFileBytes(aborted.folder + "/big.txt").size(), 0u);
    EXPECT_LT(ReadFileBytes(aborted.folder + "/big.txt").size(), text.size());
    feedback = HostFeedback {};

    std::vector<uint8_t> file = WithoutEndRecordTest(built);
    file.resize(built.archiveOffset + 30 + 7 + big.data.size() / 2); // cut inside the entry's data
    FixtureRun cut = Extract(file);
    EXPECT_EQ(cut.boxes, std::vector<std::string> {Damaged()});

#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST(EntryNames, VerdictTable)
{
    struct {
        const char* name;
        EntryNameVerdict verdict;
    } cases[] = {
        {"plain.txt", NAME_SAFE}, {"dir/", NAME_SAFE}, {"a/./b.txt", NAME_SAFE}, {". /x.txt", NAME_SAFE},
        {"...txt", NAME_SAFE}, {"console.txt", NAME_SAFE}, {"nul2.txt", NAME_SAFE}, {"com10", NAME_SAFE},
        {"lpt", NAME_SAFE}, {"xnul", NAME_SAFE}, {"a.nul", NAME_SAFE}, {"../x", NAME_OUTSIDE},
        {"a/.. /x", NAME_OUTSIDE}, {"c:x", NAME_OUTSIDE}, {"//server/share", NAME_OUTSIDE}, {"", NAME_OUTSIDE},
        {"nul", NAME_NOT_VALID}, {"NUL.txt", NAME_NOT_VALID}, {"src/aux.c", NAME_NOT_VALID}, {"con.h", NAME_NOT_VALID},
        {"Prn.tar.gz", NAME_NOT_VALID}, {"CoM1", NAME_NOT_VALID}, {"lpt9.log", NAME_NOT_VALID},
        {"com0", NAME_NOT_VALID}, {"LPT\xb9.txt", NAME_NOT_VALID}, // LPT with a superscript one
        {"nul .txt", NAME_NOT_VALID}, {"aux/readme.txt", NAME_NOT_VALID}, {"a\\con\\b", NAME_NOT_VALID},
        {"file.", NAME_NOT_VALID}, {"file ", NAME_NOT_VALID}, {"dir./x.txt", NAME_NOT_VALID}, {"dir /", NAME_NOT_VALID},
        {"nul/../x", NAME_OUTSIDE}, // reaching outside is named first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JudgeEntryName(c.name, false), c.verdict) << "[" << c.name << "]";
        if (c.name != std::string("LPT\xb9.txt")) { // a lone superscript byte is code page 1252
            EXPECT_EQ(JudgeEntryName(c.name, true), c.verdict) << "[" << c.name << "] as UTF-8";
        }
    }
}

// Windows takes the superscripts one to three after COM and LPT as port digits,
// however the name is stored; other bytes after them stay names.
TEST(EntryNames, SuperscriptPortDigitsInEitherEncoding)
{
    struct {
        const char* name;
        bool utf8;
        EntryNameVerdict verdict;
    } cases[] = {
        {"COM\xc2\xb9", true, NAME_NOT_VALID}, {"lpt\xc2\xb2.txt", true, NAME_NOT_VALID},
        {"dir/Com\xc2\xb3 .log", true, NAME_NOT_VALID}, {"COM\xb9", false, NAME_NOT_VALID},
        {"lpt\xb3.txt", false, NAME_NOT_VALID}, {"COM\xc2\xb9", false, NAME_SAFE}, // "COMÂ¹" in 1252
        {"COM\xc2\xb4", true, NAME_SAFE}, {"COM1\xc2\xb9", true, NAME_SAFE}, {"LPT\xc2", true, NAME_SAFE},
        {"COM\xe2\x81\xb4", true, NAME_SAFE}, // superscript four: not a port
    };
    for (const auto& c : cases)
        EXPECT_EQ(JudgeEntryName(c.name, c.utf8), c.verdict) << "[" << c.name << "] utf8 " << c.utf8;
}

TEST(Extract, NamesWindowsWouldNotCreateAreRefusedBeforeAnythingIsMade)
{
    for (const char* name : {"nul.txt", "src/aux.c", "CON.H", "deep/com7/x.bin", "ends-with-dot.", "space /x"}) {
        FixtureRun run = Extract(BuildFrom({{"ok.txt", "fine"}, {name, "device"}}).file);
        EXPECT_EQ(run.result.code, ABORT_FAIL) << name;
        ASSERT_EQ(run.boxes.size(), 1u) << name;
        EXPECT_EQ(run.boxes[0], "The file name " + std::string(name) + " is not valid on this system.");
        std::vector<std::string> made;
        for (auto& entry : fs::recursive_directory_iterator(run.folder))
            made.push_back(entry.path().filename().string());
        EXPECT_EQ(made, std::vector<std::string> {"ok.txt"}) << name;
    }
}

TEST(DosTime, ImpossibleDatesBecomeRealOnes)
{
    auto date
        = [](unsigned year, unsigned month, unsigned day) { return (uint16_t)((year - 1980) << 9 | month << 5 | day); };
    auto time = [](unsigned h, unsigned m, unsigned s2) { return (uint16_t)(h << 11 | m << 5 | s2); };
    struct {
        uint16_t date, time, wantDate, wantTime;
        const char* what;
    } cases[] = {
        {date(2025, 6, 15), time(13, 45, 10), date(2025, 6, 15), time(13, 45, 10), "a real date is kept"},
        {date(2025, 2, 30), 0, date(2025, 3, 2), 0, "30 February"},
        {date(2024, 2, 30), 0, date(2024, 3, 1), 0, "30 February of a leap year"},
        {date(2024, 2, 29), 0, date(2024, 2, 29), 0, "29 February of a leap year"},
        {date(2100, 2, 29), 0, date(2100, 3, 1), 0, "2100 is no leap year"},
        {date(2025, 4, 31), 0, date(2025, 5, 1), 0, "31 April"},
        {date(2025, 11, 31), 0, date(2025, 12, 1), 0, "31 November"},
        {date(2025, 12, 31), 0, date(2025, 12, 31), 0, "31 December"},
        {date(2025, 0, 0), 0, date(2025, 1, 1), 0, "month and day 0"},
        {date(2025, 13, 31), 0, date(2025, 12, 31), 0, "month 13"},
        {date(2025, 15, 3), 0, date(2025, 12, 3), 0, "month 15"},
        {date(2025, 1, 1), 0xFFFF, date(2025, 1, 1), time(23, 59, 29), "hour 31, minute 63, second 62"},
        {date(2025, 1, 1), time(25, 0, 0), date(2025, 1, 1), time(23, 0, 0), "hour 25"},
        {date(2107, 2, 31), 0, date(2107, 3, 3), 0, "the last DOS year"},
    };
    for (const auto& c : cases) {
        uint16_t d = c.date, t = c.time;
        MakeDosTimeValid(&d, &t);
        EXPECT_EQ(d, c.wantDate) << c.what;
        EXPECT_EQ(t, c.wantTime) << c.what;
    }
}

// The process exit code after one run: what a script running /AUTO learns.
TEST(ExitCode, TellsHowTheRunEnded)
{
    FixtureEntry badCrc {"bad.txt", "payload"};
    badCrc.crcOverride = 0x12345678;
    std::string twoBlocks(4096, 'b');
    struct Case {
        const char* what;
        std::vector<FixtureEntry> entries;
        std::function<void(const std::string& folder)> prepare;
        std::vector<int> answers;
        int abortAtPoll;
        int exitCode;
    } cases[] = {
        {"extracted", {{"a.txt", "a"}}, nullptr, {}, 0, EXIT_EXTRACTED},
        {"skipped at the overwrite question", {{"a.txt", "a"}},
            [](const std::string& f) { WriteFileBytes(f + "/a.txt", {'o'}); }, {ANSWER_NO}, 0, EXIT_EXTRACTED},
        {"Cancel at the overwrite question", {{"a.txt", "a"}},
            [](const std::string& f) { WriteFileBytes(f + "/a.txt", {'o'}); }, {ANSWER_CANCEL}, 0, EXIT_CANCELLED},
        {"Yes to the abort question", {{"big.bin", twoBlocks}}, nullptr, {}, 1, EXIT_CANCELLED},
        {"bad CRC", {badCrc}, nullptr, {}, 0, EXIT_DAMAGED},
        {"device name", {{"nul.txt", "x"}}, nullptr, {}, 0, EXIT_DAMAGED},
        {"a file where a folder must be made", {{"dir/a.txt", "a"}},
            [](const std::string& f) { WriteFileBytes(f + "/dir", {'f'}); }, {}, 0, EXIT_WRITE_FAILED},
        {"a folder where the file must be made", {{"a.txt", "a"}},
            [](const std::string& f) { fs::create_directories(f + "/a.txt"); }, {ANSWER_YES}, 0, EXIT_WRITE_FAILED},
    };
    for (const Case& c : cases) {
        std::string path = TempPath("exit.exe");
        WriteFileBytes(path, BuildFrom(c.entries).file);
        std::string folder = FreshFolder("exit-out");
        if (c.prepare)
            c.prepare(folder);
        HostResetBoxes();
        HostQueueAnswers(c.answers);
        HostRunFeedback() = HostFeedback {};
        HostRunFeedback().abortAtPoll = c.abortAtPoll;
        HostRunOptions options;
        options.folder = folder;
        HostRunResult result = HostRunSelfExtractor(path, options);
        HostResetProcess();
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
    }
    BuildResult built = BuildFrom({{"a.txt", "a"}});
    built.file[built.configOffset - 1] ^= 0x55; // a byte the self-check covers
    std::string path = TempPath("exit.exe");
    WriteFileBytes(path, built.file);
    HostResetBoxes();
    HostRunResult result = HostRunSelfExtractor(path, {});
    HostResetProcess();
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.exitCode, EXIT_DAMAGED) << "a failed self-check";
}
