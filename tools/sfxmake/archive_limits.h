// What one self-extractor can carry: the ZIP format without ZIP64, and file offsets
// the stub seeks to as signed 32-bit numbers. Checked before any compression.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FolderItem;

enum : uint64_t {
    SFX_ENTRIES_MAX = 0xFFFE, // an entry count of 0xFFFF in the end record means ZIP64
    SFX_ENTRY_SIZE_MAX = 0xFFFFFFF0, // a file; stored and encrypted its data is 12 bytes longer
    SFX_TOTAL_SIZE_MAX = 0xFFFFFFFF, // the files together: the meter counts them in 32 bits
    SFX_FILE_SIZE_MAX = 0x7FFFFFFF, // the whole self-extractor, stub and archive
};

// Throws BuildError when the scanned folder cannot go into one self-extractor
// whatever the compression: too many entries (the count given), a file too large
// (named), or files adding up to more than the meter counts.
void CheckFolderLimits(const std::vector<FolderItem>& items);

// Throws BuildError naming a ZIP input whose `size` is already more than a
// self-extractor can hold, before it is read.
void CheckZipInputSize(const std::string& path, uint64_t size);
