#include "tools/sfxmake/builder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/sfx_format.h"
#include "base/utf8.h"
#include "startup/config.h"
#include "tools/common/host_os.h"
#include "tools/sfxmake/pe_image.h"
#include "tools/sfxmake/temporaries.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

bool IsAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// A text in UTF-8 holds as many UTF-16 units as its destination holds ANSI bytes; ASCII
// is the same in both, so the limit reads the same to every user.
void AppendText(std::vector<uint8_t>& block, const std::string& text, size_t destinationSize, const char* what)
{
    if (text.find('\0') != std::string::npos)
        throw BuildError(std::string("the ") + what + " holds a NUL character");
    int units = Utf8WideLength(text.c_str());
    if (units < 0)
        throw BuildError(std::string("the ") + what + " is not valid UTF-8");
    if ((size_t)units + 1 > destinationSize)
        throw BuildError(
            std::string("the ") + what + " is longer than " + std::to_string(destinationSize - 1) + " characters");
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
}

} // namespace

PeImage LoadCustomizedStub(const std::vector<uint8_t>& stub, const ResourceEdits& edits)
{
    PeImage image = LoadStubImage(stub);
    if (edits.icon.empty() && edits.versionFields.empty() && !edits.requireAdmin)
        return image;
    uint32_t rva = 0;
    std::vector<uint8_t> section = image.ResourceSection(rva);
    if (section.empty())
        throw BuildError("the stub has no resources to change");
    std::vector<Resource> resources = ReadResources(section, rva);
    EditResources(resources, edits);
    image.ReplaceResourceSection(WriteResources(resources, rva));
    return image;
}

// SfxTexts, or nothing when every string is empty.
std::vector<uint8_t> MakeHeaderTexts(const BuildOptions& options)
{
    if (options.folder.empty() && options.message.empty() && options.caption.empty() && options.info.empty()
        && options.runLine.empty())
        return {};
    std::vector<uint8_t> block;
    AppendText(block, options.folder, TEXT_FOLDER_SIZE, "folder");
    AppendText(block, "", 1, "reserved text");
    AppendText(block, options.message, TEXT_MESSAGE_SIZE, "message");
    AppendText(block, options.caption, TEXT_CAPTION_SIZE, "caption");
    AppendText(block, options.info, TEXT_INFO_SIZE, "info text");
    size_t limit = TextsInUtf8(options) ? SFX_TEXTS_UTF8_MAX : SFX_TEXTS_MAX;
    if (block.size() > limit)
        throw BuildError("the header texts together are longer than " + std::to_string(limit) + " bytes");
    // The program line is UTF-8 whatever the other texts are, and the stub holds its bytes.
    if (options.runLine.size() + 1 > TEXT_RUN_SIZE)
        throw BuildError("the program line is longer than " + std::to_string(TEXT_RUN_SIZE - 1) + " bytes");
    if (!options.runLine.empty())
        AppendText(block, options.runLine, TEXT_RUN_SIZE, "program line");
    return block;
}

bool TextsInUtf8(const BuildOptions& options)
{
    return !IsAscii(options.folder) || !IsAscii(options.message) || !IsAscii(options.caption) || !IsAscii(options.info);
}

uint32_t ComputeStubCrc(
    const std::vector<uint8_t>& file, size_t configOffset, uint32_t archiveOffset, bool afterHeaders)
{
    std::vector<uint8_t> prefix(file.begin(), file.begin() + archiveOffset);
    WriteLe32(prefix.data() + configOffset + CFG_STUB_CRC, 0);
    BlankSigningFields(prefix.data(), archiveOffset);
    // The same first byte as the stub's own check, so the two can never disagree.
    uint32_t first = FirstCoveredByte(prefix.data(), archiveOffset, afterHeaders);
    if (first >= archiveOffset)
        throw BuildError("nothing would be covered by the self-check");
    FillCrcTable();
    return CrcUpdate(0, prefix.data() + first, archiveOffset - first);
}

