// export_entry: points the stub's export data-directory entry at the export directory
// that startup/export_directory.cpp puts in the read-only data. The linker fills that
// entry only for an output section of its own named .edata, which would cost a whole
// file-aligned section (512 bytes) for 50. The build runs it after every link; a second
// run changes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/bytes.h"
#include "base/sfx_format.h"

namespace {

const char kModuleName[] = "PE32E.SFX"; // as startup/export_directory.cpp spells it
enum { DIRECTORY_SIZE = 40, NAME_FIELD = 12, BASE_FIELD = 16, FUNCTIONS_FIELD = 20, NAMES_FIELD = 24 };
enum { SECTIONS_FIELD = 6, OPTIONAL_SIZE_FIELD = 20, OPTIONAL_HEADER = 24, RVA_COUNT_FIELD = 24 + 92 };
enum { EXPORT_ENTRY = 24 + 96, SECTION_HEADER_SIZE = 40 };

int Fail(const char* path, const char* what)
{
    std::fprintf(stderr, "export_entry: %s: %s\n", path, what);
    return 1;
}

// The address of a file offset, through the section that holds it; 0 when none does.
uint32_t AddressOf(const std::vector<uint8_t>& b, uint32_t pe, size_t offset)
{
    uint16_t sections = ReadLe16(&b[pe + SECTIONS_FIELD]);
    uint32_t table = pe + OPTIONAL_HEADER + ReadLe16(&b[pe + OPTIONAL_SIZE_FIELD]);
    for (uint16_t i = 0; i < sections; ++i) {
        const uint8_t* s = &b[table + SECTION_HEADER_SIZE * i];
        uint32_t raw = ReadLe32(s + 20), size = ReadLe32(s + 16);
        if (offset >= raw && offset < uint64_t(raw) + size)
            return ReadLe32(s + 12) + (uint32_t)(offset - raw);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_entry STUB.exe\n");
        return 2;
    }
    const char* path = argv[1];
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 0x40)
        return Fail(path, "not a program");
    uint32_t pe = ReadLe32(&b[DOS_LFANEW_OFFSET]);
    if (uint64_t(pe) + PE_HEADERS_SIZE > b.size() || ReadLe32(&b[pe]) != 0x00004550
        || ReadLe32(&b[pe + RVA_COUNT_FIELD]) < 1)
        return Fail(path, "no PE32 headers");

    const uint8_t* name = (const uint8_t*)kModuleName;
    auto found = std::search(b.begin(), b.end(), name, name + sizeof kModuleName);
    if (found == b.end() || found - b.begin() < DIRECTORY_SIZE)
        return Fail(path, "no export directory");
    size_t nameOffset = found - b.begin(), directory = nameOffset - DIRECTORY_SIZE;
    uint32_t nameRva = AddressOf(b, pe, nameOffset), directoryRva = AddressOf(b, pe, directory);
    if (!nameRva || !directoryRva || ReadLe32(&b[directory + NAME_FIELD]) != nameRva
        || ReadLe32(&b[directory + BASE_FIELD]) != 1 || ReadLe32(&b[directory + FUNCTIONS_FIELD]) != 0
        || ReadLe32(&b[directory + NAMES_FIELD]) != 0)
        return Fail(path, "the module name is not preceded by its export directory");

    WriteLe32(&b[pe + EXPORT_ENTRY], directoryRva);
    WriteLe32(&b[pe + EXPORT_ENTRY + 4], DIRECTORY_SIZE + sizeof kModuleName);
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(pe + EXPORT_ENTRY);
    out.write((const char*)&b[pe + EXPORT_ENTRY], 8);
    return out ? 0 : Fail(path, "cannot write");
}
