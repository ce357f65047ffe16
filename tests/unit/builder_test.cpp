#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/sfx_format.h"
#include "base/zip_format.h"
#include "tests/unit/zip_fixture.h"
#include "tools/sfxmake/archive_limits.h"
#include "tools/sfxmake/builder.h"
#include "tools/sfxmake/check.h"
#include "tools/sfxmake/folder_archive.h"
#include "tools/sfxmake/windows_names.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

std::string BuildFails(const std::vector<uint8_t>& zip, const BuildOptions& options = {})
{
    try {
        BuildSelfExtractor(StubBytes(), zip, options);
    } catch (const BuildError& error) {
        return error.what();
    }
    return "";
}

// An archive changed by hand after it was written.
std::vector<uint8_t> Patched(std::vector<uint8_t> zip, size_t at, const std::string& bytes)
{
    std::copy(bytes.begin(), bytes.end(), zip.begin() + (long)at);
    return zip;
}

uint32_t CentralOffset(const std::vector<uint8_t>& zip)
{
    return ReadLe32(zip.data() + zip.size() - ZIP_END_SIZE + ZIP_END_CENTRAL_OFFSET);
}

// Two entries "a" and "b" of one byte each: local records of 32 bytes, central of 47.
std::vector<uint8_t> TwoEntries() { return MakeZip({{"a", "x"}, {"b", "y"}}); }

std::vector<uint8_t> CentralRecordsSwapped()
{
    std::vector<uint8_t> zip = TwoEntries();
    auto first = zip.begin() + CentralOffset(zip);
    std::rotate(first, first + 47, first + 94);
    return zip;
}

std::vector<uint8_t> SecondPointsAtFirst() // both central records lead to one local record
{
    std::vector<uint8_t> zip = MakeZip({{"a", "x"}, {"a", "x"}});
    WriteLe32(zip.data() + CentralOffset(zip) + ZIP_CENTRAL_SIZE + 1 + ZIP_CENTRAL_LOCAL_OFFSET, 0);
    return zip;
}

} // namespace

TEST(StubImage, HoldsNoZipSignatureAndOneMarker)
{
    std::vector<uint8_t> stub = StubBytes();
    for (uint32_t signature : {ZIP_LOCAL_SIGNATURE, ZIP_CENTRAL_SIGNATURE, ZIP_END_SIGNATURE, ZIP_SPAN_MARKER_SIGNATURE,
             ZIP_DESCRIPTOR_SIGNATURE}) {
        std::vector<uint8_t> bytes(ZIP_SIGNATURE_SIZE);
        WriteLe32(bytes.data(), signature);
        EXPECT_FALSE(Contains(stub, bytes)) << std::hex << signature;
    }
    const std::vector<uint8_t> marker = {SFX_MARKER_BYTES};
    auto first = std::search(stub.begin(), stub.end(), marker.begin(), marker.end());
    ASSERT_NE(first, stub.end());
    EXPECT_EQ(std::search(first + 1, stub.end(), marker.begin(), marker.end()), stub.end());
}

TEST(Builder, LayoutAndConfiguration)
{
    std::vector<uint8_t> zip = MakeZip({{"a.txt", "abc"}, {"b.txt", std::string(100, 'b')}}, "a comment");
    BuildOptions options;
    options.folder = "C:\\Out";
    options.caption = "Cap";
    options.flags = SFX_OVERWRITE;
    BuildResult built = BuildSelfExtractor(StubBytes(), zip, options);
    const uint8_t* config = built.file.data() + built.configOffset;

    EXPECT_EQ(built.file.size() % 512, 0u);
    EXPECT_EQ(ReadLe32(config + CFG_ARCHIVE_OFFSET), built.archiveOffset);
    EXPECT_EQ(ReadLe32(config + CFG_HEADER_OFFSET), built.headerOffset);
    EXPECT_EQ(ReadLe32(config + CFG_TOTAL_SIZE), 103u);
    EXPECT_EQ(ReadLe32(config + CFG_FLAGS), uint32_t(SFX_OVERWRITE | SFX_CAPTION));
    EXPECT_NE(ReadLe16(config + CFG_COMPLETE_MARK), 0);
    EXPECT_EQ(ReadLe32(config + CFG_STUB_CRC), built.stubCrc);
    EXPECT_EQ(ReadLe32(built.file.data() + built.endRecordOffset), (uint32_t)ZIP_END_SIGNATURE);
    EXPECT_EQ(ReadLe32(built.file.data() + built.archiveOffset), (uint32_t)ZIP_LOCAL_SIGNATURE);
    std::string texts(built.file.begin() + built.headerOffset, built.file.begin() + built.archiveOffset);
    EXPECT_EQ(texts, std::string("C:\\Out\0\0\0Cap\0\0", 14));
    // The archive ends the file, its comment last, so ZIP readers find it.
    EXPECT_EQ(std::string(built.file.end() - 9, built.file.end()), "a comment");
}

