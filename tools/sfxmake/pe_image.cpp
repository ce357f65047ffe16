#include "tools/sfxmake/pe_image.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "base/sfx_format.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

// PE32 layout, offsets from the PE signature.
enum {
    FILE_HEADER = 4,
    NUMBER_OF_SECTIONS = FILE_HEADER + 2,
    POINTER_TO_SYMBOL_TABLE = FILE_HEADER + 8,
    SIZE_OF_OPTIONAL_HEADER = FILE_HEADER + 16,
    OPTIONAL_HEADER = 24,
    ENTRY_POINT = OPTIONAL_HEADER + 16,
    SECTION_ALIGNMENT = OPTIONAL_HEADER + 32,
    FILE_ALIGNMENT = OPTIONAL_HEADER + 36,
    SIZE_OF_IMAGE = OPTIONAL_HEADER + 56,
    SIZE_OF_HEADERS = OPTIONAL_HEADER + 60,
    CHECKSUM = OPTIONAL_HEADER + 64,
    NUMBER_OF_RVA_AND_SIZES = OPTIONAL_HEADER + 92,
    DATA_DIRECTORIES = OPTIONAL_HEADER + 96,
    RESOURCE_DIRECTORY = DATA_DIRECTORIES + 2 * 8,
    SECURITY_DIRECTORY = DATA_DIRECTORIES + 4 * 8,
    SIZE_OF_INITIALISED_DATA = OPTIONAL_HEADER + 8,
    SECTION_HEADER_SIZE = 40,
};
// Offsets within a section header.
enum { SH_VIRTUAL_SIZE = 8, SH_VIRTUAL_ADDRESS = 12, SH_RAW_SIZE = 16, SH_RAW_POINTER = 20, SH_CHARACTERISTICS = 36 };
enum : uint32_t { SECTION_INITIALISED_READABLE = 0x40000040 };
enum : uint32_t { PE_SIGNATURE = 0x00004550 }; // "PE\0\0"
enum : uint16_t { MACHINE_I386 = 0x14C, PE32_MAGIC = 0x10B };

uint32_t AlignUp(uint64_t value, uint32_t alignment)
{
    return (uint32_t)((value + alignment - 1) / alignment * alignment);
}

void Require(bool condition, const char* what)
{
    if (!condition)
        throw BuildError(std::string("the stub is not usable: ") + what);
}

// Where the PE headers of a PE32 file start, or 0 when `file` is none: too short, no
// "MZ", headers past its end, no PE signature or another kind of optional header.
uint32_t Pe32HeadersOf(const std::vector<uint8_t>& file)
{
    if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z')
        return 0;
    uint32_t lfanew = ReadLe32(file.data() + DOS_LFANEW_OFFSET);
    if (uint64_t(lfanew) + PE_HEADERS_SIZE > file.size())
        return 0;
    const uint8_t* pe = file.data() + lfanew;
    return ReadLe32(pe) == PE_SIGNATURE && ReadLe16(pe + OPTIONAL_HEADER) == PE32_MAGIC ? lfanew : 0;
}

// Where the section table starts. Its headers, and `spare` more, must lie within the
// file: the count and the optional header's size come from the file itself.
uint32_t SectionTable(const std::vector<uint8_t>& b, uint32_t lfanew, unsigned spare = 0)
{
    uint32_t table = lfanew + OPTIONAL_HEADER + ReadLe16(b.data() + lfanew + SIZE_OF_OPTIONAL_HEADER);
    uint64_t headers = uint64_t(ReadLe16(b.data() + lfanew + NUMBER_OF_SECTIONS)) + spare;
    Require(table + SECTION_HEADER_SIZE * headers <= b.size(), "its section table is cut short");
    return table;
}

size_t FindConfigBlock(const std::vector<uint8_t>& b)
{
    const uint8_t marker[SFX_MARKER_SIZE] = {SFX_MARKER_BYTES};
    uint32_t length = (uint32_t)b.size(); // a stub is far below 4 GiB
    uint32_t at = FindSfxConfig(b.data(), length, marker);
    Require(at != SFX_BLOCK_TWICE, "it holds the configuration marker more than once");
    Require(at != SFX_BLOCK_NONE, "it holds no whole configuration block");
    Require(ReadLe16(b.data() + at + CFG_COMPLETE_MARK) == 0, "it has already been made into a self-extractor");
    return at;
}

} // namespace

