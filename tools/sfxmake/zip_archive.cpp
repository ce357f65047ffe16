#include "tools/sfxmake/zip_archive.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/host/printable.h"
#include "startup/sfx_format.h"

namespace {

enum : uint32_t {
    LOCAL_SIGNATURE = 0x04034B50,
    CENTRAL_SIGNATURE = 0x02014B50,
    END_SIGNATURE = 0x06054B50,
    ZIP64_LOCATOR_SIGNATURE = 0x07064B50,
    DESCRIPTOR_SIGNATURE = 0x08074B50,
};
enum { LOCAL_SIZE = 30, CENTRAL_SIZE = 46, END_SIZE = 22, DESCRIPTOR_SIZE = 16, UNSIGNED_DESCRIPTOR_SIZE = 12 };
enum : uint16_t { FLAG_ENCRYPTED = 0x1, FLAG_DESCRIPTOR = 0x8, FLAG_STRONG_ENCRYPTION = 0x40 };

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
    if (bytes.size() < END_SIZE)
        throw BuildError("not a ZIP archive (too short for an end record)");
    size_t lowest = bytes.size() > END_SIZE + 0xFFFF ? bytes.size() - END_SIZE - 0xFFFF : 0;
    for (size_t at = bytes.size() - END_SIZE + 1; at-- > lowest;) {
        const uint8_t* p = bytes.data() + at;
        if (ReadLe32(p) == END_SIGNATURE && at + END_SIZE + ReadLe16(p + 20) == bytes.size())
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
    if (!(flags & FLAG_DESCRIPTOR))
        return 0;
    const uint8_t* d = in.At(at, UNSIGNED_DESCRIPTOR_SIZE, "a data descriptor");
    return ReadLe32(d) == DESCRIPTOR_SIGNATURE ? DESCRIPTOR_SIZE : UNSIGNED_DESCRIPTOR_SIZE;
}

// The local header must say what the central record says: readers that go by one
// or the other would otherwise extract different files.
void CheckLocalAgrees(const uint8_t* l, const ZipEntry& entry, const std::string& name)
{
    uint16_t localNameLength = ReadLe16(l + 26);
    if (ReadLe32(l + 14) != entry.crc || ReadLe32(l + 18) != entry.compressedSize
        || ReadLe32(l + 22) != entry.uncompressedSize || ReadLe16(l + 8) != entry.method
        || ReadLe16(l + 6) != entry.flags)
        throw BuildError(
            "entry " + name + ": its local header lacks the sizes and CRC (or disagrees with the central directory)");
    if (localNameLength != entry.name.size() || std::memcmp(l + LOCAL_SIZE, entry.name.data(), localNameLength) != 0)
        throw BuildError("entry " + name + ": its local header names another file ("
            + Quoted(std::string((const char*)l + LOCAL_SIZE, localNameLength)) + ")");
}

ZipEntry ReadEntry(const Reader& in, uint64_t& central, Extent& extent)
{
    const uint8_t* c = in.At(central, CENTRAL_SIZE, "the central directory");
    if (ReadLe32(c) != CENTRAL_SIGNATURE)
        throw BuildError("damaged central directory (bad record signature)");
    uint16_t nameLength = ReadLe16(c + 28), extraLength = ReadLe16(c + 30), commentLength = ReadLe16(c + 32);
    uint64_t centralLength = CENTRAL_SIZE + uint64_t(nameLength) + extraLength + commentLength;
    const uint8_t* record = in.At(central, centralLength, "the central directory");

    ZipEntry entry;
    entry.name.assign((const char*)c + CENTRAL_SIZE, nameLength);
    entry.flags = ReadLe16(c + 8);
    entry.method = ReadLe16(c + 10);
    entry.crc = ReadLe32(c + 16);
    entry.compressedSize = ReadLe32(c + 20);
    entry.uncompressedSize = ReadLe32(c + 24);
    uint32_t localOffset = ReadLe32(c + 42);
    entry.centralRecord.assign(record, record + centralLength);
    central += centralLength;

    const std::string name = Quoted(entry.name);
    if (nameLength == 0)
        throw BuildError("an entry has an empty name");
    size_t nameMax = in.namesRecoded ? 0xFFFF : (entry.flags & ZIP_FLAG_UTF8) ? ZIP_UTF8_NAME_MAX : ZIP_NAME_MAX;
    if (nameLength > nameMax)
        throw BuildError("entry " + name + ": its name is longer than " + std::to_string(nameMax) + " bytes");
    if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF || localOffset == 0xFFFFFFFF
        || ReadLe16(c + 34) != 0)
        throw BuildError("entry " + name + ": ZIP64 and multi-disk archives are not supported");
    if (entry.method != 0 && entry.method != 8)
        throw BuildError("entry " + name + ": compression method " + std::to_string(entry.method)
            + " is not supported (only stored and deflated)");
    if (entry.flags & FLAG_STRONG_ENCRYPTION)
        throw BuildError("entry " + name + ": only the traditional ZIP encryption is supported");

