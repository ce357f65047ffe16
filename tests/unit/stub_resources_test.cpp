// The stub's Windows resources and export directory as built, and the builder's
// rewriting of them: icon, version fields, execution level, and the self-check over
// the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/sfx_format.h"
#include "entry/host_runner.h"
#include "platform/host/host_seam.h"
#include "tests/unit/zip_fixture.h"
#include "tools/sfxmake/builder.h"
#include "tools/sfxmake/byte_writer.h"
#include "tools/sfxmake/pe_image.h"
#include "tools/sfxmake/stub_resources.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

std::vector<Resource> ResourcesOf(const std::vector<uint8_t>& file)
{
    uint32_t rva = 0;
    std::vector<uint8_t> section = ResourceSectionOf(file, rva);
    return ReadResources(section, rva);
}

std::string ManifestOf(const std::vector<Resource>& resources)
{
    for (const Resource& r : resources)
        if (r.type == RT_MANIFEST_TYPE)
            return std::string(r.data.begin(), r.data.end());
    return "";
}

std::string VersionField(const std::vector<Resource>& resources, const std::string& key)
{
    for (const auto& field : VersionStrings(resources))
        if (field.first == key)
            return field.second;
    return "(none)";
}

// An .ico file with one image per size; each image is `size` bytes of a marker value.
std::vector<uint8_t> IconFile(const std::vector<int>& sizes)
{
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, (uint16_t)sizes.size());
    uint32_t offset = 6 + 16 * (uint32_t)sizes.size();
    for (int size : sizes) {
        out.push_back((uint8_t)(size == 256 ? 0 : size));
        out.push_back((uint8_t)(size == 256 ? 0 : size));
        out.push_back(0);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, (uint32_t)size);
        Put32(out, offset);
        offset += (uint32_t)size;
    }
    for (int size : sizes)
        out.insert(out.end(), (size_t)size, (uint8_t)size);
    return out;
}

// Reads a file's export directory: the module name it gives and its function count.
std::string ExportedModuleName(const std::vector<uint8_t>& file, uint32_t& functions)
{
    uint32_t pe = ReadLe32(file.data() + DOS_LFANEW_OFFSET);
    uint32_t rva = ReadLe32(file.data() + pe + 24 + 96);
    uint16_t sections = ReadLe16(file.data() + pe + 6), optional = ReadLe16(file.data() + pe + 20);
    auto fileOffset = [&](uint32_t address) -> size_t {
        for (uint16_t i = 0; i < sections; ++i) {
            const uint8_t* s = file.data() + pe + 24 + optional + 40 * i;
            uint32_t va = ReadLe32(s + 12), size = ReadLe32(s + 16);
            if (address >= va && address < va + size)
                return ReadLe32(s + 20) + (address - va);
        }
        return 0;
    };
    size_t directory = fileOffset(rva);
    if (rva == 0 || directory == 0)
        return "";
    functions = ReadLe32(file.data() + directory + 20);
    return std::string((const char*)file.data() + fileOffset(ReadLe32(file.data() + directory + 12)));
}

} // namespace

TEST(StubResources, IconManifestAndVersionAsBuilt)
{
    std::vector<Resource> resources = ResourcesOf(StubBytes());
    EXPECT_EQ(IconSizes(resources), (std::vector<std::string> {"32x32 4-bit", "16x16 4-bit"}));
    EXPECT_EQ(VersionField(resources, "ProductName"), "Tarvik Self-Extractor");
    EXPECT_NE(VersionField(resources, "ProductVersion"), "(none)");
    EXPECT_EQ(ExecutionLevel(resources), "asInvoker");

    std::string manifest = ManifestOf(resources);
    for (const char* os : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
             "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
             "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
        EXPECT_NE(manifest.find(os), std::string::npos) << os;
    EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos);
}

TEST(StubResources, ExportDirectoryNamesTheModule)
{
    uint32_t functions = 99;
    EXPECT_EQ(ExportedModuleName(StubBytes(), functions), "PE32E.SFX");
    EXPECT_EQ(functions, 0u);
}