PeImage LoadStubImage(std::vector<uint8_t> bytes)
{
    PeImage image;
    image.bytes = std::move(bytes);
    const std::vector<uint8_t>& b = image.bytes;
    Require(b.size() >= 0x40 && b[0] == 'M' && b[1] == 'Z', "not an executable");
    image.lfanew = ReadLe32(b.data() + DOS_LFANEW_OFFSET);
    Require(uint64_t(image.lfanew) + PE_HEADERS_SIZE <= b.size(), "its PE headers are cut short");
    const uint8_t* pe = b.data() + image.lfanew;
    Require(ReadLe32(pe) == PE_SIGNATURE, "no PE signature");
    Require(ReadLe16(pe + FILE_HEADER) == MACHINE_I386 && ReadLe16(pe + OPTIONAL_HEADER) == PE32_MAGIC,
        "not a PE32 i386 image");
    Require(ReadLe32(pe + POINTER_TO_SYMBOL_TABLE) == 0, "it is not stripped (symbols follow its sections)");
    Require(ReadLe32(pe + NUMBER_OF_RVA_AND_SIZES) <= 4 || ReadLe32(pe + SECURITY_DIRECTORY + 4) == 0, "it is signed");

    image.entryPointRva = ReadLe32(pe + ENTRY_POINT);
    image.sectionAlignment = ReadLe32(pe + SECTION_ALIGNMENT);
    image.fileAlignment = ReadLe32(pe + FILE_ALIGNMENT);
    Require(image.fileAlignment >= 0x200 && image.sectionAlignment >= image.fileAlignment, "odd alignments");

    uint16_t sections = ReadLe16(pe + NUMBER_OF_SECTIONS);
    uint32_t table = SectionTable(b, image.lfanew, 1);
    Require(uint64_t(table) + SECTION_HEADER_SIZE * (sections + 1u) <= ReadLe32(pe + SIZE_OF_HEADERS),
        "no room for another section header");
    uint64_t rawEnd = 0;
    for (uint16_t i = 0; i < sections; ++i) {
        const uint8_t* s = b.data() + table + SECTION_HEADER_SIZE * i;
        Require(memcmp(s, "_tarvik_", 8) != 0, "it already carries an archive");
        if (ReadLe32(s + SH_RAW_SIZE))
            rawEnd = std::max<uint64_t>(rawEnd, ReadLe32(s + SH_RAW_POINTER) + uint64_t(ReadLe32(s + SH_RAW_SIZE)));
    }
    for (uint32_t i = table + SECTION_HEADER_SIZE * sections; i < table + SECTION_HEADER_SIZE * (sections + 1u); ++i)
        Require(b[i] == 0, "the space for another section header is in use");
    Require(rawEnd == b.size(), "data follows its last section");
    image.configOffset = FindConfigBlock(b);
    return image;
}

namespace {

// The section header whose data starts at `rva`, or null.
const uint8_t* SectionAt(const std::vector<uint8_t>& b, uint32_t lfanew, uint32_t rva, bool& last)
{
    uint32_t table = SectionTable(b, lfanew);
    uint16_t sections = ReadLe16(b.data() + lfanew + NUMBER_OF_SECTIONS);
    for (uint16_t i = 0; i < sections; ++i) {
        const uint8_t* s = b.data() + table + SECTION_HEADER_SIZE * i;
        if (ReadLe32(s + SH_VIRTUAL_ADDRESS) == rva) {
            last = i + 1 == sections;
            return s;
        }
    }
    return nullptr;
}

} // namespace

std::vector<uint8_t> ResourceSectionOf(const std::vector<uint8_t>& file, uint32_t& rva, bool* last)
{
    rva = 0;
    uint32_t lfanew = Pe32HeadersOf(file);
    if (!lfanew)
        return {};
    const uint8_t* pe = file.data() + lfanew;
    if (ReadLe32(pe + NUMBER_OF_RVA_AND_SIZES) <= 2 || ReadLe32(pe + RESOURCE_DIRECTORY) == 0)
        return {};
    rva = ReadLe32(pe + RESOURCE_DIRECTORY);
    bool isLast = false;
    const uint8_t* s = SectionAt(file, lfanew, rva, isLast);
    Require(s != nullptr, "its resources lie inside a section, not at its start");
    if (last)
        *last = isLast;
    uint32_t size = std::min(ReadLe32(s + SH_VIRTUAL_SIZE), ReadLe32(s + SH_RAW_SIZE));
    uint32_t raw = ReadLe32(s + SH_RAW_POINTER);
    Require(uint64_t(raw) + size <= file.size(), "its resource section is cut short");
    return std::vector<uint8_t>(file.begin() + raw, file.begin() + raw + size);
}