    const uint8_t* l = in.At(localOffset, LOCAL_SIZE, "a local header");
    if (ReadLe32(l) != LOCAL_SIGNATURE)
        throw BuildError("entry " + name + ": no local header where the central directory points");
    uint16_t localNameLength = ReadLe16(l + 26), localExtraLength = ReadLe16(l + 28);
    if (localNameLength > nameMax)
        throw BuildError("entry " + name + ": its local name is longer than " + std::to_string(nameMax) + " bytes");
    in.At(localOffset, LOCAL_SIZE + uint64_t(localNameLength), "a local header");
    CheckLocalAgrees(l, entry, name);

    uint64_t dataOffset = localOffset + uint64_t(LOCAL_SIZE) + localNameLength + localExtraLength;
    uint64_t localLength = dataOffset - localOffset + entry.compressedSize;
    const uint8_t* local = in.At(localOffset, localLength, "an entry's data");
    entry.localRecord.assign(local, local + localLength);
    extent.start = localOffset;
    extent.end = localOffset + localLength + DescriptorLength(in, localOffset + localLength, entry.flags);
    if (entry.flags & FLAG_DESCRIPTOR) {
        // The stub passes over exactly 16 bytes; write the descriptor in that form.
        uint8_t descriptor[DESCRIPTOR_SIZE];
        WriteLe32(descriptor, DESCRIPTOR_SIGNATURE);
        WriteLe32(descriptor + 4, entry.crc);
        WriteLe32(descriptor + 8, entry.compressedSize);
        WriteLe32(descriptor + 12, entry.uncompressedSize);
        entry.localRecord.insert(entry.localRecord.end(), descriptor, descriptor + DESCRIPTOR_SIZE);
    }
    return entry;
}

} // namespace

bool ZipArchive::AnyEncrypted() const
{
    for (const ZipEntry& e : entries)
        if (e.flags & FLAG_ENCRYPTED)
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
    if (end >= 20 && ReadLe32(bytes.data() + end - 20) == ZIP64_LOCATOR_SIGNATURE)
        throw BuildError("ZIP64 archives are not supported");
    uint16_t entriesHere = ReadLe16(e + 8), entriesTotal = ReadLe16(e + 10);
    if (ReadLe16(e + 4) != 0 || ReadLe16(e + 6) != 0 || entriesHere != entriesTotal)
        throw BuildError("multi-disk archives are not supported as input");
    if (entriesTotal == 0xFFFF || ReadLe32(e + 12) == 0xFFFFFFFF || ReadLe32(e + 16) == 0xFFFFFFFF)
        throw BuildError("ZIP64 archives are not supported");

    ZipArchive archive;
    archive.comment.assign(e + END_SIZE, e + END_SIZE + ReadLe16(e + 20));
    uint64_t centralStart = ReadLe32(e + 16), central = centralStart, previousEnd = 0;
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
        WriteLe32(record.data() + 42, (uint32_t)localOffsets[i]);
        out.insert(out.end(), record.begin(), record.end());
    }
    uint64_t centralSize = base + uint64_t(out.size()) - centralStart;
    if (base + uint64_t(out.size()) + END_SIZE + archive.comment.size() > 0x7FFFFFFF)
        throw BuildError("the self-extractor would be larger than 2 GiB");

    uint8_t end[END_SIZE] = {};
    WriteLe32(end, END_SIGNATURE);
    WriteLe16(end + 8, (uint16_t)archive.entries.size());
    WriteLe16(end + 10, (uint16_t)archive.entries.size());
    WriteLe32(end + 12, (uint32_t)centralSize);
    WriteLe32(end + 16, (uint32_t)centralStart);
    WriteLe16(end + 20, (uint16_t)archive.comment.size());
    endRecordOffset = (uint32_t)out.size();
    out.insert(out.end(), end, end + END_SIZE);
    out.insert(out.end(), archive.comment.begin(), archive.comment.end());
    return out;
}