TEST(StubResources, WrittenTreeReadsBackTheSame)
{
    uint32_t rva = 0;
    std::vector<uint8_t> section = ResourceSectionOf(StubBytes(), rva);
    std::vector<Resource> resources = ReadResources(section, rva);
    std::vector<Resource> again = ReadResources(WriteResources(resources, rva + 0x1000), rva + 0x1000);
    ASSERT_EQ(again.size(), resources.size());
    for (size_t i = 0; i < resources.size(); ++i) {
        EXPECT_EQ(again[i].type, resources[i].type);
        EXPECT_EQ(again[i].id, resources[i].id);
        EXPECT_EQ(again[i].language, resources[i].language);
        EXPECT_EQ(again[i].data, resources[i].data);
    }
}

TEST(StubResources, EditsReplaceIconVersionAndLevel)
{
    BuildOptions options;
    options.resources.icon = IconFile({256, 48, 32, 16});
    options.resources.versionFields
        = {{"FileVersion", "3.4.5.6"}, {"CompanyName", "Acme Ltd"}, {"ProductName", "Ünïcödé Setup"}};
    options.resources.requireAdmin = true;
    BuildResult built = BuildSelfExtractor(StubBytes(), MakeZip({{"a.txt", "abc"}}), options);
    std::vector<Resource> resources = ResourcesOf(built.file);

    EXPECT_EQ(IconSizes(resources),
        (std::vector<std::string> {"256x256 32-bit", "48x48 32-bit", "32x32 32-bit", "16x16 32-bit"}));
    int icons = 0;
    for (const Resource& r : resources)
        if (r.type == RT_ICON_TYPE) {
            ++icons;
            EXPECT_EQ(r.data, std::vector<uint8_t>(r.data.size(), (uint8_t)(r.data.size() & 0xFF)));
        }
    EXPECT_EQ(icons, 4);
    EXPECT_EQ(VersionField(resources, "FileVersion"), "3.4.5.6");
    EXPECT_EQ(VersionField(resources, "CompanyName"), "Acme Ltd");
    EXPECT_EQ(VersionField(resources, "ProductName"), "Ünïcödé Setup");
    EXPECT_EQ(VersionField(resources, "FileDescription"), "Tarvik Self-Extractor");
    EXPECT_EQ(ExecutionLevel(resources), "requireAdministrator");
}

TEST(StubResources, SelfCheckCoversTheRewrittenSection)
{
    BuildOptions options;
    options.resources.icon = IconFile({48, 16});
    BuildResult built = BuildSelfExtractor(StubBytes(), MakeZip({{"a.txt", "abc"}}), options);
    std::string path = TempPath("customised.exe");
    WriteFileBytes(path, built.file);
    HostRunOptions run;
    run.folder = TempPath("customised-out");
    EXPECT_EQ(HostRunSelfExtractor(path, run).code, 0);
    HostResetProcess();

    uint32_t rva = 0;
    std::vector<uint8_t> section = ResourceSectionOf(built.file, rva);
    auto at = std::search(built.file.begin(), built.file.end(), section.begin(), section.end());
    ASSERT_NE(at, built.file.end());
    at[section.size() - 5] ^= 0x55; // inside the last icon image
    WriteFileBytes(path, built.file);
    HostResetBoxes();
    EXPECT_FALSE(HostRunSelfExtractor(path, run).started);
    EXPECT_EQ(HostBoxes().size(), 1u);
    HostResetProcess();
    HostResetBoxes();
}

