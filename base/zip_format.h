// The ZIP records this system reads and writes: signatures, record sizes, field
// offsets from each record's first byte, flags and methods. The engine, the builder
// and the tests' archive maker all spell the format through these names.
#pragma once

#include <stdint.h>

// Signatures as little-endian 32-bit values. The stub never holds one whole in its
// image (the builder would find it there); it assembles its copies at start-up.
enum ZipSignature : uint32_t {
    ZIP_LOCAL_SIGNATURE = 0x04034B50,
    ZIP_CENTRAL_SIGNATURE = 0x02014B50,
    ZIP_END_SIGNATURE = 0x06054B50,
    ZIP_DESCRIPTOR_SIGNATURE = 0x08074B50,
    ZIP_SPAN_MARKER_SIGNATURE = 0x30304B50, // "PK00": the first bytes of a spanned set
    ZIP64_LOCATOR_SIGNATURE = 0x07064B50,
};

enum ZipRecordSize {
    ZIP_SIGNATURE_SIZE = 4,
    ZIP_LOCAL_SIZE = 30,
    ZIP_CENTRAL_SIZE = 46,
    ZIP_END_SIZE = 22,
    ZIP_DESCRIPTOR_SIZE = 16, // with its signature
    ZIP_UNSIGNED_DESCRIPTOR_SIZE = 12,
    ZIP64_LOCATOR_SIZE = 20, // just before the end record of a ZIP64 archive
    ZIP_COMMENT_MAX = 0xFFFF,
};

// The fields from the flags to the extra length, which both entry headers carry in
// this order: at ZIP_LOCAL_ENTRY_FIELDS in a local header, ZIP_CENTRAL_ENTRY_FIELDS in
// a central record.
enum ZipEntryField {
    ZIP_ENTRY_FLAGS = 0,
    ZIP_ENTRY_METHOD = 2,
    ZIP_ENTRY_MOD_TIME = 4,
    ZIP_ENTRY_MOD_DATE = 6,
    ZIP_ENTRY_CRC = 8,
    ZIP_ENTRY_COMPRESSED_SIZE = 12,
    ZIP_ENTRY_UNCOMPRESSED_SIZE = 16,
    ZIP_ENTRY_NAME_LENGTH = 20,
    ZIP_ENTRY_EXTRA_LENGTH = 22,
    ZIP_ENTRY_FIELDS_SIZE = 24,
};

enum ZipLocalField {
    ZIP_LOCAL_VERSION_NEEDED = 4,
    ZIP_LOCAL_ENTRY_FIELDS = 6,
    ZIP_LOCAL_FLAGS = ZIP_LOCAL_ENTRY_FIELDS + ZIP_ENTRY_FLAGS,
    ZIP_LOCAL_METHOD = ZIP_LOCAL_ENTRY_FIELDS + ZIP_ENTRY_METHOD,
    ZIP_LOCAL_CRC = ZIP_LOCAL_ENTRY_FIELDS + ZIP_ENTRY_CRC,
    ZIP_LOCAL_COMPRESSED_SIZE = ZIP_LOCAL_ENTRY_FIELDS + ZIP_ENTRY_COMPRESSED_SIZE,
    ZIP_LOCAL_UNCOMPRESSED_SIZE = ZIP_LOCAL_ENTRY_FIELDS + ZIP_ENTRY_UNCOMPRESSED_SIZE,
    ZIP_LOCAL_NAME_LENGTH = ZIP_LOCAL_ENTRY_FIELDS + ZIP_ENTRY_NAME_LENGTH,
    ZIP_LOCAL_EXTRA_LENGTH = ZIP_LOCAL_ENTRY_FIELDS + ZIP_ENTRY_EXTRA_LENGTH,
};

