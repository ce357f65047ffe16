// Installer mode: the program line in the file, the builder's check of it, what the
// stub reads of it, and which words of the command line go to the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/sfx_format.h"
#include "entry/host_runner.h"
#include "extract/app_state.h"
#include "startup/cmdline.h"
#include "tests/unit/zip_fixture.h"
#include "tools/sfxmake/builder.h"
#include "tools/sfxmake/run_program.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

std::vector<uint8_t> SetupZip() { return MakeZip({{"bin/", ""}, {"bin/Setup.exe", "MZ"}, {"read me.txt", "hi"}}); }

std::string Texts(const BuildResult& built)
{
    return std::string(built.file.begin() + built.headerOffset, built.file.begin() + built.archiveOffset);
}

} // namespace

TEST(Installer, ProgramLineIsTheSixthTextAndSetsItsFlag)
{
    BuildOptions options;
    options.runLine = "bin/Setup.exe /S \"%D\"";
    options.flags = SFX_RUN_TEMP;
    BuildResult built = BuildSelfExtractor(StubBytes(), SetupZip(), options);
    EXPECT_EQ(built.flags & (SFX_RUN_PROGRAM | SFX_RUN_TEMP), uint32_t(SFX_RUN_PROGRAM | SFX_RUN_TEMP));
    EXPECT_EQ(Texts(built), std::string("\0\0\0\0\0bin/Setup.exe /S \"%D\"\0", 27));

    // What the stub reads of it; the start-up sequence takes the file's flag.
    std::string path = TempPath("installer.exe");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(built.file.data(), 1, built.file.size(), file);
    std::fclose(file);
    HostRunOptions run;
    run.folder = FreshFolder("installer-out");
    run.commandLine = "setup-args /Q"; // text ends the switches: /Q is the program's
    HostRunResult result = HostRunSelfExtractor(path, run);
    EXPECT_TRUE(result.started);
    EXPECT_STREQ(app.runLine, "bin/Setup.exe /S \"%D\"");
    EXPECT_FALSE(commandLine.quiet);
    HostResetProcess();
}

TEST(Installer, FilesWithoutAProgramKeepFiveTexts)
{
    BuildOptions options;
    options.info = "i";
    BuildResult built = BuildSelfExtractor(StubBytes(), SetupZip(), options);
    EXPECT_EQ(built.flags & (SFX_RUN_PROGRAM | SFX_RUN_TEMP | SFX_RUN_NO_WAIT), 0u);
    EXPECT_EQ(Texts(built), std::string("\0\0\0\0i\0", 6));
}

TEST(Installer, BuilderChecksTheProgramIsAFileOfTheArchive)
{
    ZipArchive archive = ParseZip(SetupZip());
    const struct {
        const char* line;
        const char* problem; // "" when accepted
    } cases[] = {
        {"bin/Setup.exe", ""},
        {"BIN\\SETUP.EXE /quiet", ""},
        {"\"read me.txt\" a b", ""},
        {"bin/setup.exe", ""},
        {"bin/none.exe", "the archive holds no file bin/none.exe"},
        {"bin", "the archive holds no file bin"},
        {"bin/", "named from its top folder"},
        {"/bin/Setup.exe", "named from its top folder"},
        {"C:bin/Setup.exe", "named from its top folder"},
        {"bin/../bin/Setup.exe", "named from its top folder"},
        {"./bin/Setup.exe", "named from its top folder"},
        {"read me.txt", "the archive holds no file read"},
        {"\"read me.txt", "closing quote"},
        {"bin/Setup.exe \x01", "control characters"},
        {"bin/Setup.exe \xff", "UTF-8"},
    };
    for (const auto& c : cases) {
        std::string problem;
        try {
            CheckRunLine(c.line, archive);
        } catch (const BuildError& error) {
            problem = error.what();
        }
        if (!*c.problem)
            EXPECT_EQ(problem, "") << c.line;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.line << ": " << problem;
    }
}

TEST(Installer, ArgumentsFollowTheSwitches)
{
    const struct {
        const char* tail;
        bool installer;
        const char* arguments; // "(none)": null
        bool quiet;
    } cases[] = {
        {"/Q /S", true, "/S", true},
        {"/q -Silent x", true, "-Silent x", true},
        {"/Q -- /Y", true, "/Y", true},
        {"-- ", true, "", false},
        {"setup /Q", true, "setup /Q", false},
        {"  setup", true, "setup", false},
        {"/LOG C:\\a.log /Q", true, "(none)", true},
        {"/P pw extra", true, "extra", false},
        {"", true, "(none)", false},
        // Without a program, text before the switches is passed over, as it always was.
        {"setup /Q", false, "(none)", true},
        {"/Q /Silent", false, "/Silent", true},
    };
    for (const auto& c : cases) {
        std::string tail = c.tail;
        ParseCommandLine(tail.data(), TEXT_ANSI, c.installer);
        EXPECT_STREQ(commandLine.arguments ? commandLine.arguments : "(none)", c.arguments) << c.tail;
        EXPECT_EQ(commandLine.quiet, c.quiet) << c.tail;
    }
}
