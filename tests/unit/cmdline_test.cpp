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
    {"-INFO", 1, 1, "HDR"},
    {"/autoc:\\dir", 0, 1, "C\x1a\\DIR"},
    {"", 1, 1, "HDR"},
    {" /AUTO d:\\out", 0, 1, "d:\\out"},
};

} // namespace

TEST(ParseCommandLine, EdgeCaseTable)
{
    for (const Case& c : kCases) {
        strcpy(session.unzipFolder, "HDR");
        session.autoMode = c.autoBefore;
        std::string tail = c.tail;
        ParseCommandLine(tail.data());
        EXPECT_EQ(session.autoMode, c.autoAfter) << c.tail;
        EXPECT_STREQ(session.unzipFolder, c.folderAfter) << c.tail;
    }
}

TEST(ParseCommandLine, OverlongFolderIsCutToTheDestination)
{
    std::string tail = "/auto " + std::string(400, 'x');
    ParseCommandLine(tail.data());
    EXPECT_EQ(strlen(session.unzipFolder), size_t(FOLDER_BUFFER_SIZE - 1));
}

TEST(HasInfoOption, CaseSensitiveAnywhere)
{
    EXPECT_TRUE(HasInfoOption(" -info"));
    EXPECT_TRUE(HasInfoOption("x-infox"));
    EXPECT_TRUE(HasInfoOption("/auto c:\\a-info\\b"));
    EXPECT_FALSE(HasInfoOption("-INFO"));
    EXPECT_FALSE(HasInfoOption("-inf"));
    EXPECT_FALSE(HasInfoOption(""));
}
