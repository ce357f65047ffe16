// Making a self-extractor: the stub image, the header texts and the archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sfxmake/stub_resources.h"

struct BuildOptions {
    std::string folder; // header string 1: the destination folder preset
    std::string message; // string 3: shown before the dialog
    std::string caption; // string 4, with SFX_CAPTION
    std::string info; // string 5: what "-info" shows
    std::string runLine; // string 6, with SFX_RUN_PROGRAM: "PROGRAM [ARGUMENTS]"
    uint32_t flags = 0; // SFX_ flags chosen on the command line
    bool selfCheck = true;
    ResourceEdits resources; // the icon, version fields and execution level to change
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

struct PeImage;
struct ZipArchive;

// Where the texts and the archive go in the stub's appended section.
struct ImageLayout {
    uint32_t headerOffset = 0;
    uint32_t archiveOffset = 0;
    uint32_t padding = 0; // zeros before the texts, so that the file ends with the archive
    size_t rawSize = 0; // the section's size; 0 adds no section
};
// The values patched into the configuration block besides the layout.
struct ImageFields {
    uint32_t endRecordOffset = 0;
    uint32_t totalSize = 0;
    uint32_t flags = 0;
    bool selfCheck = true;
};

// The stub, its resources changed as asked, ready for the archive's section.
PeImage LoadCustomizedStub(const std::vector<uint8_t>& stub, const ResourceEdits& edits);
std::vector<uint8_t> MakeHeaderTexts(const BuildOptions& options);
// Whether the texts are stored in UTF-8 (SFX_TEXTS_UTF8): when any is not ASCII, which
// reads the same either way.
bool TextsInUtf8(const BuildOptions& options);
uint32_t ResultFlags(const BuildOptions& options, const ZipArchive& archive);
uint32_t ResultFlags(const BuildOptions& options, bool encrypted);
ImageLayout PlanImage(const PeImage& image, size_t textsSize, size_t archiveSize);
// The file up to the archive (the stub with its section added, the block patched and
// its self-check CRC in place), for an archive that is written after it.
BuildResult FinishPrefix(
    PeImage image, const ImageLayout& layout, const std::vector<uint8_t>& texts, const ImageFields& fields);
// The finished file: the section appended, the block patched, and signed last.
BuildResult FinishImage(PeImage image, const ImageLayout& layout, const std::vector<uint8_t>& texts,
    const std::vector<uint8_t>& archiveBytes, const ImageFields& fields);

// Throws BuildError when the stub, the archive or the options cannot make a
// working self-extractor.
BuildResult BuildSelfExtractor(
    const std::vector<uint8_t>& stub, const std::vector<uint8_t>& zip, const BuildOptions& options);

// The self-check's CRC over the prefix, computed exactly as the stub computes it.
uint32_t ComputeStubCrc(
    const std::vector<uint8_t>& file, size_t configOffset, uint32_t archiveOffset, bool afterHeaders);

std::vector<uint8_t> ReadWholeFile(const std::string& path);
// Writes through a temporary file in the same folder and renames it into place, so a
// failure never leaves a half-made file under the final name.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);
// The two halves of that: the bytes written and synced to a new temporary file beside
// path (marked temporary), whose name it returns; then that file renamed to path.
std::string WriteBeside(const std::string& path, const std::vector<uint8_t>& bytes);
void MoveIntoPlace(const std::string& temporary, const std::string& path);
// WriteBeside for a file made of `head`, the first `bodySize` bytes of the file `body`,
// and `tail`: a self-extractor whose archive was streamed to a scratch file.
std::string WriteStreamedBeside(const std::string& path, const std::vector<uint8_t>& head, int body, uint64_t bodySize,
    const std::vector<uint8_t>& tail);

// An unnamed file in `folder` (the output's, so that copying from it stays on one file
// system), gone once closed.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& folder);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    int Descriptor() const { return file_; }

private:
    int file_ = -1;
};
