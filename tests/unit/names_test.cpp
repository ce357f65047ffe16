// Names in every script: UTF-8 decoding, the engine's reading of flag bit 11 and of
// the Unicode path field, the unsafe-name rules on decoded names, what a Windows 95
// machine cannot hold, long paths, and the builder's storing and reading of names.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/sfx_format.h"
#include "base/utf8.h"
#include "entry/host_runner.h"
#include "platform/host/host_seam.h"
#include "resources/messages.h"
#include "tests/unit/zip_fixture.h"
#include "tools/sfxmake/builder.h"
#include "tools/sfxmake/folder_archive.h"
#include "tools/sfxmake/zip_archive.h"
#include "tools/sfxmake/zip_names.h"

namespace fs = std::filesystem;

namespace {

const char kGreek[] = "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac"; // Ελληνικά
const char kCyrillic[] = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"; // Привет
const char kHebrew[] = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"; // שלום
const char kChinese[] = "\xe4\xb8\x96\xe7\x95\x8c"; // 世界
const char kJapanese[] = "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf"; // こんにちは
const char kEmoji[] = "\xf0\x9f\x98\x80"; // U+1F600, outside the Basic Multilingual Plane
const char kCombining[] = "e\xcc\x81\xcc\x82"; // e, combining acute, combining circumflex

FixtureRun ExtractEntries(const std::vector<FixtureEntry>& entries, const std::string& folderName = "names")
{
    return RunFixture(BuildSelfExtractor(StubBytes(), MakeZip(entries), {}).file, folderName);
}

FixtureEntry Utf8Entry(const std::string& name) { return {name, "data", 0, ZIP_FLAG_UTF8}; }

FixtureEntry WithExtra(const std::string& name, const std::string& extra)
{
    FixtureEntry entry = {name, "data"};
    entry.extra = extra;
    return entry;
}

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

TEST(Utf8, DecodesStrictly)
{
    struct {
        const char* text;
        int units; // -1: invalid
    } cases[] = {
        {"plain", 5},
        {kGreek, 8},
        {kChinese, 2},
        {kEmoji, 2}, // a surrogate pair
        {kCombining, 3},
        {"\xc0\xae", -1}, // an overlong '.'
        {"\xe0\x80\xaf", -1}, // an overlong '/'
        {"\xed\xa0\x80", -1}, // a surrogate
        {"\xf4\x90\x80\x80", -1}, // past U+10FFFF
        {"cut\xe4\xb8", -1},
        {"\x80", -1},
        {"bad\xff", -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(Utf8WideLength(c.text), c.units) << c.text;

    uint16_t wide[8];
    EXPECT_TRUE(Utf8ToWide(kEmoji, wide, 8));
    EXPECT_EQ(wide[0], 0xD83D);
    EXPECT_EQ(wide[1], 0xDE00);
    char back[16];
    EXPECT_TRUE(WideToUtf8(wide, back, sizeof back));
    EXPECT_STREQ(back, kEmoji);
    EXPECT_FALSE(Utf8ToWide("a\xff", wide, 8));
    EXPECT_EQ(wide[1], 0xFFFD);
    EXPECT_FALSE(Utf8ToWide("abcdefgh", wide, 8)); // cut, still terminated
    EXPECT_EQ(wide[7], 0);
}

// Each name in its own run: created under its Unicode name, or refused with a message.
TEST(Names, TableOfNames)
{
    std::string windows1251Name = "\xcf\xf0\xe8\xe2\xe5\xf2.txt"; // Привет.txt as a Russian Windows stores it
    std::string cyrillicTxt = std::string(kCyrillic) + ".txt";
    struct {
        const char* what;
        FixtureEntry entry;
        std::string created; // relative path; empty when refused
        int message; // the refusal's message
    } cases[] = {
        {"Greek, flag bit 11", Utf8Entry(std::string(kGreek) + "/a.txt"), std::string(kGreek) + "/a.txt", 0},
        {"Hebrew", Utf8Entry(std::string(kHebrew) + ".txt"), std::string(kHebrew) + ".txt", 0},
        {"Chinese", Utf8Entry(std::string(kChinese) + "/" + kJapanese + ".txt"),
            std::string(kChinese) + "/" + kJapanese + ".txt", 0},
        {"emoji", Utf8Entry(std::string(kEmoji) + ".txt"), std::string(kEmoji) + ".txt", 0},
        {"combining characters", Utf8Entry(kCombining), kCombining, 0},
        {"Cyrillic in a Unicode path field", WithExtra(windows1251Name, UnicodePathField(windows1251Name, cyrillicTxt)),
            cyrillicTxt, 0},
        {"a Unicode path field whose CRC does not match: the stored name",
            WithExtra("stored.txt", UnicodePathField("stored.txt", cyrillicTxt, 1234)), "stored.txt", 0},
        {"200 characters of two bytes", Utf8Entry(Repeat(std::string(kCyrillic) + "/", 28) + "abcd"),
            Repeat(std::string(kCyrillic) + "/", 28) + "abcd", 0},
        {"201 characters", Utf8Entry(Repeat(std::string(kCyrillic) + "/", 28) + "abcde"), "", MSG_NAME_TOO_LONG},
        {"invalid UTF-8 under bit 11", Utf8Entry("bad\xff.txt"), "", MSG_INVALID_NAME},
        {"an overlong dot pair", Utf8Entry("\xc0\xae\xc0\xae/x.txt"), "", MSG_INVALID_NAME},
        {"parent folder in Unicode", Utf8Entry(std::string("../") + kChinese), "", MSG_UNSAFE_NAME},
        {"parent folder deeper", Utf8Entry(std::string(kChinese) + "/../../" + kGreek), "", MSG_UNSAFE_NAME},
        {"a drive letter", Utf8Entry(std::string("C:") + kGreek), "", MSG_UNSAFE_NAME},
        {"absolute", Utf8Entry(std::string("//") + kGreek), "", MSG_UNSAFE_NAME},
        {"dots and spaces", Utf8Entry(std::string(kHebrew) + "/. ./x"), "", MSG_UNSAFE_NAME},
        {"an unsafe name in a Unicode path field",
            WithExtra("safe.txt", UnicodePathField("safe.txt", std::string("../") + kGreek)), "", MSG_UNSAFE_NAME},
    };
    for (auto& c : cases) {
        FixtureRun run = ExtractEntries({c.entry});
        if (c.created.empty()) {
            EXPECT_EQ(run.result.code, 2) << c.what;
            ASSERT_EQ(run.boxes.size(), 1u) << c.what;
            // The message's own text on both sides of the name (the two refusals start alike).
            std::string text = MsgText(c.message), box = run.boxes[0];
            size_t at = text.find("%s");
            std::string start = text.substr(0, at), end = at == std::string::npos ? "" : text.substr(at + 2);
            EXPECT_EQ(box.rfind(start, 0), 0u) << c.what << ": " << box;
            EXPECT_TRUE(
                box.size() >= start.size() + end.size() && box.compare(box.size() - end.size(), end.size(), end) == 0)
                << c.what << ": " << box;
        } else {
            EXPECT_EQ(run.result.code, 0) << c.what << (run.boxes.empty() ? "" : ": " + run.boxes[0]);
            EXPECT_TRUE(fs::is_regular_file(run.folder + "/" + c.created)) << c.what;
        }
    }
}

TEST(Names, MessagesNameTheEntryInUtf8)
{
    std::string name = std::string(kChinese) + ".txt";
    FixtureEntry entry = Utf8Entry(name);
    entry.crcOverride = 1;
    FixtureRun run = ExtractEntries({entry});
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_NE(run.boxes[0].find(name), std::string::npos) << run.boxes[0];
}

// A path longer than Windows' 260 characters is created where long paths exist; a
// Windows 95 machine refuses it (message 50), as it refuses a name its code page lacks.
TEST(Names, LongPathsAndWhatWindows95CannotHold)
{
    std::string deep = Repeat(std::string(kGreek) + "/", 20) + "file.txt"; // 180 characters, 340 bytes
    std::string deepFolder = "names-" + std::string(120, 'd');
    FixtureRun created = ExtractEntries({Utf8Entry(deep)}, deepFolder);
    EXPECT_EQ(created.result.code, 0) << (created.boxes.empty() ? "" : created.boxes[0]);
    EXPECT_TRUE(fs::is_regular_file(created.folder + "/" + deep));
    EXPECT_GT((created.folder + "/" + deep).size(), 400u);

    HostSetWindows95(true);
    FixtureRun tooLong = ExtractEntries({{std::string(150, 'f'), "x"}}, deepFolder);
    FixtureRun latin = ExtractEntries({Utf8Entry("caf\xc3\xa9.txt")}, "latin");
    FixtureRun cyrillic = ExtractEntries({Utf8Entry(std::string(kCyrillic) + ".txt")});
    // The same name after a file in the same folder: every file's path is checked.
    FixtureRun cyrillicSecond
        = ExtractEntries({{"first.txt", "x"}, Utf8Entry(std::string(kCyrillic) + ".txt")}, "second");
    HostSetWindows95(false);
    EXPECT_EQ(tooLong.boxes, std::vector<std::string> {MsgText(MSG_NAME_TOO_LONG)});
    EXPECT_EQ(latin.result.code, 0) << (latin.boxes.empty() ? "" : latin.boxes[0]);
    EXPECT_TRUE(fs::is_regular_file(latin.folder + "/caf\xc3\xa9.txt"));
    ASSERT_EQ(cyrillic.boxes.size(), 1u);
    EXPECT_NE(cyrillic.boxes[0].find(kCyrillic), std::string::npos) << cyrillic.boxes[0];
    EXPECT_FALSE(fs::exists(cyrillic.folder + "/" + kCyrillic + ".txt"));
    EXPECT_EQ(cyrillicSecond.boxes, cyrillic.boxes);
    EXPECT_FALSE(fs::exists(cyrillicSecond.folder + "/" + kCyrillic + ".txt"));
}

TEST(FolderArchive, StoresAsciiAsItIsAndEverythingElseAsUtf8)
{
    EXPECT_EQ(NameFlags("plain/name.txt"), 0);
    EXPECT_EQ(NameFlags(kChinese), ZIP_FLAG_UTF8);
    struct {
        std::string name;
        const char* problem; // "" when accepted
    } cases[] = {
        {std::string(kEmoji) + kCombining, ""},
        {Repeat(kChinese, 100), ""},
        {Repeat(kChinese, 100) + "x", "longer than 200 characters"},
        {std::string(200, 'a'), ""},
        {std::string(201, 'a'), "longer than 200 characters"},
        {std::string(kGreek) + "?", "does not allow"},
        {"a\x01", "does not allow"},
        {"bad\xff", "not valid UTF-8"},
    };
    for (auto& c : cases) {
        std::string problem = NameProblem(c.name);
        if (*c.problem)
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        else
            EXPECT_EQ(problem, "") << c.name;
    }
}

// A ZIP input's names, read as the format says and stored as the builder stores names.
TEST(ZipNames, ReadAsTheFormatSays)
{
    std::string cyrillicTxt = std::string(kCyrillic) + ".txt";
    struct {
        const char* what;
        FixtureEntry entry;
        const char* codePage;
        std::string stored;
        uint16_t flag;
    } cases[] = {
        {"bit 11", Utf8Entry(cyrillicTxt), "CP437", cyrillicTxt, ZIP_FLAG_UTF8},
        {"plain ASCII", {"a/b.txt", "x"}, "CP437", "a/b.txt", 0},
        {"IBM 437 by default", {"\x99lf\x84sser.txt", "x"}, "CP437", "\xc3\x96lf\xc3\xa4sser.txt", ZIP_FLAG_UTF8},
        {"Shift-JIS when told", {"\x95\x5c\x8e\xa6.txt", "x"}, "SHIFT_JIS", "\xe8\xa1\xa8\xe7\xa4\xba.txt",
            ZIP_FLAG_UTF8},
        {"a matching Unicode path field", WithExtra("Privet.txt", UnicodePathField("Privet.txt", cyrillicTxt)), "CP437",
            cyrillicTxt, ZIP_FLAG_UTF8},
        {"a Unicode path field that does not match",
            WithExtra("Privet.txt", UnicodePathField("Privet.txt", cyrillicTxt, 7)), "CP437", "Privet.txt", 0},
    };
    for (auto& c : cases) {
        ZipArchive archive = ParseZip(MakeZip({c.entry}));
        RecodeEntryNames(archive, c.codePage);
        uint32_t end = 0;
        ZipArchive again = ParseZip(SerializeZip(archive, 0, end));
        ASSERT_EQ(again.entries.size(), 1u);
        const ZipEntry& e = again.entries[0];
        EXPECT_EQ(e.name, c.stored) << c.what;
        EXPECT_EQ(e.flags & ZIP_FLAG_UTF8, c.flag) << c.what;
        EXPECT_EQ(ReadLe16(e.localRecord.data() + ZIP_LOCAL_EXTRA_LENGTH), 0)
            << c.what << ": the Unicode path field is dropped";
    }
    // UTF-8 written unmarked on Unix (as zip on Linux does) is read as the format
    // says, and counted so that the builder can warn.
    ZipArchive unmarked = ParseZip(MakeZip({{cyrillicTxt, "x"}, {"plain.txt", "x"}}));
    EXPECT_EQ(RecodeEntryNames(unmarked, "CP437"), 0) << "made on MS-DOS";
    unmarked = ParseZip(MakeZip({{cyrillicTxt, "x"}, {"plain.txt", "x"}}));
    for (ZipEntry& e : unmarked.entries)
        e.centralRecord[5] = 3; // made on Unix
    EXPECT_EQ(RecodeEntryNames(unmarked, "CP437"), 1);
    EXPECT_NE(unmarked.entries[0].name, cyrillicTxt);

    ZipArchive invalid = ParseZip(MakeZip({Utf8Entry("bad\xff")}));
    EXPECT_THROW(RecodeEntryNames(invalid, "CP437"), BuildError);
    ZipArchive unknown = ParseZip(MakeZip({{"\x99", "x"}}));
    EXPECT_THROW(RecodeEntryNames(unknown, "NO-SUCH-CODE-PAGE"), BuildError);
}