std::vector<uint8_t> PeImage::ResourceSection(uint32_t& rva) const
{
    bool last = false;
    std::vector<uint8_t> section = ResourceSectionOf(bytes, rva, &last);
    Require(section.empty() || last, "its resource section is not its last section");
    return section;
}

void PeImage::ReplaceResourceSection(const std::vector<uint8_t>& data)
{
    uint32_t rva = ReadLe32(bytes.data() + lfanew + RESOURCE_DIRECTORY);
    bool last = false;
    size_t header = SectionAt(bytes, lfanew, rva, last) - bytes.data(); // offsets: the bytes move
    uint32_t oldRawSize = ReadLe32(&bytes[header + SH_RAW_SIZE]), rawSize = AlignUp(data.size(), fileAlignment);
    bytes.resize(ReadLe32(&bytes[header + SH_RAW_POINTER]));
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.resize(bytes.size() + (rawSize - data.size()), 0);

    uint8_t* s = &bytes[header];
    uint8_t* pe = &bytes[lfanew];
    WriteLe32(s + SH_VIRTUAL_SIZE, (uint32_t)data.size());
    WriteLe32(s + SH_RAW_SIZE, rawSize);
    WriteLe32(pe + RESOURCE_DIRECTORY + 4, (uint32_t)data.size());
    WriteLe32(pe + SIZE_OF_INITIALISED_DATA, ReadLe32(pe + SIZE_OF_INITIALISED_DATA) - oldRawSize + rawSize);
    WriteLe32(pe + SIZE_OF_IMAGE, AlignUp(uint64_t(rva) + data.size(), sectionAlignment));
}

size_t UnsignedLength(const std::vector<uint8_t>& file)
{
    uint32_t lfanew = Pe32HeadersOf(file);
    if (!lfanew)
        return file.size();
    const uint8_t* pe = file.data() + lfanew;
    if (ReadLe32(pe + NUMBER_OF_RVA_AND_SIZES) <= 4)
        return file.size();
    uint32_t tableOffset = ReadLe32(pe + SECURITY_DIRECTORY), tableSize = ReadLe32(pe + SECURITY_DIRECTORY + 4);
    bool endsTheFile = tableSize != 0 && uint64_t(tableOffset) + tableSize == file.size();
    return endsTheFile ? tableOffset : file.size();
}

uint32_t PeImage::AppendOffset() const { return AlignUp(bytes.size(), fileAlignment); }

void PeImage::AddSection(const char* name, uint32_t rawSize)
{
    uint8_t* pe = bytes.data() + lfanew;
    uint16_t sections = ReadLe16(pe + NUMBER_OF_SECTIONS);
    uint32_t table = SectionTable(bytes, lfanew, 1);

    uint64_t imageEnd = 0;
    for (uint16_t i = 0; i < sections; ++i) {
        const uint8_t* s = bytes.data() + table + SECTION_HEADER_SIZE * i;
        uint32_t span = std::max(ReadLe32(s + SH_VIRTUAL_SIZE), ReadLe32(s + SH_RAW_SIZE));
        imageEnd = std::max<uint64_t>(imageEnd, ReadLe32(s + SH_VIRTUAL_ADDRESS) + uint64_t(span));
    }
    uint32_t virtualAddress = AlignUp(imageEnd, sectionAlignment);
    uint32_t rawPointer = AppendOffset();
    // The loader maps no more of the raw data than the virtual size (which may be
    // smaller than the raw size). 0 would make it take the raw size, so the smallest
    // mapping is one byte, that is one page: the image grows by a page at most.
    const uint32_t virtualSize = 1;

    uint8_t* s = bytes.data() + table + SECTION_HEADER_SIZE * sections;
    memset(s, 0, SECTION_HEADER_SIZE);
    memcpy(s, name, std::min<size_t>(strlen(name), 8));
    WriteLe32(s + SH_VIRTUAL_SIZE, virtualSize);
    WriteLe32(s + SH_VIRTUAL_ADDRESS, virtualAddress);
    WriteLe32(s + SH_RAW_SIZE, rawSize);
    WriteLe32(s + SH_RAW_POINTER, rawPointer);
    WriteLe32(s + SH_CHARACTERISTICS, SECTION_INITIALISED_READABLE);

    WriteLe16(pe + NUMBER_OF_SECTIONS, (uint16_t)(sections + 1));
    WriteLe32(pe + SIZE_OF_IMAGE, AlignUp(uint64_t(virtualAddress) + virtualSize, sectionAlignment));
    WriteLe32(pe + CHECKSUM, 0); // stale once the file grows; Windows does not check it for programs
    bytes.resize(rawPointer, 0);
}
