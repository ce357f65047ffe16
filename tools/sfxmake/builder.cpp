#include "tools/sfxmake/builder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "codec/crc32.h"
#include "platform/bytes.h"
#include "startup/sfx_format.h"
#include "tools/sfxmake/pe_image.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

void AppendText(std::vector<uint8_t>& block, const std::string& text, size_t destinationSize, const char* what)
{
    if (text.size() + 1 > destinationSize)
        throw BuildError(std::string("the ") + what + " is longer than " + std::to_string(destinationSize - 1) +
                         " characters");
    if (text.find('\0') != std::string::npos)
        throw BuildError(std::string("the ") + what + " holds a NUL character");
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
}

// SfxTexts, or nothing when every string is empty.
std::vector<uint8_t> MakeHeaderTexts(const BuildOptions& options)
{
    if (options.folder.empty() && options.message.empty() && options.caption.empty() && options.info.empty())
        return {};
    std::vector<uint8_t> block;
    AppendText(block, options.folder, TEXT_FOLDER_SIZE, "folder");
    AppendText(block, "", 1, "reserved text");
    AppendText(block, options.message, TEXT_MESSAGE_SIZE, "message");
    AppendText(block, options.caption, TEXT_CAPTION_SIZE, "caption");
    AppendText(block, options.info, TEXT_INFO_SIZE, "info text");
    if (block.size() > SFX_TEXTS_MAX)
        throw BuildError("the header texts together are longer than " + std::to_string(SFX_TEXTS_MAX) + " bytes");
    return block;
}

} // namespace

uint32_t ComputeStubCrc(const std::vector<uint8_t>& file, size_t configOffset, uint32_t archiveOffset, bool afterHeaders)
{
    std::vector<uint8_t> prefix(file.begin(), file.begin() + archiveOffset);
    WriteLe32(prefix.data() + configOffset + CFG_STUB_CRC, 0);
    uint32_t first = 0;
    if (afterHeaders)
        first = ReadLe32(prefix.data() + DOS_LFANEW_OFFSET) + PE_HEADERS_SIZE;
    if (first >= archiveOffset)
        throw BuildError("nothing would be covered by the self-check");
    FillCrcTable();
    crcValue = 0xFFFFFFFFu;
    CrcUpdate(prefix.data() + first, archiveOffset - first);
    return ~crcValue;
}

BuildResult BuildSelfExtractor(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& zip,
                               const BuildOptions& options)
{
    PeImage image = LoadStubImage(stub);
    ZipArchive archive = ParseZip(zip);
    std::vector<uint8_t> texts = MakeHeaderTexts(options);

    BuildResult result;
    result.flags = options.flags;
    if (!options.caption.empty())
        result.flags |= SFX_CAPTION;
    if (archive.AnyEncrypted())
        result.flags |= SFX_ENCRYPTED;

    // The section's raw data: zero padding, the texts, the archive, which so ends
    // exactly at the end of the file, where ZIP readers look for its end record.
    uint32_t rawStart = image.AppendOffset();
    uint32_t probeEnd = 0;
    size_t archiveSize = SerializeZip(archive, 0, probeEnd).size();
    size_t payload = texts.size() + archiveSize;
    size_t rawSize = (payload + image.fileAlignment - 1) / image.fileAlignment * image.fileAlignment;
    uint32_t padding = (uint32_t)(rawSize - payload);
    result.headerOffset = texts.empty() ? 0 : rawStart + padding;
    result.archiveOffset = rawStart + padding + (uint32_t)texts.size();
    std::vector<uint8_t> zipBytes = SerializeZip(archive, result.archiveOffset, result.endRecordOffset);
    result.endRecordOffset += result.archiveOffset;

    image.AddSection("_tarvik_", (uint32_t)rawSize);
    uint8_t* config = image.bytes.data() + image.configOffset;
    WriteLe32(config + CFG_ARCHIVE_OFFSET, result.archiveOffset);
    WriteLe32(config + CFG_HEADER_OFFSET, result.headerOffset);
    WriteLe32(config + CFG_END_RECORD_OFFSET, result.endRecordOffset);
    WriteLe32(config + CFG_TOTAL_SIZE, archive.TotalUncompressedSize());
    WriteLe32(config + CFG_FLAGS, result.flags);
    WriteLe16(config + CFG_COMPLETE_MARK, 0xFFFF);
    WriteLe32(config + CFG_ENTRY_POINT_RVA, image.entryPointRva);

    result.file = std::move(image.bytes);
    result.file.resize(result.file.size() + padding, 0);
    result.file.insert(result.file.end(), texts.begin(), texts.end());
    result.file.insert(result.file.end(), zipBytes.begin(), zipBytes.end());
    result.configOffset = image.configOffset;

    if (options.selfCheck) {
        bool afterHeaders = (result.flags & SFX_CRC_AFTER_HEADERS) != 0;
        result.stubCrc = ComputeStubCrc(result.file, result.configOffset, result.archiveOffset, afterHeaders);
        WriteLe32(result.file.data() + result.configOffset + CFG_STUB_CRC, result.stubCrc);
    }
    return result;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw BuildError(path + ": cannot open: " + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw BuildError(path + ": cannot read");
    return bytes;
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string temporary = path + ".partial-" + std::to_string(getpid());
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        throw BuildError(path + ": cannot create: " + std::strerror(errno));
    bool ok = fchmod(fileno(out), 0755) == 0; // a program, runnable where that matters
    ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && ok;
    ok = std::fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        std::remove(temporary.c_str());
        throw BuildError(path + ": cannot write: " + std::strerror(error));
    }
}
