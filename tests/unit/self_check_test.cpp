// Start-up's self-verification, run natively on files the builder makes from the real
// stub. The loader is simulated by copying the file's configuration block into the
// block the core reads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "entry/host_runner.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "platform/host/host_seam.h"
#include "resources/messages.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "tests/unit/zip_fixture.h"
#include "tools/sfxmake/builder.h"

namespace {

const uint32_t kWindowsXp = 0x0A280105; // GetVersion(): NT 5.1

struct Outcome {
    bool configured; // start-up came back: the file passed its self-check
    bool gatesPassed; // and it goes on to the dialog
    std::vector<std::string> boxes;
};
Outcome outcome; // outside the frame that the abort point returns into

void LoadConfigBlock(const std::vector<uint8_t>& file, size_t configOffset)
{
    for (int i = 0; i < SFX_CONFIG_SIZE; ++i)
        sfxConfigBlock[i] = file[configOffset + i];
}

void ResetProcessState()
{
    HostResetProcess();
    HostResetBoxes();
}

void SetConfigU32(int field, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        sfxConfigBlock[field + i] = (unsigned char)(value >> (8 * i));
}

// Runs start-up on `file`; the loaded image is `file` itself unless `image` is given.
Outcome RunStartup(const std::vector<uint8_t>& file, size_t configOffset, const char* tail = "",
    uint32_t version = kWindowsXp, const std::vector<uint8_t>* image = nullptr)
{
    std::string path = TempPath("self-check.exe");
    WriteFileBytes(path, file);
    ResetProcessState();
    LoadConfigBlock(image ? *image : file, configOffset);
    strcpy(app.exePath, path.c_str());
    outcome = Outcome {};
    std::string line = tail;

    AbortPoint point;
    int code;
    ARM_ABORT_POINT(point, code);
    if (code == ABORT_NONE) {
        bool goesOn = StartUp(&line[0], version);
        outcome.configured = true;
        outcome.gatesPassed = goesOn;
    }
    for (const HostBox& box : HostBoxes())
        outcome.boxes.push_back(box.text);
    ResetProcessState();
    return outcome;
}

BuildResult Build(BuildOptions options = {})
{
    options.info = options.info.empty() ? "the info text" : options.info;
    std::vector<uint8_t> zip = MakeZip({{"a.txt", "hello, world\n"}, {"dir/b.txt", std::string(3000, 'b')}});
    return BuildSelfExtractor(StubBytes(), zip, options);
}

// Rewrites one configuration field in the file and signs the file again, as a
// builder that wrote that value would have.
void PatchAndResign(BuildResult& built, int field, uint32_t value)
{
    WriteLe32(built.file.data() + built.configOffset + field, value);
    bool afterHeaders = (built.flags & SFX_CRC_AFTER_HEADERS) != 0;
    uint32_t crc = ComputeStubCrc(built.file, built.configOffset, built.archiveOffset, afterHeaders);
    WriteLe32(built.file.data() + built.configOffset + CFG_STUB_CRC, crc);
}

size_t PeTimeStampOffset(const std::vector<uint8_t>& file) { return ReadLe32(file.data() + 0x3C) + 8; }
size_t PeEntryPointOffset(const std::vector<uint8_t>& file) { return ReadLe32(file.data() + 0x3C) + 40; }

bool CompletesWithoutAbort(void (*step)())
{
    static volatile bool finished;
    finished = false;
    AbortPoint point;
    int code;
    ARM_ABORT_POINT(point, code);
    if (code == ABORT_NONE) {
        step();
        finished = true;
    }
    return finished;
}

const std::vector<std::string> kHeaderCorrupt = {kHeaderCorruptText};

size_t PeOffset(const std::vector<uint8_t>& file) { return ReadLe32(file.data() + DOS_LFANEW_OFFSET); }

bool IsSigningField(const std::vector<uint8_t>& file, size_t at)
{
    size_t checksum = PeOffset(file) + PE_CHECKSUM_OFFSET, entry = PeOffset(file) + PE_CERTIFICATE_ENTRY_OFFSET;
    return (at >= checksum && at < checksum + 4) || (at >= entry && at < entry + PE_CERTIFICATE_ENTRY_SIZE);
}

} // namespace