TEST(StubResources, RefusedEdits)
{
    std::vector<uint8_t> cutShort = IconFile({32});
    cutShort.pop_back();
    std::vector<uint8_t> tooMany = IconFile(std::vector<int>(257, 16));
    std::vector<uint8_t> shared = IconFile({32, 32}); // the second image is the first's bytes
    WriteLe32(&shared[6 + 16 + 12], ReadLe32(&shared[6 + 12]));
    struct {
        std::vector<uint8_t> icon;
        const char* expected;
    } cases[] = {
        {{'P', 'N', 'G', 0, 0, 0}, "not an .ico file"},
        {IconFile({}), "holds no images"},
        {cutShort, "outside it"},
        {tooMany, "more than 256 images"},
        {shared, "images of the icon file overlap"},
    };
    for (const auto& c : cases) {
        ResourceEdits edits;
        edits.icon = c.icon;
        std::string message;
        try {
            LoadCustomizedStub(StubBytes(), edits);
        } catch (const BuildError& error) {
            message = error.what();
        }
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.expected << ": " << message;
    }
}

// A section table that the headers place past the end of the file is refused before
// any of it is read: by --list on any file, and by the builder on a stub.
TEST(StubResources, SectionTablePastTheEndIsRefusedNotRead)
{
    const std::vector<uint8_t> stub = StubBytes();
    uint32_t pe = ReadLe32(stub.data() + DOS_LFANEW_OFFSET);
    struct {
        const char* field;
        uint32_t offset; // from the PE signature
    } cases[] = {{"section count", 6}, {"optional header size", 20}};
    for (const auto& c : cases) {
        std::vector<uint8_t> damaged = stub;
        WriteLe16(damaged.data() + pe + c.offset, 0xFFFF);
        for (int reader = 0; reader < 2; ++reader) {
            std::string message;
            try {
                uint32_t rva = 0;
                if (reader == 0)
                    ResourceSectionOf(damaged, rva);
                else
                    LoadStubImage(damaged);
            } catch (const BuildError& error) {
                message = error.what();
            }
            EXPECT_NE(message.find("section table is cut short"), std::string::npos)
                << c.field << (reader == 0 ? ", listing: " : ", building: ") << message;
        }
    }
}

// Crafted resources are refused before they take much memory or stack: a tree whose
// directories all share one subdirectory (a million resources from 2.5 KB, each a copy
// of the whole section), and version blocks nested thousands deep.
TEST(StubResources, ResourceBombsAreRefused)
{
    const uint32_t rva = 0x1000, fanOut = 100;
    const uint32_t level = 16 + 8 * fanOut; // one directory's size
    std::vector<uint8_t> tree;
    for (uint32_t depth = 0; depth < 3; ++depth) {
        Put32(tree, 0);
        Put32(tree, 0);
        Put32(tree, 0);
        Put16(tree, 0);
        Put16(tree, (uint16_t)fanOut);
        uint32_t next = level * (depth + 1) | (depth < 2 ? 0x80000000u : 0); // the same child for every entry
        for (uint32_t i = 0; i < fanOut; ++i) {
            Put32(tree, i + 1);
            Put32(tree, next);
        }
    }
    Put32(tree, rva); // the data entry: the whole section
    Put32(tree, (uint32_t)tree.size() + 12);
    Put32(tree, 0);
    Put32(tree, 0);
    std::string treeRefusal;
    try {
        ReadResources(tree, rva);
    } catch (const BuildError& error) {
        treeRefusal = error.what();
    }
    EXPECT_NE(treeRefusal.find("more than 4096 entries"), std::string::npos) << treeRefusal;

    const int depth = 5400; // each block: its header, the key "A", and the rest inside it
    Resource version;
    version.type = RT_VERSION_TYPE;
    for (int i = 0; i < depth; ++i) {
        Put16(version.data, (uint16_t)(12 * (depth - i)));
        Put16(version.data, 0);
        Put16(version.data, 1);
        Put16(version.data, 'A');
        Put16(version.data, 0);
        Put16(version.data, 0); // to a multiple of 4
    }
    std::string versionRefusal;
    try {
        VersionStrings({version});
    } catch (const BuildError& error) {
        versionRefusal = error.what();
    }
    EXPECT_NE(versionRefusal.find("nested too deeply"), std::string::npos) << versionRefusal;
}
