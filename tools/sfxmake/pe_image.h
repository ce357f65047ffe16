// The stub's PE image as the builder sees it: where its configuration block is, and
// how to append one last section that carries the header texts and the archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PeImage {
    std::vector<uint8_t> bytes;
    uint32_t lfanew = 0;
    uint32_t entryPointRva = 0;
    uint32_t fileAlignment = 0;
    uint32_t sectionAlignment = 0;
    size_t configOffset = 0; // file offset of the SfxConfig block

    // File offset at which an appended section's raw data starts.
    uint32_t AppendOffset() const;

    // The resource section's bytes and address; empty when the image has none. It
    // must be the image's last section, so that it may grow.
    std::vector<uint8_t> ResourceSection(uint32_t& rva) const;
    // Puts `data`, a resource tree addressed from the same place, in its stead.
    void ReplaceResourceSection(const std::vector<uint8_t>& data);

    // Adds the section header for `rawSize` bytes (a multiple of the file alignment)
    // that will follow the image at AppendOffset(); pads the image up to that offset.
    // The section is for reading from the file: its virtual size is one byte, so its
    // data is not mapped and SizeOfImage does not grow with it.
    void AddSection(const char* name, uint32_t rawSize);
};

// Checks that the bytes are a stub the builder can extend (PE32 i386, stripped,
// unsigned, room for one more section header, exactly one configuration block).
// Throws BuildError otherwise.
PeImage LoadStubImage(std::vector<uint8_t> bytes);

// Where the bytes before an Authenticode signature end: the file offset of the
// certificate table when the file ends with one, else the file's size.
size_t UnsignedLength(const std::vector<uint8_t>& file);

// The resource section of any PE file (a stub or a finished self-extractor) and its
// address; empty when there is none. Throws BuildError when its headers disagree.
std::vector<uint8_t> ResourceSectionOf(const std::vector<uint8_t>& file, uint32_t& rva, bool* last = nullptr);
