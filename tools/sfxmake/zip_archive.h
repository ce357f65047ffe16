// Reading a ZIP archive that the stub is to carry, checking that the stub can
// extract it, and writing it out again laid end to end at a given file offset.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ZipEntry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    std::vector<uint8_t> localRecord; // header, name, extra, data (and a 16-byte descriptor)
    std::vector<uint8_t> centralRecord; // its local header offset is rewritten on output
};

struct ZipArchive {
    std::vector<ZipEntry> entries;
    std::vector<uint8_t> comment;

    bool AnyEncrypted() const;
    uint32_t TotalUncompressedSize() const;
};

// Why the stub would refuse a stored name (JudgeEntryName), or "" when it takes it.
std::string EntryNameProblem(const std::string& name);

// Throws BuildError naming the first thing the stub could not extract.
// With namesRecoded the names' stored length is not checked: RecodeEntryNames
// checks them once they are decoded.
ZipArchive ParseZip(const std::vector<uint8_t>& bytes, bool namesRecoded = false);

// Throws BuildError naming the first entry whose name the stub would refuse. Kept
// apart from ParseZip: listing a file, or building a test fixture, takes any name.
// (A folder's names are always checked, as they are read.)
void CheckEntryNames(const ZipArchive& archive);

// The archive with every record in order, its offsets counted from base (the file
// offset at which the archive will stand). endRecordOffset gets the end record's
// position within the returned bytes.
std::vector<uint8_t> SerializeZip(const ZipArchive& archive, uint32_t base, uint32_t& endRecordOffset);
