// A folder archived in pieces on several threads: the same bytes whatever the number
// of threads, large files (pieces of one DEFLATE stream, or stored when that is not
// smaller) extracting whole through the stub's engine, and the format's limits
// refused before any file is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/zip_fixture.h"
#include "tools/sfxmake/archive_limits.h"
#include "tools/sfxmake/builder.h"
#include "tools/sfxmake/check.h"
#include "tools/sfxmake/folder_archive.h"
#include "tools/sfxmake/piece_compressor.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

// Text with some noise, so that it compresses but not to nothing.
std::vector<uint8_t> Compressible(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    const char words[] = "piece stream window block folder entry ";
    for (size_t i = 0; i < size; ++i)
        bytes[i] = random() % 16 ? (uint8_t)words[(i / 3 + random() % 4) % (sizeof words - 1)] : (uint8_t)random();
    return bytes;
}

std::vector<uint8_t> Incompressible(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = (uint8_t)random();
    return bytes;
}

// A folder with a file cut into pieces (with a short last one), a large file that
// does not compress, small and empty files and an empty folder.
std::string MixedFolder()
{
    static const std::string root = [] {
        std::string folder = FreshFolder("stream-src");
        WriteFileBytes(folder + "/large.txt", Compressible(kWholeFileLimit + 2 * kPieceSize + 1234, 1));
        WriteFileBytes(folder + "/noise.bin", Incompressible(kWholeFileLimit + 5, 2));
        WriteFileBytes(folder + "/small.txt", Compressible(5000, 3));
        WriteFileBytes(folder + "/empty", {});
        std::filesystem::create_directories(folder + "/nothing/here");
        return folder;
    }();
    return root;
}

std::vector<uint8_t> Archive(const std::vector<FolderItem>& items, int jobs, const std::string& password = "")
{
    FolderOptions options;
    options.level = 1;
    options.jobs = jobs;
    options.password = password;
    return ArchiveFolder(items, options);
}

// Extracts a self-extractor of the archive with the stub's engine and compares.
std::string ExtractsAsItWentIn(
    const std::vector<FolderItem>& items, const std::vector<uint8_t>& zip, const char* password = nullptr)
{
    FixtureRun run = RunFixture(BuildSelfExtractor(StubBytes(), zip, {}).file, "stream-out", {}, password);
    if (run.result.code != 0)
        return "the run failed";
    return CompareWithFolder(run.folder, items, FolderOptions());
}

} // namespace

TEST(FolderStream, SameBytesForAnyNumberOfThreadsAndExtractsWhole)
{
    std::vector<FolderItem> items = ScanFolder(MixedFolder());
    std::vector<uint8_t> one = Archive(items, 1);
    EXPECT_EQ(Archive(items, 2), one);
    EXPECT_EQ(Archive(items, 5), one);
    ZipArchive archive = ParseZip(one);
    ASSERT_EQ(archive.entries.size(), 5u);
    for (const ZipEntry& entry : archive.entries) {
        bool shouldDeflate = entry.name == "large.txt" || entry.name == "small.txt";
        EXPECT_EQ(entry.method, shouldDeflate ? 8 : 0) << entry.name;
    }
    EXPECT_EQ(ExtractsAsItWentIn(items, one), "");
}

TEST(FolderStream, EncryptedLargeFileExtractsWithItsPassword)
{
    std::vector<FolderItem> items = ScanFolder(MixedFolder());
    std::vector<uint8_t> zip = Archive(items, 2, "piece by piece");
    EXPECT_TRUE(ParseZip(zip).AnyEncrypted());
    EXPECT_EQ(ExtractsAsItWentIn(items, zip, "piece by piece"), "");
}

TEST(FolderStream, LimitsRefusedBeforeAnyFileIsRead)
{
    auto file = [](uint64_t size, const std::string& name) {
        FolderItem item;
        item.path = "/nonexistent/" + name; // reading it would fail with another message
        item.utf8Name = name;
        item.size = size;
        return item;
    };
    std::vector<FolderItem> many;
    for (int i = 0; i < 65535; ++i)
        many.push_back(file(1, "f" + std::to_string(i)));
    struct {
        std::vector<FolderItem> items;
        const char* says;
    } cases[] = {
        {{file(1, "a"), file(0x100000000ull, "huge")}, "huge: 4294967296 bytes, more than"},
        {many, "65535 entries"},
        {{file(0xC0000000u, "a"), file(0xC0000000u, "b")}, "(4 GiB) a self-extractor can count"},
    };
    for (const auto& c : cases) {
        FILE* body = std::tmpfile();
        ASSERT_NE(body, nullptr);
        try {
            StreamFolder(c.items, FolderOptions(), fileno(body));
            ADD_FAILURE() << "not refused: " << c.says;
        } catch (const BuildError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
        std::fseek(body, 0, SEEK_END);
        EXPECT_EQ(std::ftell(body), 0) << c.says;
        std::fclose(body);
    }
    many.pop_back(); // 65534 entries fit
    EXPECT_NO_THROW(CheckFolderLimits(many));
}
