#include "tools/sfxmake/zip_archive.h"

#include <cstring>

#include "base/bytes.h"
#include "base/printable.h"
#include "base/sfx_format.h"
#include "base/zip_format.h"
#include "extract/entry_name.h"
#include "tools/sfxmake/byte_writer.h"

namespace {

struct Reader {
    const std::vector<uint8_t>& bytes;
    bool namesRecoded; // the stored names' length is not the stub's concern

    const uint8_t* At(uint64_t offset, uint64_t length, const char* what) const
    {
        if (offset > bytes.size() || length > bytes.size() - offset)
            throw BuildError(std::string("the archive is cut short in ") + what);
        return bytes.data() + offset;
    }
};

size_t FindEndRecord(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < ZIP_END_SIZE)
        throw BuildError("not a ZIP archive (too short for an end record)");
    size_t lowest = bytes.size() > ZIP_END_SIZE + ZIP_COMMENT_MAX ? bytes.size() - ZIP_END_SIZE - ZIP_COMMENT_MAX : 0;
    for (size_t at = bytes.size() - ZIP_END_SIZE + 1; at-- > lowest;) {
        const uint8_t* p = bytes.data() + at;
        if (ReadLe32(p) == ZIP_END_SIGNATURE
            && at + ZIP_END_SIZE + ReadLe16(p + ZIP_END_COMMENT_LENGTH) == bytes.size())
            return at;
    }
    throw BuildError("not a ZIP archive (no end of central directory record)");
}

std::string Quoted(const std::string& name) { return "\"" + PrintableText(name) + "\""; }

// Where an entry's local record lies in the input: header, name, extra, data and the
// data descriptor, with or without its signature.
struct Extent {
    uint64_t start = 0, end = 0;
};

uint64_t DescriptorLength(const Reader& in, uint64_t at, uint16_t flags)
{
    if (!(flags & ZIP_FLAG_DESCRIPTOR))
        return 0;
    const uint8_t* d = in.At(at, ZIP_UNSIGNED_DESCRIPTOR_SIZE, "a data descriptor");
    return ReadLe32(d) == ZIP_DESCRIPTOR_SIGNATURE ? ZIP_DESCRIPTOR_SIZE : ZIP_UNSIGNED_DESCRIPTOR_SIZE;
}

// The local header must say what the central record says: readers that go by one
// or the other would otherwise extract different files.
void CheckLocalAgrees(const uint8_t* l, const ZipEntry& entry, const std::string& name)
{
    uint16_t localNameLength = ReadLe16(l + ZIP_LOCAL_NAME_LENGTH);
    if (ReadLe32(l + ZIP_LOCAL_CRC) != entry.crc || ReadLe32(l + ZIP_LOCAL_COMPRESSED_SIZE) != entry.compressedSize
        || ReadLe32(l + ZIP_LOCAL_UNCOMPRESSED_SIZE) != entry.uncompressedSize
        || ReadLe16(l + ZIP_LOCAL_METHOD) != entry.method || ReadLe16(l + ZIP_LOCAL_FLAGS) != entry.flags)
        throw BuildError(
            "entry " + name + ": its local header lacks the sizes and CRC (or disagrees with the central directory)");
    if (localNameLength != entry.name.size()
        || std::memcmp(l + ZIP_LOCAL_SIZE, entry.name.data(), localNameLength) != 0)
        throw BuildError("entry " + name + ": its local header names another file ("
            + Quoted(std::string((const char*)l + ZIP_LOCAL_SIZE, localNameLength)) + ")");
}