// Texts that are not ASCII are stored in UTF-8 with SFX_TEXTS_UTF8 and measured in
// UTF-16 units, as the stub counts them; ASCII texts stay as they were.
TEST(Builder, TextsInUtf8)
{
    std::vector<uint8_t> zip = MakeZip({{"a.txt", "abc"}});
    std::string cyrillic64;
    for (int i = 0; i < 64; ++i)
        cyrillic64 += "Ж";
    BuildOptions options;
    options.caption = cyrillic64;
    options.folder = "%ProgramFiles%\\Программы";
    BuildResult built = BuildSelfExtractor(StubBytes(), zip, options);
    EXPECT_EQ(built.flags, uint32_t(SFX_CAPTION | SFX_TEXTS_UTF8));
    std::string texts(built.file.begin() + built.headerOffset, built.file.begin() + built.archiveOffset);
    EXPECT_EQ(texts, options.folder + std::string(2, '\0') + std::string(1, '\0') + cyrillic64 + std::string(2, '\0'));

    options.folder = "C:\\Plain";
    options.caption = "Plain";
    EXPECT_EQ(BuildSelfExtractor(StubBytes(), zip, options).flags, uint32_t(SFX_CAPTION));

    const struct {
        std::string BuildOptions::*field;
        std::string text;
        const char* refusal;
    } refused[] = {
        {&BuildOptions::caption, cyrillic64 + "Ж", "longer than 64 characters"},
        {&BuildOptions::message, "caf\xE9", "not valid UTF-8"},
        {&BuildOptions::folder, "C:\\\xC0\xAF", "not valid UTF-8"},
        {&BuildOptions::info, "\xED\xA0\x80", "not valid UTF-8"},
    };
    for (const auto& c : refused) {
        BuildOptions bad;
        bad.*c.field = c.text;
        try {
            MakeHeaderTexts(bad);
            ADD_FAILURE() << c.text;
        } catch (const BuildError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

TEST(Builder, EncryptedEntrySetsTheFlag)
{
    FixtureEntry secret {"s.txt", std::string(20, 'x')};
    secret.flags = 1;
    BuildResult built = BuildSelfExtractor(StubBytes(), MakeZip({secret}), {});
    EXPECT_TRUE(built.flags & SFX_ENCRYPTED);
}

TEST(Builder, RefusesWhatTheStubCannotExtract)
{
    FixtureEntry imploded {"a", "x"};
    imploded.method = 6;
    FixtureEntry streamed {"b", "data"};
    streamed.flags = 8;
    streamed.streamed = true;
    FixtureEntry strong {"c", "data"};
    strong.flags = 0x41;
    FixtureEntry escaping {"red\x1b[31m\ntext", "x"};
    escaping.method = 6;
    struct {
        std::vector<uint8_t> zip;
        const char* expected;
    } cases[] = {
        {std::vector<uint8_t>(100, 'x'), "not a ZIP archive"},
        {MakeZip({imploded}), "compression method 6"},
        {MakeZip({{std::string(201, 'n'), "x"}}), "longer than 200"},
        {MakeZip({{"", "x"}}), "empty name"},
        {MakeZip({streamed}), "lacks the sizes and CRC"},
        {MakeZip({strong}), "traditional ZIP encryption"},
        // The local header must tell what the central directory tells.
        {Patched(MakeZip({{"readme.txt", "x"}}), 30, "Setup1.exe"),
            "\"readme.txt\": its local header names another file (\"Setup1.exe\")"},
        {Patched(MakeZip({{"a.txt", "xyz"}}), 14, "\x02"), "\"a.txt\": its local header lacks the sizes"},
        // Each entry's bytes are its own, and the entries come in order.
        {SecondPointsAtFirst(), "\"a\": its data overlaps"},
        {CentralRecordsSwapped(), "\"a\": its data overlaps"},
        // Names in messages: control characters escaped, long names cut.
        {MakeZip({escaping}), "\"red\\x1B[31m\\x0Atext\": compression method 6"},
        {MakeZip({{std::string(20000, 'n'), "x"}}), "nnn...\": its name is longer than 200"},
    };
    for (const auto& c : cases) {
        std::string message = BuildFails(c.zip);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.expected << ": " << message;
        EXPECT_LT(message.size(), 300u) << message;
    }

    EXPECT_TRUE(BuildFails(MakeZip({{std::string(200, 'n'), "x"}})).empty());
    FixtureEntry described {"d", "data"}, unsigned_ {"u", "data"};
    described.flags = unsigned_.flags = 8; // descriptors with and without their signature
    unsigned_.descriptorSignature = false;
    EXPECT_EQ(BuildFails(MakeZip({described, unsigned_, {"after", "x"}})), "");
    BuildOptions longCaption;
    longCaption.caption = std::string(65, 'c');
    EXPECT_NE(BuildFails(MakeZip({{"a", "x"}}), longCaption).find("caption"), std::string::npos);
}

TEST(Builder, RefusesAStubThatIsAlreadyASelfExtractor)
{
    BuildResult built = BuildSelfExtractor(StubBytes(), MakeZip({{"a", "x"}}), {});
    EXPECT_THROW(BuildSelfExtractor(built.file, MakeZip({{"a", "x"}}), {}), BuildError);
}

TEST(FolderArchive, NamesInTheStubsCodePage)
{
    struct {
        const char* utf8;
        const char* ansi; // null: refused
    } cases[] = {{"plain.txt", "plain.txt"}, {"caf\xc3\xa9", "caf\xe9"}, {"\xe2\x82\xac uro", "\x80 uro"},
        {"\xe2\x80\x9cquoted\xe2\x80\x9d", "\x93quoted\x94"}, {"\xe6\xbc\xa2", nullptr}, {"bad\xff", nullptr},
        {"cut\xc3", nullptr}};
    for (auto c : cases) {
        std::string ansi;
        bool ok = Utf8ToWindows1252(c.utf8, ansi);
        EXPECT_EQ(ok, c.ansi != nullptr) << c.utf8;
        if (ok) {
            EXPECT_EQ(ansi, c.ansi);
        }
    }
}

TEST(FolderArchive, DosTimesClampAndRoundDown)
{
    setenv("TZ", "UTC", 1);
    tzset();
    struct {
        time_t when;
        uint32_t dos;
    } cases[] = {
        {0, (1u << 21) | (1u << 16)}, // 1970: 1980-01-01
        {1680674829, (43u << 25) | (4u << 21) | (5u << 16) | (6u << 11) | (7u << 5) | 4}, // 2023-04-05 06:07:09
        {4354819200LL, (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29}, // 2108
    };
    for (auto c : cases)
        EXPECT_EQ(DosDateTime(c.when), c.dos) << c.when;
}

TEST(Builder, SignedFileListsAndTests)
{
    BuildResult built = BuildSelfExtractor(StubBytes(), MakeZip({{"a.txt", "abc"}, {"b.txt", "def"}}), {});
    SignLikeATool(built.file);
    std::string path = TempPath("signed.exe");
    WriteFileBytes(path, built.file);

    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    ListSelfExtractor(path, out);
    std::fclose(out);
    std::string listing(text, length);
    free(text);
    EXPECT_NE(listing.find("signature:      1480 bytes"), std::string::npos) << listing;
    EXPECT_NE(listing.find("2 entries"), std::string::npos) << listing;

    CheckResult check = ExtractForCheck(path, "");
    std::filesystem::remove_all(check.folder);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(check.files, 2);
}

// Names legal on Linux that Windows turns into devices or changes: refused with the
// item named, from a folder and from a ZIP archive alike.
TEST(Builder, RefusesNamesWindowsWouldNotCreate)
{
    for (const char* name : {"nul.txt", "src/aux.c", "Con.h", "lpt1", "trailing.", "trailing "}) {
        std::string root = TempPath("device-names");
        std::filesystem::remove_all(root);
        std::filesystem::path file = std::filesystem::path(root) / name;
        std::filesystem::create_directories(file.parent_path());
        WriteFileBytes(file.string(), {'x'});
        try {
            ScanFolder(root);
            ADD_FAILURE() << name << " was taken";
        } catch (const BuildError& error) {
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("Windows does not allow"), std::string::npos) << error.what();
        }
        std::string zipRefusal;
        try {
            CheckEntryNames(ParseZip(MakeZip({{"fine.txt", "x"}, {name, "x"}})));
        } catch (const BuildError& error) {
            zipRefusal = error.what();
        }
        EXPECT_EQ(zipRefusal.find("entry \"" + std::string(name) + "\""), 0u) << zipRefusal;
    }
    EXPECT_NO_THROW(CheckEntryNames(ParseZip(MakeZip({{"console.txt", "x"}, {"nul2/com10", "x"}}))));
    std::string outside;
    try {
        CheckEntryNames(ParseZip(MakeZip({{"../up.txt", "x"}})));
    } catch (const BuildError& error) {
        outside = error.what();
    }
    EXPECT_NE(outside.find("outside the destination folder"), std::string::npos) << outside;
}

// Windows compares names with each UTF-16 unit upcased, in every script: two names
// that differ only so would overwrite each other, and are refused naming both.
TEST(Builder, RefusesNamesWindowsTakesForOne)
{
    EXPECT_EQ(WindowsFolded("Straße ǆ µ ÿ ı ſ"), "STRAßE Ǆ Μ Ÿ I S"); // ß has no one-unit capital
    EXPECT_EQ(WindowsFolded("ᾀ 𐐨"), "ᾈ 𐐨"); // simple mapping; a surrogate pair stays as it is
    const struct {
        std::vector<std::string> names;
        const char* first; // "" when the names are distinct on Windows
        const char* second;
    } cases[] = {
        {{"Same.txt", "same.TXT"}, "Same.txt", "same.TXT"},
        {{"A.txt", "b.txt", "a.txt"}, "A.txt", "a.txt"},
        {{"Ä.txt", "ä.txt"}, "Ä.txt", "ä.txt"},
        {{"Σ/x", "σ/y"}, "Σ", "σ"},
        {{"docs/", "DOCS/a"}, "docs", "DOCS"},
        {{"Жук", "жук/"}, "Жук", "жук"},
        {{"a/ǅ.txt", "a/ǆ.txt"}, "a/ǅ.txt", "a/ǆ.txt"},
        {{"same.txt", "same.txt.bak", "dir/", "dir/a", "dir/b", "K.txt", "\u212A.txt"}, "", ""},
        {{"ß", "SS", "ss2", "𐐀", "𐐨"}, "", ""},
    };
    for (const auto& c : cases) {
        std::string refusal;
        try {
            CheckDistinctOnWindows(c.names);
        } catch (const BuildError& error) {
            refusal = error.what();
        }
        if (!*c.first) {
            EXPECT_EQ(refusal, "") << c.names[0];
            continue;
        }
        EXPECT_EQ(
            refusal.find("\"" + std::string(c.first) + "\" and \"" + c.second + "\": Windows takes them for one"), 0u)
            << refusal;
    }
}

// A file is packed only while it is the one the scan found: replaced by a link (even
// to a file inside the folder), by another file of the same size, or changed in size,
// it is refused by name and nothing is read through the link.
TEST(Builder, RefusesFilesChangedSinceTheScan)
{
    const struct {
        const char* change;
        void (*apply)(const std::string& root);
    } cases[] = {
        {"a link",
            [](const std::string& root) {
                std::filesystem::remove(root + "/a.txt");
                std::filesystem::create_symlink("b.txt", root + "/a.txt");
            }},
        {"another file",
            [](const std::string& root) {
                WriteFileBytes(root + "/new", {'Z', 'Z', 'Z'}); // made first: a new inode
                std::filesystem::rename(root + "/new", root + "/a.txt");
            }},
        {"a longer file",
            [](const std::string& root) {
                WriteFileBytes(root + "/a.txt", {'a', 'a', 'a', 'a'});
            }},
    };
    for (const auto& c : cases) {
        std::string root = FreshFolder("changed-since-scan");
        WriteFileBytes(root + "/a.txt", {'a', 'a', 'a'});
        WriteFileBytes(root + "/b.txt", {'b', 'b', 'b'});
        std::vector<FolderItem> items = ScanFolder(root);
        c.apply(root);
        std::string refusal;
        try {
            ArchiveFolder(items, {});
        } catch (const BuildError& error) {
            refusal = error.what();
        }
        EXPECT_NE(refusal.find("a.txt: changed or replaced since the folder was read"), std::string::npos)
            << c.change << ": " << refusal;
    }
}

// The archive is read from the file, never through the image: its section maps one
// page whatever its size, with and without changed resources, and the raw data still
// runs to the end of the file.
TEST(Builder, TheArchiveSectionIsNotMapped)
{
    auto sizeOfImage = [](const std::vector<uint8_t>& file) {
        return ReadLe32(file.data() + ReadLe32(file.data() + DOS_LFANEW_OFFSET) + 24 + 56);
    };
    auto lastSection = [](const std::vector<uint8_t>& file) {
        const uint8_t* pe = file.data() + ReadLe32(file.data() + DOS_LFANEW_OFFSET);
        return pe + 24 + ReadLe16(pe + 20) + 40 * (ReadLe16(pe + 6) - 1u);
    };
    std::vector<uint8_t> stub = StubBytes();
    BuildOptions edited;
    edited.resources.requireAdmin = true;
    for (const BuildOptions& options : {BuildOptions {}, edited}) {
        std::string large(3 << 20, '\0');
        for (size_t i = 0; i < large.size(); ++i)
            large[i] = (char)(i * 2654435761u >> 13); // stored: no smaller deflated
        BuildResult built = BuildSelfExtractor(stub, MakeZip({{"large.bin", large}}), options);
        const uint8_t* section = lastSection(built.file);
        EXPECT_EQ(std::string((const char*)section, 8), "_tarvik_");
        EXPECT_EQ(ReadLe32(section + 8), 1u); // virtual size
        EXPECT_EQ(ReadLe32(section + 20) + uint64_t(ReadLe32(section + 16)), built.file.size());
        EXPECT_LE(sizeOfImage(built.file), sizeOfImage(stub) + 4096 + (options.resources.requireAdmin ? 4096 : 0));
        EXPECT_EQ(sizeOfImage(built.file), ReadLe32(section + 12) + 4096u);
    }
}

// The folder's limits, found from the scan alone: each refusal names the count or
// the file, and what is just within passes.
TEST(FolderLimits, RefusedBeforeAnyFileIsRead)
{
    auto refusal = [](const std::vector<FolderItem>& items) {
        try {
            CheckFolderLimits(items);
        } catch (const BuildError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    auto file = [](const std::string& name, uint64_t size) {
        FolderItem item;
        item.path = "/in/" + name;
        item.utf8Name = name;
        item.size = size;
        return item;
    };
    auto folder = [](const std::string& name) {
        FolderItem item;
        item.path = "/in/" + name;
        item.utf8Name = name + "/";
        item.folder = true;
        return item;
    };
    std::vector<FolderItem> many;
    many.push_back(folder("full")); // a folder with files: no entry of its own
    for (int i = 0; i < 0xFFFE; ++i)
        many.push_back(file("full/" + std::to_string(i), 1));
    EXPECT_EQ(refusal(many), "");
    many.push_back(folder("empty")); // an empty folder is an entry
    EXPECT_EQ(refusal(many),
        "the folder makes 65535 entries (files and empty folders), more than 65534: more needs "
        "ZIP64, which the self-extractor cannot read");

    EXPECT_EQ(refusal({file("a", 0xFFFFFFF0u)}), "");
    EXPECT_EQ(refusal({file("a", 1), file("big\x01.iso", 0x100000001ull)}),
        "/in/big\\x01.iso: 4294967297 bytes, more than the 4294967280 bytes (4 GiB) a file in a self-extractor can "
        "have");
    EXPECT_EQ(refusal({file("a", 0x80000000u), file("b", 0x7FFFFFFFu)}), "");
    EXPECT_EQ(refusal({file("a", 0x80000000u), file("b", 0x80000000u), folder("c")}),
        "the folder's 2 files add up to 4294967296 bytes, more than the 4294967295 bytes (4 GiB) a self-extractor "
        "can count");
}
