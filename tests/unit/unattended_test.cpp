// Unattended runs natively: who answers an existing file (/Y, /N, the builder's
// choice, the dialog's question), a quiet run that shows nothing, and the run's log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/sfx_format.h"
#include "entry/host_runner.h"
#include "platform/host/host_seam.h"
#include "platform/platform.h"
#include "tests/unit/zip_fixture.h"
#include "tools/sfxmake/builder.h"

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the file with the command line into a fresh folder that may hold an "a.txt"
// already; boxes take their first answer unless answers say otherwise.
FixtureRun RunWith(const std::vector<FixtureEntry>& entries, uint32_t flags, const std::string& commandLine,
    const char* existing = nullptr, const std::vector<int>& answers = {})
{
    BuildOptions build;
    build.flags = flags;
    std::string folder = FreshFolder("unattended-out");
    if (existing)
        std::ofstream(folder + "/a.txt") << existing;
    HostRunOptions options;
    options.commandLine = commandLine;
    return RunFixtureIn(BuildSelfExtractor(StubBytes(), MakeZip(entries), build).file, folder, options, answers);
}

const std::vector<FixtureEntry> kTwoFiles = {{"a.txt", "new"}, {"b.txt", "bee"}};

} // namespace

TEST(Unattended, WhoAnswersAnExistingFile)
{
    const uint32_t kAutoYes = SFX_AUTO | SFX_AUTO_OVERWRITE_YES, kAutoNo = SFX_AUTO | SFX_AUTO_OVERWRITE_NO;
    const struct {
        uint32_t flags;
        const char* commandLine;
        bool asked;
        const char* contents; // a.txt afterwards (a question is answered Yes)
    } cases[] = {
        {0, "", true, "new"},
        {0, "/N", false, "old"},
        {0, "-y", false, "new"},
        {SFX_OVERWRITE, "/n", false, "old"},
        {kAutoNo, "", false, "old"},
        {kAutoYes, "", false, "new"},
        {kAutoNo, "/Y", false, "new"},
        {kAutoYes, "/N", false, "old"},
        {SFX_AUTO, "", true, "new"}, // ask, as the dialog does
        {SFX_AUTO_OVERWRITE_NO, "", true, "new"}, // the builder's choice is for unattended runs only
        {SFX_AUTO_OVERWRITE_NO, "/AUTO", false, "old"},
        {SFX_AUTO_OVERWRITE_NO, "/Q", false, "old"},
        {kAutoYes, "/NOAUTO", true, "new"},
        {SFX_AUTO | SFX_AUTO_OVERWRITE_YES | SFX_AUTO_OVERWRITE_NO, "", true, "new"},
    };
    for (const auto& c : cases) {
        FixtureRun run = RunWith(kTwoFiles, c.flags, c.commandLine, "old");
        std::string what = std::string("flags ") + std::to_string(c.flags) + ", '" + c.commandLine + "'";
        EXPECT_EQ(run.result.exitCode, 0) << what;
        EXPECT_EQ(run.boxes.size(), c.asked ? 1u : 0u) << what;
        EXPECT_EQ(ReadText(run.folder + "/a.txt"), c.contents) << what;
        EXPECT_EQ(ReadText(run.folder + "/b.txt"), "bee") << what;
    }
}

TEST(Unattended, QuietRunShowsNoBoxAndEndsWithTheCode)
{
    FixtureRun run = RunWith({{"a.txt", "new"}, {"../evil.txt", "x"}}, 0, "/Q", "old");
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(ReadText(run.folder + "/a.txt"), "new"); // the question counted as Yes
    EXPECT_EQ(run.result.exitCode, 2);
}

TEST(Unattended, LogHasALinePerEntryAndTheResult)
{
    std::string log = TempPath("run.log");
    FixtureRun run = RunWith(
        {{"a.txt", "new"}, {"d/", ""}, {"d/b.txt", "bee"}, {"../evil.txt", "x"}}, 0, "/N /Q /LOG " + log, "old");
    EXPECT_EQ(run.result.exitCode, 2);
    EXPECT_EQ(ReadText(log),
        "folder\t" + run.folder
            + "\r\nkept\ta.txt\r\nextracted\td/\r\nextracted\td/b.txt\r\n"
              "refused\t../evil.txt\tThe file name ../evil.txt would be unzipped outside the destination folder.  "
              "Unzip operation cancelled.\r\n"
              "result\texit code 2\tdamaged\t2 extracted, 1 kept\r\n");
}

TEST(Unattended, LogOfACancelledRunNamesTheEntry)
{
    std::string log = TempPath("cancel.log");
    FixtureRun run = RunWith(kTwoFiles, 0, "/LOG \"" + log + "\"", "old", {ANSWER_CANCEL});
    EXPECT_EQ(run.result.exitCode, 1);
    std::string shown = run.folder + "/a.txt"; // as the core joins it: every slash a backslash
    for (char& c : shown)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(ReadText(log),
        "folder\t" + run.folder + "\r\nmessage\tFile " + shown
            + " already exists.  Overwrite file?\r\n"
              "cancelled\ta.txt\r\nresult\texit code 1\tcancelled\t0 extracted, 0 kept\r\n");
}

TEST(Unattended, LogThatCannotBeMadeEndsTheRunBeforeExtracting)
{
    FixtureRun run = RunWith(kTwoFiles, 0, "/LOG /nonexistent-folder/run.log");
    EXPECT_FALSE(run.result.started);
    EXPECT_EQ(run.result.exitCode, 3);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0], "Can't create output file: /nonexistent-folder/run.log");
    EXPECT_FALSE(std::ifstream(run.folder + "/b.txt").good());
}