ZipEntry ReadEntry(const Reader& in, uint64_t& central, Extent& extent)
{
    const uint8_t* c = in.At(central, ZIP_CENTRAL_SIZE, "the central directory");
    if (ReadLe32(c) != ZIP_CENTRAL_SIGNATURE)
        throw BuildError("damaged central directory (bad record signature)");
    uint16_t nameLength = ReadLe16(c + ZIP_CENTRAL_NAME_LENGTH), extraLength = ReadLe16(c + ZIP_CENTRAL_EXTRA_LENGTH),
             commentLength = ReadLe16(c + ZIP_CENTRAL_COMMENT_LENGTH);
    uint64_t centralLength = ZIP_CENTRAL_SIZE + uint64_t(nameLength) + extraLength + commentLength;
    const uint8_t* record = in.At(central, centralLength, "the central directory");

    ZipEntry entry;
    entry.name.assign((const char*)c + ZIP_CENTRAL_SIZE, nameLength);
    entry.flags = ReadLe16(c + ZIP_CENTRAL_FLAGS);
    entry.method = ReadLe16(c + ZIP_CENTRAL_METHOD);
    entry.crc = ReadLe32(c + ZIP_CENTRAL_CRC);
    entry.compressedSize = ReadLe32(c + ZIP_CENTRAL_COMPRESSED_SIZE);
    entry.uncompressedSize = ReadLe32(c + ZIP_CENTRAL_UNCOMPRESSED_SIZE);
    uint32_t localOffset = ReadLe32(c + ZIP_CENTRAL_LOCAL_OFFSET);
    entry.centralRecord.assign(record, record + centralLength);
    central += centralLength;

    const std::string name = Quoted(entry.name);
    if (nameLength == 0)
        throw BuildError("an entry has an empty name");
    size_t nameMax = in.namesRecoded ? 0xFFFF : (entry.flags & ZIP_FLAG_UTF8) ? ZIP_UTF8_NAME_MAX : ZIP_NAME_MAX;
    if (nameLength > nameMax)
        throw BuildError("entry " + name + ": its name is longer than " + std::to_string(nameMax) + " bytes");
    if (entry.compressedSize == ZIP64_SIZE_MARK || entry.uncompressedSize == ZIP64_SIZE_MARK
        || localOffset == ZIP64_SIZE_MARK || ReadLe16(c + ZIP_CENTRAL_DISK_START) != 0)
        throw BuildError("entry " + name + ": ZIP64 and multi-disk archives are not supported");
    if (entry.method != ZIP_STORED && entry.method != ZIP_DEFLATED)
        throw BuildError("entry " + name + ": compression method " + std::to_string(entry.method)
            + " is not supported (only stored and deflated)");
    if (entry.flags & ZIP_FLAG_STRONG_ENCRYPTION)
        throw BuildError("entry " + name + ": only the traditional ZIP encryption is supported");

    const uint8_t* l = in.At(localOffset, ZIP_LOCAL_SIZE, "a local header");
    if (ReadLe32(l) != ZIP_LOCAL_SIGNATURE)
        throw BuildError("entry " + name + ": no local header where the central directory points");
    uint16_t localNameLength = ReadLe16(l + ZIP_LOCAL_NAME_LENGTH),
             localExtraLength = ReadLe16(l + ZIP_LOCAL_EXTRA_LENGTH);
    if (localNameLength > nameMax)
        throw BuildError("entry " + name + ": its local name is longer than " + std::to_string(nameMax) + " bytes");
    in.At(localOffset, ZIP_LOCAL_SIZE + uint64_t(localNameLength), "a local header");
    CheckLocalAgrees(l, entry, name);

    uint64_t dataOffset = localOffset + uint64_t(ZIP_LOCAL_SIZE) + localNameLength + localExtraLength;
    uint64_t localLength = dataOffset - localOffset + entry.compressedSize;
    const uint8_t* local = in.At(localOffset, localLength, "an entry's data");
    entry.localRecord.assign(local, local + localLength);
    extent.start = localOffset;
    extent.end = localOffset + localLength + DescriptorLength(in, localOffset + localLength, entry.flags);
    if (entry.flags & ZIP_FLAG_DESCRIPTOR) {
        // The stub passes over exactly 16 bytes; write the descriptor in that form.
        uint8_t descriptor[ZIP_DESCRIPTOR_SIZE];
        WriteLe32(descriptor, ZIP_DESCRIPTOR_SIGNATURE);
        WriteLe32(descriptor + ZIP_DESCRIPTOR_CRC, entry.crc);
        WriteLe32(descriptor + ZIP_DESCRIPTOR_COMPRESSED_SIZE, entry.compressedSize);
        WriteLe32(descriptor + ZIP_DESCRIPTOR_UNCOMPRESSED_SIZE, entry.uncompressedSize);
        entry.localRecord.insert(entry.localRecord.end(), descriptor, descriptor + ZIP_DESCRIPTOR_SIZE);
    }
    return entry;
}

} // namespace

std::string EntryNameProblem(const std::string& name)
{
    switch (JudgeEntryName(name.c_str(), true)) { // names are stored in UTF-8 or ASCII
    case NAME_OUTSIDE:
        return "it would be unzipped outside the destination folder";
    case NAME_NOT_VALID:
        return "Windows does not allow that name (a device such as NUL or COM1, or a part that ends in a dot or "
               "a space)";
    default:
        return "";
    }
}

