#include "tests/unit/zip_fixture.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

#include "platform/bytes.h"
#include "startup/sfx_format.h"
#include "tools/sfxmake/byte_writer.h"

namespace {

// The fields from the flags to the extra length, which both headers carry.
void PutEntryFields(std::vector<uint8_t>& out, const FixtureEntry& e, uint32_t crc, uint32_t size, uint32_t usize)
{
    Put16(out, e.flags);
    Put16(out, e.method);
    Put16(out, e.modTime);
    Put16(out, e.modDate);
    Put32(out, crc);
    Put32(out, size);
    Put32(out, usize);
    Put16(out, (uint16_t)e.name.size());
    Put16(out, (uint16_t)e.extra.size());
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
        uint32_t offset = (uint32_t)out.size();
        Put32(out, 0x04034B50);
        Put16(out, 20);
        if (e.streamed)
            PutEntryFields(out, e, 0, 0, 0);
        else
            PutEntryFields(out, e, crc, size, usize);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.extra.begin(), e.extra.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
        if (e.flags & 8) { // flag bit 3: a data descriptor follows the data
            if (e.descriptorSignature)
                Put32(out, 0x08074B50);
            Put32(out, crc);
            Put32(out, size);
            Put32(out, usize);
        }

        Put32(central, 0x02014B50);
        Put16(central, 20);
        Put16(central, 20);
        PutEntryFields(central, e, crc, size, usize);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
        central.insert(central.end(), e.extra.begin(), e.extra.end());
    }
    uint32_t centralOffset = (uint32_t)out.size();
    out.insert(out.end(), central.begin(), central.end());
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, (uint16_t)entries.size());
    Put16(out, (uint16_t)entries.size());
    Put32(out, (uint32_t)central.size());
    Put32(out, centralOffset);
    Put16(out, (uint16_t)comment.size());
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

std::string TempPath(const std::string& name)
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/tarvik-unit-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        return std::string(pattern);
    }();
    return folder + "/" + name;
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