TEST(SelfCheck, UntouchedFilePasses)
{
    BuildResult built = Build();
    Outcome result = RunStartup(built.file, built.configOffset);
    EXPECT_TRUE(result.configured);
    EXPECT_TRUE(result.gatesPassed);
    EXPECT_TRUE(result.boxes.empty());
}

TEST(SelfCheck, EveryChangedByteOfThePrefixIsCaught)
{
    BuildResult built = Build();
    for (uint32_t at = 0; at < built.archiveOffset; ++at) {
        if (IsSigningField(built.file, at))
            continue; // SignedFilePasses covers these
        std::vector<uint8_t> damaged = built.file;
        damaged[at] ^= 0x55;
        Outcome result = RunStartup(damaged, built.configOffset);
        ASSERT_FALSE(result.configured) << "byte " << at;
        ASSERT_EQ(result.boxes, kHeaderCorrupt) << "byte " << at;
    }
}

TEST(SelfCheck, ChangedArchiveByteIsLeftToTheEntryChecks)
{
    BuildResult built = Build();
    built.file[built.archiveOffset + 40] ^= 0x55; // inside a.txt's data
    Outcome result = RunStartup(built.file, built.configOffset);
    EXPECT_TRUE(result.gatesPassed);
}

TEST(SelfCheck, HeadersOutsideTheCheckOnlyWithTheFlag)
{
    BuildOptions options;
    options.flags = SFX_CRC_AFTER_HEADERS;
    BuildResult after = Build(options);
    after.file[PeTimeStampOffset(after.file)] ^= 0x55;
    EXPECT_TRUE(RunStartup(after.file, after.configOffset).gatesPassed);

    BuildResult whole = Build();
    whole.file[PeTimeStampOffset(whole.file)] ^= 0x55;
    EXPECT_EQ(RunStartup(whole.file, whole.configOffset).boxes, kHeaderCorrupt);
}

TEST(SelfCheck, SignedFilePasses)
{
    for (uint32_t flags : {0u, uint32_t(SFX_CRC_AFTER_HEADERS)}) {
        BuildOptions options;
        options.flags = flags;
        BuildResult built = Build(options);
        SignLikeATool(built.file);
        Outcome result = RunStartup(built.file, built.configOffset);
        EXPECT_TRUE(result.gatesPassed) << "flags " << flags;
        EXPECT_TRUE(result.boxes.empty()) << "flags " << flags;

        built.file[built.archiveOffset - 1] ^= 0x55; // a signed file that was changed later
        EXPECT_EQ(RunStartup(built.file, built.configOffset).boxes, kHeaderCorrupt) << "flags " << flags;
    }
}

// Files whose CRC covers the headers as they were written (both signing fields zero,
// as the builder always left them) keep passing: the rule changes nothing for them.
TEST(SelfCheck, FilesCheckedOverTheirWholeHeadersStillPass)
{
    BuildResult built = Build();
    std::vector<uint8_t> prefix(built.file.begin(), built.file.begin() + built.archiveOffset);
    WriteLe32(prefix.data() + built.configOffset + CFG_STUB_CRC, 0);
    uint32_t wholeCrc = (uint32_t)crc32(0, prefix.data(), (uInt)prefix.size());
    EXPECT_EQ(wholeCrc, built.stubCrc);
    EXPECT_TRUE(RunStartup(built.file, built.configOffset).gatesPassed);
}

TEST(SelfCheck, ZeroCrcSkipsTheCheck)
{
    BuildOptions options;
    options.selfCheck = false;
    BuildResult built = Build(options);
    built.file[0x500] ^= 0x55;
    EXPECT_TRUE(RunStartup(built.file, built.configOffset).gatesPassed);
}

TEST(SelfCheck, MarkerMissingFromTheFileFails)
{
    BuildResult built = Build();
    std::vector<uint8_t> image = built.file; // the mapped image keeps its marker
    built.file[built.configOffset + 3] ^= 0x55;
    EXPECT_EQ(RunStartup(built.file, built.configOffset, "", kWindowsXp, &image).boxes, kHeaderCorrupt);
}

