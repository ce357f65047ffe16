// The portable parts of the user interface: the default folder and the archiver's
// command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "extract/app_state.h"
#include "extract/session.h"
#include "platform/host/host_seam.h"
#include "resources/messages.h"
#include "tests/unit/zip_fixture.h"
#include "ui/archiver_command.h"
#include "ui/default_folder.h"

namespace fs = std::filesystem;

namespace {

struct Environment {
    const char* tmp; // null: unset
    const char* temp; // null: unset
};

void Apply(const Environment& e)
{
    e.tmp ? setenv("TMP", e.tmp, 1) : unsetenv("TMP");
    e.temp ? setenv("TEMP", e.temp, 1) : unsetenv("TEMP");
}

} // namespace

TEST(DefaultFolder, CandidatesAndTrimming)
{
    std::string windows = TempPath("windows");
    fs::remove_all(windows);
    fs::create_directories(windows);
    HostSetWindowsDirectory(windows);
    std::string sjisTrail = "C:\\\x95\x5C"; // a Japanese character whose trail byte is a backslash
    std::string overlong(261, 'x');
    struct {
        Environment env;
        int codePage;
        const char* expected; // null: the Windows TEMP folder
    } cases[] = {
        {{"C:\\TEMP\\", nullptr}, 0, "C:\\TEMP"},
        {{"C:\\", nullptr}, 0, "C:\\"},
        {{"\\\\server\\share\\", nullptr}, 0, "\\\\server\\share"},
        {{"C:\\x\\\\", nullptr}, 0, "C:\\x\\\\"},
        {{"a\\", nullptr}, 0, "a\\"},
        {{nullptr, "D:\\T"}, 0, "D:\\T"},
        {{"", "D:\\T"}, 0, "D:\\T"},
        {{sjisTrail.c_str(), "D:\\T"}, 932, "D:\\T"},
        {{sjisTrail.c_str(), "D:\\T"}, 0, "C:\\\x95"}, // single-byte: a trailing backslash, trimmed
        {{overlong.c_str(), "D:\\T"}, 0, "D:\\T"},
        {{nullptr, nullptr}, 0, nullptr},
    };
    for (auto& c : cases) {
        Apply(c.env);
        HostSetCodePage(c.codePage);
        char folder[FOLDER_BUFFER_SIZE] = "unchanged";
        ASSERT_TRUE(DefaultFolder(folder)) << (c.env.tmp ? c.env.tmp : "-");
        std::string expected = c.expected ? c.expected : windows + "\\TEMP";
        EXPECT_EQ(folder, expected) << (c.env.tmp ? c.env.tmp : "-");
    }
    EXPECT_TRUE(fs::is_directory(windows + "/TEMP")); // created when missing

    fs::remove_all(windows + "/TEMP");
    WriteFileBytes(windows + "/TEMP", {'x'}); // a file where the folder should be
    Apply({nullptr, nullptr});
    char folder[FOLDER_BUFFER_SIZE] = "unchanged";
    EXPECT_FALSE(DefaultFolder(folder));
    EXPECT_STREQ(folder, "unchanged");
    HostSetCodePage(0);
}

// A preset's %NAME% is the variable's value; one that is not set names itself in the
// message and leaves no folder to make; a percent sign that starts no variable stays.
TEST(FolderPreset, EnvironmentVariablesExpandedOrRefused)
{
    setenv("TVK_PROGRAMS", "C:\\Program Files", 1);
    setenv("TVK_USER", "Пользователь", 1);
    unsetenv("TVK_UNSET");
    const struct {
        const char* preset;
        bool taken;
        const char* folder; // taken: the destination; else the message
    } cases[] = {
        {"%TVK_PROGRAMS%\\MyApp", true, "C:\\Program Files\\MyApp"},
        {"C:\\%TVK_USER%\\%TVK_PROGRAMS%", true, "C:\\Пользователь\\C:\\Program Files"},
        {"C:\\100%", true, "C:\\100%"},
        {"C:\\%%\\x", true, "C:\\%%\\x"},
        {"C:\\Программы\\x", true, "C:\\Программы\\x"},
        {"%TVK_UNSET%\\MyApp", false,
            "The folder %TVK_UNSET%\\MyApp names the environment variable TVK_UNSET, which is not set on this system."},
        {"%TVK_PROGRAMS%\\%TVK_UNSET%", false,
            "The folder %TVK_PROGRAMS%\\%TVK_UNSET% names the environment variable TVK_UNSET, which is not set on this "
            "system."},
    };
    for (const auto& c : cases) {
        session.unzipFolder[0] = 0;
        app.textEncoding = TEXT_UTF8;
        strcpy(app.folderPreset, c.preset);
        bool taken = TakeFolderPreset();
        EXPECT_EQ(taken, c.taken) << c.preset;
        EXPECT_STREQ(taken ? session.unzipFolder : app.msgBuffer, c.folder);
        if (!taken) {
            EXPECT_STREQ(session.unzipFolder, "") << c.preset;
        }
    }
    // A Windows 95 machine with Windows-1252 cannot hold Cyrillic: refused, not substituted.
    HostSetWindows95(true);
    strcpy(app.folderPreset, "C:\\Программы");
    EXPECT_FALSE(TakeFolderPreset());
    EXPECT_STREQ(app.msgBuffer, MsgText(MSG_UNSUPPORTED_FOLDER));
    HostSetWindows95(false);
    unsetenv("TVK_PROGRAMS");
    unsetenv("TVK_USER");
}

