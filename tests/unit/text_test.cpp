#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zlib.h>

#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "extract/session.h"
#include "platform/platform.h"
#include "resources/messages.h"
#include "resources/packed.h"
#include "tests/reference/zlib_deflate.h"

namespace {

std::string Format(const char* format, ...)
{
    char out[64];
    va_list args;
    va_start(args, format);
    FormatTextV(out, sizeof out, format, args);
    va_end(args);
    return out;
}

} // namespace

TEST(FormatText, PlaceholdersOfTheMessages)
{
    EXPECT_EQ(Format("%08lx/%08lx", 0xABCu, 0xDEADBEEFu), "00000abc/deadbeef");
    EXPECT_EQ(Format("%d file(s)", 0), "0 file(s)");
    EXPECT_EQ(Format("%d|%u|%s|%c%%", -42, 4000000000u, "name", 'x'), "-42|4000000000|name|x%");
}

TEST(FormatText, CutsToTheBufferAndTerminates)
{
    char out[8];
    memset(out, 'z', sizeof out);
    int n = FormatText(out, sizeof out, "%s", "a long text that does not fit");
    EXPECT_EQ(n, 7);
    EXPECT_STREQ(out, "a long ");
}

TEST(TextCopy, ReportsCutting)
{
    char out[4];
    EXPECT_TRUE(TextCopy(out, "abc", sizeof out));
    EXPECT_FALSE(TextCopy(out, "abcd", sizeof out));
    EXPECT_STREQ(out, "abc");
}

TEST(MessageTable, ExactTextsThatCallersRelyOn)
{
    EXPECT_STREQ(MsgText(MSG_BACKSLASH_TEMP), "\\TEMP");
    EXPECT_EQ(strlen(MsgText(MSG_BACKSLASH_TEMP)), 5u);
    for (int n : {MSG_CHDIR_ERROR, MSG_CANT_MAKE_FOLDER, MSG_HELP})
        EXPECT_NE(strchr(MsgText(n), '"'), nullptr) << n;
    EXPECT_NE(strstr(MsgText(MSG_DAMAGED), "created.   If"), nullptr);
    EXPECT_TRUE(strncmp(MsgText(MSG_ARCHIVER_MISSING), "Tarvik not found on your system.", 32) == 0);
    EXPECT_EQ(strstr(MsgText(MSG_ARCHIVER_MISSING), "http"), nullptr);
    for (int n = 0; n < MESSAGE_COUNT; ++n)
        EXPECT_EQ(strchr(MsgText(n), '\r'), nullptr) << n;

    char out[200];
    FormatText(out, sizeof out, MsgText(MSG_BAD_CRC), "a.txt", 0x1234ABCDu, 0xFFu);
    EXPECT_STREQ(
        out, "ZIP damaged: file a.txt: Bad CRC 1234abcd (should be 000000ff).  Possible cause: file transfer error.");
}

TEST(PackedResources, TemplatesAndGuards)
{
    const unsigned char* main = (const unsigned char*)MsgText(MESSAGE_COUNT);
    EXPECT_EQ(msgOffsets[MESSAGE_COUNT] % 4, 0u); // Windows reads a template on a DWORD boundary
    EXPECT_EQ(ReadLe32(main), 0x90C800C4u); // the main dialog's style
    EXPECT_EQ(ReadLe16(main + 8), 14); // items

    std::vector<unsigned char> first(PASSWORD_TEMPLATE_SIZE), second(PASSWORD_TEMPLATE_SIZE);
    EXPECT_TRUE(UnpackPasswordTemplate(first.data()));
    EXPECT_TRUE(UnpackPasswordTemplate(second.data()));
    EXPECT_EQ(first, second);
    EXPECT_EQ(ReadLe16(first.data() + 8), 4);

    // A packed block that would decode past the guard bytes is refused.
    std::vector<unsigned char> big(6000, 'm');
    std::vector<uint8_t> packed = ZlibRawDeflate(big.data(), big.size(), 9, Z_DEFAULT_STRATEGY, 9);
    std::vector<unsigned char> block(MESSAGE_BLOCK_SIZE);
    EXPECT_FALSE(UnpackMessageBlock(packed.data(), (unsigned)packed.size(), block.data()));
    EXPECT_EQ(block[MESSAGE_BLOCK_SIZE - 2], 0xDE);
}
