// The host tools' command line (long options with "=", combined short options, "--")
// and the built-in code pages that ZIP names are read in.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

#include "tools/common/option_parser.h"
#include "tools/sfxmake/code_pages.h"

namespace {

// What a command line does to a table of -o/--overwrite, -q, -d/--folder VALUE and
// --level VALUE: one word per option or operand, in order, or the error.
std::string Read(std::vector<std::string> args)
{
    std::string seen;
    auto note = [&](const std::string& what) { seen += (seen.empty() ? "" : " ") + what; };
    std::vector<CommandOption> table = {
        {"overwrite", 'o', false, [&](const std::string&) { note("o"); }},
        {nullptr, 'q', false, [&](const std::string&) { note("q"); }},
        {"folder", 'd', true, [&](const std::string& v) { note("d=" + v); }},
        {"level", 0, true, [&](const std::string& v) { note("level=" + v); }},
    };
    std::vector<char*> argv = {const_cast<char*>("tool")};
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    try {
        ReadCommandLine(
            (int)argv.size(), argv.data(), table, [&](const std::string& operand) { note("[" + operand + "]"); });
    } catch (const OptionError& error) {
        return std::string("error: ") + error.what();
    }
    return seen;
}

TEST(ToolOptions, ReadsTheFormsUsersType)
{
    const struct {
        std::vector<std::string> args;
        const char* seen;
    } cases[] = {
        {{"--level", "9", "in"}, "level=9 [in]"},
        {{"--level=9", "in"}, "level=9 [in]"},
        {{"--level="}, "level="},
        {{"--folder=a=b"}, "d=a=b"},
        {{"-od", "out", "f.exe"}, "o d=out [f.exe]"},
        {{"-qodout"}, "q o d=out"},
        {{"-d", "-o"}, "d=-o"},
        {{"--overwrite", "f.exe", "-q"}, "o [f.exe] q"},
        {{"--", "-o", "--level=1"}, "[-o] [--level=1]"},
        {{"-", "-o"}, "[-] o"},
        {{"--level"}, "error: --level needs a value"},
        {{"-od"}, "error: -d needs a value"},
        {{"--overwrite=yes"}, "error: --overwrite takes no value"},
        {{"--levels=2"}, "error: unknown option --levels"},
        {{"-ox"}, "error: unknown option -x"},
        {{"--q"}, "error: unknown option --q"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& arg : c.args)
            line += arg + " ";
        EXPECT_EQ(Read(c.args), c.seen) << line;
    }
}

std::string Decoded(const char* page, const std::string& bytes)
{
    const CodePage* table = FindCodePage(page);
    std::string utf8;
    if (!table)
        return "(no such page)";
    return DecodeCodePage(*table, bytes, utf8) ? utf8 : "(invalid)";
}

TEST(CodePages, ReadNamesWithoutIconv)
{
    const struct {
        const char* page;
        std::string bytes, utf8;
    } cases[] = {
        {"CP437", "\x81\x9B\xE1", "\xC3\xBC\xC2\xA2\xC3\x9F"}, // ü¢ß
        {"ibm437", "a/b.txt", "a/b.txt"}, {"cp866", "\x8F\xE0", "\xD0\x9F\xD1\x80"}, // Пр
        {"CP874", "\xA1", "\xE0\xB8\x81"}, // ก
        {"Windows-1251", "\xCF\xF0", "\xD0\x9F\xD1\x80"}, // Пр
        {"windows_1252", "\x80", "\xE2\x82\xAC"}, // €
        {"CP1253", "\xC1", "\xCE\x91"}, // Α
        {"CP1255", "\xF9", "\xD7\xA9"}, // ש
        {"CP932", "\x82\xA0\x5C", "\xE3\x81\x82\\"}, // あ\ (backslash)
        {"CP932", "\xB1", "\xEF\xBD\xB1"}, // half-width ｱ
        {"GBK", "\xC4\xE3", "\xE4\xBD\xA0"}, // 你
        {"CP949", "\xB0\xA1", "\xEA\xB0\x80"}, // 가
        {"CP950", "\xA4\x40", "\xE4\xB8\x80"}, // 一
        {"CP932", "\x82", "(invalid)"}, // a lead byte without its trail byte
        {"CP932", "\x82\x20", "(invalid)"}, {"CP1253", "\xAA", "(invalid)"}, // unassigned
        {"KOI8-R", "", "(no such page)"}, // left to iconv
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decoded(c.page, c.bytes), c.utf8) << c.page;
}

// The tables agree with the C library's converters, where it has them, on every
// single byte of each single-byte page.
TEST(CodePages, AgreeWithIconvOnSingleBytes)
{
    for (size_t i = 0; i < kCodePageCount; ++i) {
        const CodePage& page = kCodePages[i];
        if (page.pairs)
            continue;
        iconv_t converter = iconv_open("UTF-8", page.name);
        if (converter == (iconv_t)-1)
            continue;
        for (int byte = 0x80; byte < 0x100; ++byte) {
            char in[1] = {(char)byte}, out[8];
            char *from = in, *to = out;
            size_t left = 1, room = sizeof out;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            bool known = iconv(converter, &from, &left, &to, &room) != (size_t)-1
                && iconv(converter, nullptr, nullptr, &to, &room) != (size_t)-1; // CP1255, CP1258 hold a byte back
            std::string ours;
            if (known && DecodeCodePage(page, std::string(1, (char)byte), ours)) {
                EXPECT_EQ(ours, std::string(out, to)) << page.name << " byte " << byte;
            }
        }
        iconv_close(converter);
    }
}

} // namespace