TEST(FolderNameUnsupported, OnlyDoubleByteCharactersWithSeparators)
{
    HostSetCodePage(932);
    EXPECT_FALSE(FolderNameUnsupported(nullptr));
    EXPECT_FALSE(FolderNameUnsupported(""));
    EXPECT_FALSE(FolderNameUnsupported("C:\\plain\\ascii/path"));
    EXPECT_TRUE(FolderNameUnsupported("C:\\\x95\x5C"));
    EXPECT_TRUE(FolderNameUnsupported("C:\\\x81/x"));
    EXPECT_FALSE(FolderNameUnsupported("C:\\\x82\xA0"));
    HostSetCodePage(0);
    EXPECT_FALSE(FolderNameUnsupported("C:\\\x95\x5C")); // single-byte code page
}

TEST(ArchiverCommand, ProgramByFullPathAndTheFileWhereAsked)
{
    struct {
        const char* registered;
        bool zipVolumes;
        const char* program; // null: not started
        const char* line;
    } cases[] = {
        {"C:\\Tarvik\\tarvik.exe \"%1\"", false, "C:\\Tarvik\\tarvik.exe",
            "\"C:\\Tarvik\\tarvik.exe\" \"D:\\SETUP.EXE\""},
        {"C:\\Tarvik\\tarvik.exe", false, "C:\\Tarvik\\tarvik.exe", "\"C:\\Tarvik\\tarvik.exe\" \"D:\\SETUP.EXE\""},
        {"\"C:\\Program Files\\Tarvik\\t.exe\" \"%1\"", false, "C:\\Program Files\\Tarvik\\t.exe",
            "\"C:\\Program Files\\Tarvik\\t.exe\" \"D:\\SETUP.EXE\""},
        {"C:\\Program Files\\Tarvik\\t.EXE %1", false, "C:\\Program Files\\Tarvik\\t.EXE",
            "\"C:\\Program Files\\Tarvik\\t.EXE\" \"D:\\SETUP.EXE\""},
        {"\"C:\\Tarvik\\tarvik.exe\" /open %L /x", false, "C:\\Tarvik\\tarvik.exe",
            "\"C:\\Tarvik\\tarvik.exe\" /open \"D:\\SETUP.EXE\" /x"},
        {"\"C:\\Tarvik\\tarvik\" -a", false, "C:\\Tarvik\\tarvik", "\"C:\\Tarvik\\tarvik\" -a \"D:\\SETUP.EXE\""},
        {"\\\\server\\apps\\tarvik.exe %1", false, "\\\\server\\apps\\tarvik.exe",
            "\"\\\\server\\apps\\tarvik.exe\" \"D:\\SETUP.EXE\""},
        {"C:\\Tarvik\\tarvik.exe %1", true, "C:\\Tarvik\\tarvik.exe", "\"C:\\Tarvik\\tarvik.exe\" \"D:\\SETUP.zip\""},
        {"tarvik.exe \"%1\"", false, nullptr, nullptr}, // would be looked for in the current folder
        {"\"C:\\Tarvik\\tarvik.exe", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (auto& c : cases) {
        ArchiverLaunch launch;
        bool built = BuildArchiverLaunch(c.registered, "D:\\SETUP.EXE", c.zipVolumes, &launch);
        ASSERT_EQ(built, c.program != nullptr) << c.registered;
        if (!built)
            continue;
        EXPECT_STREQ(launch.program, c.program) << c.registered;
        EXPECT_STREQ(launch.commandLine, c.line) << c.registered;
    }
    ArchiverLaunch launch;
    std::string longest = "C:\\" + std::string(257, 'p'), path(260, 'q');
    ASSERT_TRUE(BuildArchiverLaunch((longest + " \"%1\"").c_str(), path.c_str(), false, &launch));
    EXPECT_EQ(std::string(launch.commandLine), "\"" + longest + "\" \"" + path + "\"");
    EXPECT_FALSE(BuildArchiverLaunch((longest + " %1 %1 %1 %1 %1 %1 %1").c_str(), path.c_str(), false, &launch)); // cut
}