bool ZipArchive::AnyEncrypted() const
{
    for (const ZipEntry& e : entries)
        if (e.flags & ZIP_FLAG_ENCRYPTED)
            return true;
    return false;
}

uint32_t ZipArchive::TotalUncompressedSize() const
{
    uint64_t total = 0;
    for (const ZipEntry& e : entries)
        total += e.uncompressedSize;
    if (total > 0xFFFFFFFFu)
        throw BuildError("the files add up to more than 4 GiB, which the self-extractor cannot count");
    return (uint32_t)total;
}

ZipArchive ParseZip(const std::vector<uint8_t>& bytes, bool namesRecoded)
{
    Reader in {bytes, namesRecoded};
    size_t end = FindEndRecord(bytes);
    const uint8_t* e = bytes.data() + end;
    if (end >= ZIP64_LOCATOR_SIZE && ReadLe32(bytes.data() + end - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE)
        throw BuildError("ZIP64 archives are not supported");
    uint16_t entriesHere = ReadLe16(e + ZIP_END_ENTRIES_HERE), entriesTotal = ReadLe16(e + ZIP_END_ENTRIES_TOTAL);
    if (ReadLe16(e + ZIP_END_DISK) != 0 || ReadLe16(e + ZIP_END_CENTRAL_DISK) != 0 || entriesHere != entriesTotal)
        throw BuildError("multi-disk archives are not supported as input");
    if (entriesTotal == ZIP64_COUNT_MARK || ReadLe32(e + ZIP_END_CENTRAL_SIZE) == ZIP64_SIZE_MARK
        || ReadLe32(e + ZIP_END_CENTRAL_OFFSET) == ZIP64_SIZE_MARK)
        throw BuildError("ZIP64 archives are not supported");

    ZipArchive archive;
    archive.comment.assign(e + ZIP_END_SIZE, e + ZIP_END_SIZE + ReadLe16(e + ZIP_END_COMMENT_LENGTH));
    uint64_t centralStart = ReadLe32(e + ZIP_END_CENTRAL_OFFSET), central = centralStart, previousEnd = 0;
    for (unsigned i = 0; i < entriesTotal; ++i) {
        Extent extent;
        archive.entries.push_back(ReadEntry(in, central, extent));
        // Each entry's bytes are its own: overlapping entries would let a small input
        // write far more than it holds.
        if (extent.start < previousEnd || extent.end > centralStart)
            throw BuildError("entry " + Quoted(archive.entries.back().name)
                + ": its data overlaps another entry's or the central directory, or lies out of order");
        previousEnd = extent.end;
    }
    // Readers that go by the count and readers that go by the size must list the same.
    uint64_t centralSize = ReadLe32(e + ZIP_END_CENTRAL_SIZE);
    if (central != centralStart + centralSize || centralStart + centralSize > end)
        throw BuildError("the end record's entry count or central directory size disagrees with the central directory");
    archive.TotalUncompressedSize();
    return archive;
}

std::vector<uint8_t> SerializeZip(const ZipArchive& archive, uint32_t base, uint32_t& endRecordOffset)
{
    std::vector<uint8_t> out;
    std::vector<uint64_t> localOffsets;
    for (const ZipEntry& entry : archive.entries) {
        localOffsets.push_back(base + uint64_t(out.size()));
        out.insert(out.end(), entry.localRecord.begin(), entry.localRecord.end());
    }
    uint64_t centralStart = base + uint64_t(out.size());
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        std::vector<uint8_t> record = archive.entries[i].centralRecord;
        WriteLe32(record.data() + ZIP_CENTRAL_LOCAL_OFFSET, (uint32_t)localOffsets[i]);
        out.insert(out.end(), record.begin(), record.end());
    }
    uint64_t centralSize = base + uint64_t(out.size()) - centralStart;
    if (base + uint64_t(out.size()) + ZIP_END_SIZE + archive.comment.size() > 0x7FFFFFFF)
        throw BuildError("the self-extractor would be larger than 2 GiB");

    endRecordOffset = (uint32_t)out.size();
    PutEndRecord(out, (uint16_t)archive.entries.size(), (uint32_t)centralSize, (uint32_t)centralStart,
        (uint16_t)archive.comment.size());
    out.insert(out.end(), archive.comment.begin(), archive.comment.end());
    return out;
}

void CheckEntryNames(const ZipArchive& archive)
{
    for (const ZipEntry& entry : archive.entries) {
        std::string problem = EntryNameProblem(entry.name);
        if (!problem.empty())
            throw BuildError("entry " + Quoted(entry.name) + ": " + problem);
    }
}