uint32_t ResultFlags(const BuildOptions& options, bool encrypted)
{
    uint32_t flags = options.flags;
    if (!options.runLine.empty())
        flags |= SFX_RUN_PROGRAM;
    if (!options.caption.empty())
        flags |= SFX_CAPTION;
    if (TextsInUtf8(options))
        flags |= SFX_TEXTS_UTF8;
    if (encrypted)
        flags |= SFX_ENCRYPTED;
    return flags;
}

uint32_t ResultFlags(const BuildOptions& options, const ZipArchive& archive)
{
    return ResultFlags(options, archive.AnyEncrypted());
}

ImageLayout PlanImage(const PeImage& image, size_t textsSize, size_t archiveSize)
{
    // The section's raw data: zero padding, the texts, the archive, which so ends
    // exactly at the end of the file, where ZIP readers look for its end record.
    ImageLayout layout;
    uint32_t rawStart = image.AppendOffset();
    size_t payload = textsSize + archiveSize;
    layout.rawSize = (payload + image.fileAlignment - 1) / image.fileAlignment * image.fileAlignment;
    layout.padding = (uint32_t)(layout.rawSize - payload);
    layout.headerOffset = textsSize ? rawStart + layout.padding : 0;
    layout.archiveOffset = rawStart + layout.padding + (uint32_t)textsSize;
    return layout;
}

BuildResult FinishPrefix(
    PeImage image, const ImageLayout& layout, const std::vector<uint8_t>& texts, const ImageFields& fields)
{
    BuildResult result;
    result.flags = fields.flags;
    result.headerOffset = layout.headerOffset;
    result.archiveOffset = layout.archiveOffset;
    result.endRecordOffset = fields.endRecordOffset;
    // The stub reads its texts and its archive from the file, never through its image:
    // none of the section need be mapped, so the image stays the stub's size.
    if (layout.rawSize)
        image.AddSection("_tarvik_", (uint32_t)layout.rawSize);
    uint8_t* config = image.bytes.data() + image.configOffset;
    WriteLe32(config + CFG_ARCHIVE_OFFSET, result.archiveOffset);
    WriteLe32(config + CFG_HEADER_OFFSET, result.headerOffset);
    WriteLe32(config + CFG_END_RECORD_OFFSET, result.endRecordOffset);
    WriteLe32(config + CFG_TOTAL_SIZE, fields.totalSize);
    WriteLe32(config + CFG_FLAGS, result.flags);
    WriteLe16(config + CFG_COMPLETE_MARK, 0xFFFF);
    WriteLe32(config + CFG_ENTRY_POINT_RVA, image.entryPointRva);

    result.file = std::move(image.bytes);
    result.file.resize(result.file.size() + layout.padding, 0);
    result.file.insert(result.file.end(), texts.begin(), texts.end());
    result.configOffset = image.configOffset;

    // The self-check covers the file up to the archive, so the prefix alone decides it.
    if (fields.selfCheck) {
        bool afterHeaders = (result.flags & SFX_CRC_AFTER_HEADERS) != 0;
        result.stubCrc = ComputeStubCrc(result.file, result.configOffset, result.archiveOffset, afterHeaders);
        WriteLe32(result.file.data() + result.configOffset + CFG_STUB_CRC, result.stubCrc);
    }
    return result;
}

BuildResult FinishImage(PeImage image, const ImageLayout& layout, const std::vector<uint8_t>& texts,
    const std::vector<uint8_t>& archiveBytes, const ImageFields& fields)
{
    BuildResult result = FinishPrefix(std::move(image), layout, texts, fields);
    result.file.insert(result.file.end(), archiveBytes.begin(), archiveBytes.end());
    return result;
}

