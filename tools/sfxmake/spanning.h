// Spanned sets: the archive cut into volumes, one per removable disk, at the points
// where the stub's sequential reader can move from one disk to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/sfxmake/builder.h"

struct SpanOptions {
    uint32_t diskSize = 0; // room on one disk, in bytes
    bool exeVolumes = false;
};

struct SpannedFile {
    int disk; // 1-based
    std::string name; // file name on that disk
    std::vector<uint8_t> bytes;
};

// The files of every disk: the stub on disk 1 (holding the first part of the archive
// with ".EXE" volumes), and one volume per disk.
std::vector<SpannedFile> BuildSpannedSet(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& zip,
    const BuildOptions& options, const SpanOptions& span, const std::string& stubName);
