// Making a self-extractor: the stub image, the header texts and the archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BuildOptions {
    std::string folder;  // header string 1: the destination folder preset
    std::string message; // string 3: shown before the dialog
    std::string caption; // string 4, with SFX_CAPTION
    std::string info;    // string 5: what "-info" shows
    uint32_t flags = 0;  // SFX_ flags chosen on the command line
    bool selfCheck = true;
};

struct BuildResult {
    std::vector<uint8_t> file;
    uint32_t headerOffset = 0;
    uint32_t archiveOffset = 0;
    uint32_t endRecordOffset = 0;
    uint32_t stubCrc = 0;
    uint32_t flags = 0;
    size_t configOffset = 0;
};

// Throws BuildError when the stub, the archive or the options cannot make a
// working self-extractor.
BuildResult BuildSelfExtractor(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& zip,
                               const BuildOptions& options);

// The self-check's CRC over the prefix, computed exactly as the stub computes it.
uint32_t ComputeStubCrc(const std::vector<uint8_t>& file, size_t configOffset, uint32_t archiveOffset, bool afterHeaders);

std::vector<uint8_t> ReadWholeFile(const std::string& path);
// Writes through a temporary file in the same folder and renames it into place, so a
// failure never leaves a half-made file under the final name.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);
