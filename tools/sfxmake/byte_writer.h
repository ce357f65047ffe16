// Appending little-endian fields and ZIP record parts to a byte vector, for the
// records the builder (and the tests' archive maker) write.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "base/zip_format.h"

inline void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    uint8_t b[2];
    WriteLe16(b, v);
    out.insert(out.end(), b, b + 2);
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    WriteLe32(b, v);
    out.insert(out.end(), b, b + 4);
}

// The fields both entry headers carry, from the flags to the extra length.
struct ZipEntryFields {
    uint16_t flags = 0;
    uint16_t method = ZIP_STORED;
    uint16_t modTime = 0;
    uint16_t modDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
};

inline void PutEntryFields(std::vector<uint8_t>& out, const ZipEntryFields& f)
{
    Put16(out, f.flags);
    Put16(out, f.method);
    Put16(out, f.modTime);
    Put16(out, f.modDate);
    Put32(out, f.crc);
    Put32(out, f.compressedSize);
    Put32(out, f.uncompressedSize);
    Put16(out, f.nameLength);
    Put16(out, f.extraLength);
}

inline void PutLocalHeader(std::vector<uint8_t>& out, const ZipEntryFields& f)
{
    Put32(out, ZIP_LOCAL_SIGNATURE);
    Put16(out, ZIP_VERSION_DEFLATE);
    PutEntryFields(out, f);
}

// A central record up to its name: no comment, disk 0.
inline void PutCentralRecord(std::vector<uint8_t>& out, const ZipEntryFields& f, uint16_t madeBy,
    uint32_t externalAttributes, uint32_t localOffset)
{
    Put32(out, ZIP_CENTRAL_SIGNATURE);
    Put16(out, madeBy);
    Put16(out, ZIP_VERSION_DEFLATE);
    PutEntryFields(out, f);
    Put16(out, 0); // comment length
    Put16(out, 0); // disk
    Put16(out, 0); // internal attributes
    Put32(out, externalAttributes);
    Put32(out, localOffset);
}

// The end record of a one-disk archive; the comment follows it.
inline void PutEndRecord(
    std::vector<uint8_t>& out, uint16_t entries, uint32_t centralSize, uint32_t centralOffset, uint16_t commentLength)
{
    Put32(out, ZIP_END_SIGNATURE);
    Put16(out, 0); // this disk
    Put16(out, 0); // the central directory's disk
    Put16(out, entries);
    Put16(out, entries);
    Put32(out, centralSize);
    Put32(out, centralOffset);
    Put16(out, commentLength);
}