BuildResult BuildSelfExtractor(
    const std::vector<uint8_t>& stub, const std::vector<uint8_t>& zip, const BuildOptions& options)
{
    PeImage image = LoadCustomizedStub(stub, options.resources);
    ZipArchive archive = ParseZip(zip);
    std::vector<uint8_t> texts = MakeHeaderTexts(options);

    uint32_t probeEnd = 0;
    ImageLayout layout = PlanImage(image, texts.size(), SerializeZip(archive, 0, probeEnd).size());
    ImageFields fields;
    std::vector<uint8_t> zipBytes = SerializeZip(archive, layout.archiveOffset, fields.endRecordOffset);
    fields.endRecordOffset += layout.archiveOffset;
    fields.totalSize = archive.TotalUncompressedSize();
    fields.flags = ResultFlags(options, archive);
    fields.selfCheck = options.selfCheck;
    return FinishImage(std::move(image), layout, texts, zipBytes, fields);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        throw BuildError(path + ": cannot open: " + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw BuildError(path + ": cannot read");
    return bytes;
}

namespace {

void WriteAll(int file, const uint8_t* bytes, size_t count)
{
    for (size_t done = 0; done < count;) {
        ssize_t n = write(file, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw BuildError(std::strerror(n < 0 ? errno : EIO));
        done += (size_t)n;
    }
}

// Copies `count` bytes of `from` (from its start) to the end of `to`: in the kernel
// where it can, else through a buffer.
void CopyFileBytes(int from, int to, uint64_t count)
{
    uint64_t in = 0;
    while (in < count) {
        long long n = CopyRange(from, in, to, (size_t)std::min<uint64_t>(count - in, 1u << 30));
        if (n > 0)
            continue;
        if (n == 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            throw BuildError(n == 0 ? "the archive's body is shorter than written" : std::strerror(errno));
        std::vector<uint8_t> buffer(1u << 20);
        while (in < count) {
            long long got = ReadAt(from, buffer.data(), (size_t)std::min<uint64_t>(count - in, buffer.size()), in);
            if (got <= 0)
                throw BuildError(got == 0 ? "the archive's body is shorter than written" : std::strerror(errno));
            WriteAll(to, buffer.data(), (size_t)got);
            in += (uint64_t)got;
        }
    }
}

} // namespace

ScratchFile::ScratchFile(const std::string& folder)
{
    file_ = OpenScratchFile(folder);
    if (file_ < 0)
        throw BuildError(folder + ": cannot make a temporary file: " + std::strerror(errno));
}

ScratchFile::~ScratchFile() { close(file_); }

std::string WriteStreamedBeside(const std::string& path, const std::vector<uint8_t>& head, int body, uint64_t bodySize,
    const std::vector<uint8_t>& tail)
{
    std::string temporary;
    int out = CreateBeside(path, temporary);
    if (out < 0)
        throw BuildError(path + ": cannot create: " + std::strerror(errno));
    AddTemporary(temporary);
    try {
        WriteAll(out, head.data(), head.size());
        if (bodySize)
            CopyFileBytes(body, out, bodySize);
        WriteAll(out, tail.data(), tail.size());
        if (!FlushToDisk(out))
            throw BuildError(std::strerror(errno));
        int closed = close(out);
        out = -1;
        if (closed != 0)
            throw BuildError(std::strerror(errno));
    } catch (const BuildError& error) {
        if (out >= 0)
            close(out);
        RemoveFile(temporary);
        ForgetTemporary(temporary);
        throw BuildError(path + ": cannot write: " + error.what());
    }
    return temporary;
}

std::string WriteBeside(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteStreamedBeside(path, bytes, -1, 0, {});
}

void MoveIntoPlace(const std::string& temporary, const std::string& path)
{
    if (!RenameOver(temporary, path)) {
        int error = errno;
        RemoveFile(temporary);
        ForgetTemporary(temporary);
        throw BuildError(path + ": cannot write: " + std::strerror(error));
    }
    ForgetTemporary(temporary);
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    MoveIntoPlace(WriteBeside(path, bytes), path);
}
