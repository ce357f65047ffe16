#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "extract/session.h"
#include "startup/cmdline.h"

namespace {

struct Case {
    const char* tail;
    int autoBefore;
    int autoAfter;
    const char* folderAfter; // the header's folder is "HDR"
};

// The options as the start-up sequence applies them over the file's own settings.
void Parse(const std::string& text, int autoBefore, int* autoAfter, std::string* folderAfter)
{
    std::string tail = text;
    ParseCommandLine(tail.data());
    *autoAfter = commandLine.autoMode >= 0 ? commandLine.autoMode : autoBefore;
    *folderAfter = commandLine.folderGiven ? commandLine.folder : "HDR";
}

// AUTO and NOAUTO as they always were read.
const Case kCases[] = {
    {"/NOAUTOX", 1, 0, "HDR"},
    {"/automatic", 0, 1, "MATIC"},
    {"-auto c:\\my files ", 0, 1, "c:\\my files "},
    {"/auto \"C:\\Dest Dir\" more text", 0, 1, "C:\\Dest Dir"},
    {"/auto \"C:\\Unclosed", 0, 1, "C:\\Unclosed"},
    {"/auto", 0, 1, "HDR"},
    {"/auto   ", 0, 1, "HDR"},
    {"-au", 0, 0, "HDR"},
    {"-x /auto", 0, 0, "HDR"},
    {"c:/dir -auto", 0, 0, "HDR"},
    {"/NoAuto", 1, 0, "HDR"},
    {"/NoAuto /auto c:\\x", 1, 0, "HDR"},
    {"-INFO", 1, 1, "HDR"},
    {"/autoc:\\dir", 0, 1, "C\x1a\\DIR"},
    {"", 1, 1, "HDR"},
    {" /AUTO d:\\out", 0, 1, "d:\\out"},
    // "-info" inside a folder is part of the folder.
    {"/AUTO C:\\my-information", 0, 1, "C:\\my-information"},
    // Switches after the folder: quoted, or written with "/" after a space.
    {"/AUTO \"C:\\dest\" /N", 0, 1, "C:\\dest"},
    {"/AUTO C:\\my files /Q", 0, 1, "C:\\my files"},
    {"/AUTO C:\\a  /log x.log", 0, 1, "C:\\a"},
    {"/AUTO C:\\a -n b", 0, 1, "C:\\a -n b"},
    {"/AUTO C:\\a /Quick", 0, 1, "C:\\a /Quick"},
    {"/Q /AUTO C:\\x", 0, 1, "C:\\x"},
};

} // namespace

TEST(ParseCommandLine, AutoAndItsFolder)
{
    for (const Case& c : kCases) {
        int autoAfter;
        std::string folder;
        Parse(c.tail, c.autoBefore, &autoAfter, &folder);
        EXPECT_EQ(autoAfter, c.autoAfter) << c.tail;
        EXPECT_EQ(folder, c.folderAfter) << c.tail;
    }
}

TEST(ParseCommandLine, OverlongFolderIsCutToTheDestination)
{
    std::string tail = "/auto " + std::string(400, 'x');
    ParseCommandLine(tail.data());
    EXPECT_EQ(strlen(commandLine.folder), size_t(FOLDER_BUFFER_SIZE - 1));
}

TEST(ParseCommandLine, InfoIsAWordOfItsOwn)
{
    const struct {
        const char* tail;
        bool info;
    } cases[]
        = {{" -info", true}, {"/Q -info", true}, {"-info /AUTO", true}, {"x-infox", false}, {"-information", false},
            {"/auto c:\\a-info\\b", false}, {"-INFO", false}, {"/info", false}, {"-inf", false}, {"", false}};
    for (const auto& c : cases) {
        std::string tail = c.tail;
        ParseCommandLine(tail.data());
        EXPECT_EQ(commandLine.info, c.info) << c.tail;
    }
}

TEST(ParseCommandLine, UnattendedSwitches)
{
    const struct {
        const char* tail;
        bool quiet;
        int overwrite;
        const char* password; // null: none
        const char* log;
    } cases[] = {
        {"/Q", true, OVERWRITE_ASK, nullptr, nullptr},
        {"-q /y", true, OVERWRITE_YES, nullptr, nullptr},
        {"/N", false, OVERWRITE_NO, nullptr, nullptr},
        {"/Y /N", false, OVERWRITE_NO, nullptr, nullptr},
        {"/P secret /AUTO C:\\dest", false, OVERWRITE_ASK, "secret", nullptr},
        {"/p \"pass word\" /q", true, OVERWRITE_ASK, "pass word", nullptr},
        {"/P @C:\\pw.txt", false, OVERWRITE_ASK, "@C:\\pw.txt", nullptr},
        {"/LOG \"C:\\my logs\\run.log\" /Q /AUTO C:\\x", true, OVERWRITE_ASK, nullptr, "C:\\my logs\\run.log"},
        {"/log C:\\run.log", false, OVERWRITE_ASK, nullptr, "C:\\run.log"},
        {"/P", false, OVERWRITE_ASK, nullptr, nullptr},
        {"/LOG", false, OVERWRITE_ASK, nullptr, nullptr},
        // A word that is no switch ends the reading; text that is none is passed over.
        {"/Quiet /Y", false, OVERWRITE_ASK, nullptr, nullptr},
        {"/Q junk /Y", true, OVERWRITE_YES, nullptr, nullptr},
        {"/YES", false, OVERWRITE_ASK, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::string tail = c.tail;
        ParseCommandLine(tail.data());
        EXPECT_EQ(commandLine.quiet, c.quiet) << c.tail;
        EXPECT_EQ(commandLine.overwrite, c.overwrite) << c.tail;
        EXPECT_STREQ(commandLine.password ? commandLine.password : "(none)", c.password ? c.password : "(none)")
            << c.tail;
        EXPECT_STREQ(commandLine.logPath ? commandLine.logPath : "(none)", c.log ? c.log : "(none)") << c.tail;
    }
}