enum ZipCentralField {
    ZIP_CENTRAL_VERSION_MADE_BY = 4,
    ZIP_CENTRAL_VERSION_NEEDED = 6,
    ZIP_CENTRAL_ENTRY_FIELDS = 8,
    ZIP_CENTRAL_FLAGS = ZIP_CENTRAL_ENTRY_FIELDS + ZIP_ENTRY_FLAGS,
    ZIP_CENTRAL_METHOD = ZIP_CENTRAL_ENTRY_FIELDS + ZIP_ENTRY_METHOD,
    ZIP_CENTRAL_CRC = ZIP_CENTRAL_ENTRY_FIELDS + ZIP_ENTRY_CRC,
    ZIP_CENTRAL_COMPRESSED_SIZE = ZIP_CENTRAL_ENTRY_FIELDS + ZIP_ENTRY_COMPRESSED_SIZE,
    ZIP_CENTRAL_UNCOMPRESSED_SIZE = ZIP_CENTRAL_ENTRY_FIELDS + ZIP_ENTRY_UNCOMPRESSED_SIZE,
    ZIP_CENTRAL_NAME_LENGTH = ZIP_CENTRAL_ENTRY_FIELDS + ZIP_ENTRY_NAME_LENGTH,
    ZIP_CENTRAL_EXTRA_LENGTH = ZIP_CENTRAL_ENTRY_FIELDS + ZIP_ENTRY_EXTRA_LENGTH,
    ZIP_CENTRAL_COMMENT_LENGTH = 32,
    ZIP_CENTRAL_DISK_START = 34,
    ZIP_CENTRAL_INTERNAL_ATTRIBUTES = 36,
    ZIP_CENTRAL_EXTERNAL_ATTRIBUTES = 38,
    ZIP_CENTRAL_LOCAL_OFFSET = 42,
};

enum ZipEndField {
    ZIP_END_DISK = 4,
    ZIP_END_CENTRAL_DISK = 6,
    ZIP_END_ENTRIES_HERE = 8,
    ZIP_END_ENTRIES_TOTAL = 10,
    ZIP_END_CENTRAL_SIZE = 12,
    ZIP_END_CENTRAL_OFFSET = 16,
    ZIP_END_COMMENT_LENGTH = 20,
};

// The descriptor after an entry's data (flag ZIP_FLAG_DESCRIPTOR), with its signature.
enum ZipDescriptorField {
    ZIP_DESCRIPTOR_CRC = 4,
    ZIP_DESCRIPTOR_COMPRESSED_SIZE = 8,
    ZIP_DESCRIPTOR_UNCOMPRESSED_SIZE = 12
};

enum ZipFlag : uint16_t {
    ZIP_FLAG_ENCRYPTED = 0x1,
    ZIP_FLAG_DESCRIPTOR = 0x8, // CRC and sizes follow the data
    ZIP_FLAG_STRONG_ENCRYPTION = 0x40,
    ZIP_FLAG_UTF8 = 0x800, // the name (and comment) are UTF-8
};

enum ZipMethod : uint16_t { ZIP_STORED = 0, ZIP_DEFLATED = 8 };

// Version 2.0 (deflate, folders, encryption); made by MS-DOS or by Windows NTFS.
enum ZipVersion : uint16_t { ZIP_VERSION_DEFLATE = 20, ZIP_MADE_BY_NTFS = 0x0B00 | ZIP_VERSION_DEFLATE };

enum ZipExternalAttribute : uint32_t { ZIP_ATTRIBUTE_FOLDER = 0x10, ZIP_ATTRIBUTE_ARCHIVE = 0x20 };

// Values that mean "see the ZIP64 record".
enum : uint32_t { ZIP64_SIZE_MARK = 0xFFFFFFFF };
enum : uint16_t { ZIP64_COUNT_MARK = 0xFFFF };

// Info-ZIP's Unicode path extra field: tag, size, version 1, the CRC-32 of the
// header's name, then the UTF-8 name.
enum : uint16_t { ZIP_EXTRA_UNICODE_PATH = 0x7075 };