TEST(SelfCheck, EntryPointThatDiffersGivesMsgDamaged)
{
    BuildOptions options;
    options.flags = SFX_CRC_AFTER_HEADERS; // the entry point then lies outside the check
    BuildResult built = Build(options);
    built.file[PeEntryPointOffset(built.file)] ^= 0x10;
    Outcome result = RunStartup(built.file, built.configOffset);
    EXPECT_TRUE(result.configured);
    EXPECT_FALSE(result.gatesPassed);
    EXPECT_EQ(result.boxes, std::vector<std::string> {MsgText(MSG_DAMAGED)});
}

TEST(SelfCheck, EndRecordOneByteOffGivesMsgDamaged)
{
    for (int delta : {-1, 1}) {
        BuildResult built = Build();
        PatchAndResign(built, CFG_END_RECORD_OFFSET, built.endRecordOffset + delta);
        Outcome result = RunStartup(built.file, built.configOffset);
        EXPECT_FALSE(result.configured);
        EXPECT_EQ(result.boxes, std::vector<std::string> {MsgText(MSG_DAMAGED)});
    }
    BuildResult unchecked = Build();
    PatchAndResign(unchecked, CFG_END_RECORD_OFFSET, 0);
    EXPECT_TRUE(RunStartup(unchecked.file, unchecked.configOffset).gatesPassed);
}

TEST(SelfCheck, FirstCoveredByteAtOrPastTheArchiveFails)
{
    BuildOptions options;
    options.flags = SFX_CRC_AFTER_HEADERS;
    BuildResult built = Build(options);
    WriteLe32(built.file.data() + 0x3C, built.archiveOffset); // e_lfanew, outside the check
    EXPECT_EQ(RunStartup(built.file, built.configOffset).boxes, kHeaderCorrupt);
}

TEST(GateChecks, CompleteMarkInfoAndWindowsVersion)
{
    BuildResult built = Build();
    WriteLe16(built.file.data() + built.configOffset + CFG_COMPLETE_MARK, 0);
    PatchAndResign(built, CFG_FLAGS, built.flags);
    EXPECT_EQ(RunStartup(built.file, built.configOffset).boxes, std::vector<std::string> {MsgText(MSG_INCOMPLETE)});
    EXPECT_EQ(RunStartup(built.file, built.configOffset, " -info").boxes, std::vector<std::string> {"the info text"});

    BuildResult good = Build();
    struct {
        uint32_t version;
        bool runs;
        int newShell;
    } versions[] = {{0x00000003, true, 0}, {0x80000003, false, 0}, {0xC0000A04, true, 1}, {0x0A280105, true, 1}};
    for (auto v : versions) {
        Outcome result = RunStartup(good.file, good.configOffset, "", v.version);
        EXPECT_EQ(result.gatesPassed, v.runs) << std::hex << v.version;
        if (v.runs) {
            EXPECT_EQ(newShell, v.newShell) << std::hex << v.version;
        } else {
            EXPECT_EQ(result.boxes, std::vector<std::string> {MsgText(MSG_NEEDS_WIN32)});
        }
    }
}

// Header texts read from a hand-made block: 16 bytes of image, then the block.
struct TextsCase {
    std::string block;
    uint32_t flags;
    bool corrupt;
    const char* folder;
    const char* caption;
    const char* info;
    bool message;
};

