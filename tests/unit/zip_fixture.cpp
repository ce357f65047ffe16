#include "tests/unit/zip_fixture.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

#include "base/bytes.h"
#include "base/sfx_format.h"
#include "base/zip_format.h"
#include "platform/host/host_seam.h"
#include "tools/sfxmake/byte_writer.h"

namespace {

ZipEntryFields FieldsOf(const FixtureEntry& e, uint32_t crc, uint32_t size, uint32_t usize)
{
    ZipEntryFields fields;
    fields.flags = e.flags;
    fields.method = e.method;
    fields.modTime = e.modTime;
    fields.modDate = e.modDate;
    fields.crc = crc;
    fields.compressedSize = size;
    fields.uncompressedSize = usize;
    fields.nameLength = (uint16_t)e.name.size();
    fields.extraLength = (uint16_t)e.extra.size();
    return fields;
}

} // namespace

std::string UnicodePathField(const std::string& stored, const std::string& utf8, int64_t crc)
{
    std::vector<uint8_t> field;
    Put16(field, 0x7075);
    Put16(field, (uint16_t)(5 + utf8.size()));
    field.push_back(1);
    Put32(field, crc >= 0 ? (uint32_t)crc : (uint32_t)crc32(0, (const Bytef*)stored.data(), (uInt)stored.size()));
    return std::string(field.begin(), field.end()) + utf8;
}

std::vector<uint8_t> MakeZip(const std::vector<FixtureEntry>& entries, const std::string& comment)
{
    std::vector<uint8_t> out, central;
    for (const FixtureEntry& e : entries) {
        uint32_t crc = e.crcOverride >= 0 ? (uint32_t)e.crcOverride
                                          : (uint32_t)crc32(0, (const Bytef*)e.data.data(), (uInt)e.data.size());
        uint32_t size = (uint32_t)e.data.size();
        uint32_t usize = e.uncompressedSize == UINT32_MAX ? size : e.uncompressedSize;
        ZipEntryFields fields = FieldsOf(e, crc, size, usize);
        uint32_t offset = (uint32_t)out.size();
        PutLocalHeader(out, e.streamed ? FieldsOf(e, 0, 0, 0) : fields);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.extra.begin(), e.extra.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
        if (e.flags & ZIP_FLAG_DESCRIPTOR) {
            if (e.descriptorSignature)
                Put32(out, ZIP_DESCRIPTOR_SIGNATURE);
            Put32(out, crc);
            Put32(out, size);
            Put32(out, usize);
        }

        PutCentralRecord(central, fields, ZIP_VERSION_DEFLATE, 0, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
        central.insert(central.end(), e.extra.begin(), e.extra.end());
    }
    uint32_t centralOffset = (uint32_t)out.size();
    out.insert(out.end(), central.begin(), central.end());
    PutEndRecord(out, (uint16_t)entries.size(), (uint32_t)central.size(), centralOffset, (uint16_t)comment.size());
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

std::vector<uint8_t> StubBytes() { return ReadFileBytes(TARVIK_BIN_DIR "/sfxstub.exe"); }

namespace {

// The test process's scratch folder, removed with everything in it when the process ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        char pattern[] = "/tmp/tarvik-unit-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

std::string TempPath(const std::string& name)
{
    static const ScratchFolder folder;
    return folder.path + "/" + name;
}

std::string FreshFolder(const std::string& name)
{
    std::string folder = TempPath(name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

FixtureRun RunFixtureIn(const std::vector<uint8_t>& file, const std::string& folder, HostRunOptions options,
    const std::vector<int>& answers)
{
    FixtureRun run;
    std::string path = TempPath("run.exe");
    WriteFileBytes(path, file);
    run.folder = folder;
    HostResetBoxes();
    HostQueueAnswers(answers);
    options.folder = run.folder;
    run.result = HostRunSelfExtractor(path, options);
    for (const HostBox& box : HostBoxes())
        run.boxes.push_back(box.text);
    HostResetProcess();
    return run;
}

FixtureRun RunFixture(const std::vector<uint8_t>& file, const std::string& folderName, const std::vector<int>& answers,
    const char* password)
{
    HostRunOptions options;
    options.password = password;
    return RunFixtureIn(file, FreshFolder(folderName), options, answers);
}

void SignLikeATool(std::vector<uint8_t>& file)
{
    uint32_t pe = ReadLe32(file.data() + DOS_LFANEW_OFFSET);
    uint32_t tableOffset = (uint32_t)file.size();
    std::vector<uint8_t> table(1480, 0xA5);
    WriteLe32(table.data(), (uint32_t)table.size());
    file.insert(file.end(), table.begin(), table.end());
    WriteLe32(file.data() + pe + PE_CHECKSUM_OFFSET, 0x0001F00D);
    WriteLe32(file.data() + pe + PE_CERTIFICATE_ENTRY_OFFSET, tableOffset);
    WriteLe32(file.data() + pe + PE_CERTIFICATE_ENTRY_OFFSET + 4, (uint32_t)table.size());
}