TEST(ReadHeaderTexts, BlocksAndTheirLimits)
{
    const std::string z(1, '\0');
    std::string greek64; // 64 characters, 128 bytes in UTF-8
    for (int i = 0; i < 64; ++i)
        greek64 += "Ω";
    const std::string longInfo(1533, 'i'); // an info text's most in UTF-8
    const TextsCase cases[] = {
        {z + z + z + greek64 + z + z, SFX_CAPTION | SFX_TEXTS_UTF8, false, "", greek64.c_str(), "", false},
        {z + z + z + greek64 + z + z, SFX_CAPTION, true, "", "", "", false},
        {z + z + z + z + longInfo + z, SFX_TEXTS_UTF8, false, "", "", longInfo.c_str(), false},
        {z + z + z + z + std::string(1534, 'i') + z, SFX_TEXTS_UTF8, true, "", "", "", false},
        {"C:\\x" + z + "r" + z + "msg" + z + "Cap" + z + "info" + z, SFX_CAPTION, false, "C:\\x", "Cap", "info", true},
        {"C:\\x" + z + z + z + "Cap" + z + "info" + z, 0, false, "C:\\x", "", "info", false},
        {std::string(260, 'f') + z + z + z + z + z, 0, false, nullptr, "", "", false},
        {std::string(261, 'f') + z + z + z + z + z, 0, true, "", "", "", false},
        {z + z + z + std::string(65, 'c') + z + z, SFX_CAPTION, true, "", "", "", false},
        {z + z + z + std::string(65, 'c') + z + z, 0, false, "", "", "", false},
        {z + z + z + z + "no terminating NUL", 0, true, "", "", "", false},
        {z + z + z + z + std::string(1300, 'i'), 0, true, "", "", "", false},
        {z + z + z, 0, true, "", "", "", false},
    };
    for (const TextsCase& c : cases) {
        std::vector<uint8_t> file(16, 'x');
        file.insert(file.end(), c.block.begin(), c.block.end());
        std::string path = TempPath("texts.bin");
        WriteFileBytes(path, file);
        ResetProcessState();
        for (int i = 0; i < SFX_CONFIG_SIZE; ++i)
            sfxConfigBlock[i] = 0;
        SetConfigU32(CFG_HEADER_OFFSET, 16);
        SetConfigU32(CFG_ARCHIVE_OFFSET, (uint32_t)file.size());
        SetConfigU32(CFG_FLAGS, c.flags);
        session.inFile = SysOpenFile(path.c_str(), OPEN_SHARE_DENY_WRITE);

        bool finished = CompletesWithoutAbort(ReadHeaderTexts);
        EXPECT_EQ(!finished, c.corrupt) << c.block.substr(0, 40);
        if (finished) {
            EXPECT_STREQ(session.unzipFolder, c.folder ? c.folder : session.unzipFolder);
            EXPECT_STREQ(app.captionText, c.caption);
            EXPECT_STREQ(app.infoText, c.info);
            EXPECT_EQ(app.preExtractMessage != nullptr, c.message);
        }
    }
    ResetProcessState();
}

// The rest of start-up's sequence, as the host runner runs it: the pre-extraction
// question decides whether anything is unzipped, an unattended run accepts it and
// leaves it out of its report, and the command line sets the unattended mode.
TEST(StartUp, PreExtractionQuestionAndCommandLine)
{
    BuildOptions options;
    options.message = "Unzip the demo?";
    options.flags = SFX_MSG_QUERY;
    std::string path = TempPath("question.exe");
    WriteFileBytes(path, Build(options).file);
    HostRunOptions run;
    run.folder = TempPath("question-out");
    std::filesystem::create_directories(run.folder);

    HostResetBoxes();
    HostQueueAnswers({ANSWER_NO});
    HostRunResult declined = HostRunSelfExtractor(path, run);
    EXPECT_FALSE(declined.started);
    EXPECT_EQ(HostBoxes().size(), 1u);
    EXPECT_EQ(HostBoxes()[0].text, "Unzip the demo?");
    EXPECT_EQ(HostBoxes()[0].type & 0xF, (unsigned)BOX_YESNO);
    EXPECT_FALSE(std::filesystem::exists(run.folder + "/a.txt"));

    HostResetBoxes();
    run.unattended = true;
    run.commandLine = "/auto";
    HostRunResult accepted = HostRunSelfExtractor(path, run);
    EXPECT_TRUE(accepted.started);
    EXPECT_EQ(accepted.code, 0);
    EXPECT_EQ(accepted.greeting, "Unzip the demo?");
    EXPECT_TRUE(HostRunMessages(accepted).empty());
    EXPECT_EQ(session.autoMode, 1);
    EXPECT_TRUE(std::filesystem::exists(run.folder + "/a.txt"));
}
