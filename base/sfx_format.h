// The self-extractor file format: the contract between the stub and the builder.
//
//   0 .. headerOffset            the stub image (holds the 60-byte SfxConfig block)
//   headerOffset .. archiveOffset  SfxTexts: five NUL-terminated strings, a sixth
//                                  (the program line) with SFX_RUN_PROGRAM
//   archiveOffset .. end           the ZIP archive, end record at endRecordOffset
//
// The texts and the archive are the raw data of the image's last PE section.
#pragma once

#include <stdint.h>

#include "base/bytes.h"
#include "base/zip_format.h"

// SfxConfig: 60 bytes, little-endian, unaligned fields at these offsets.
enum SfxConfigLayout {
    SFX_CONFIG_SIZE = 60,
    SFX_MARKER_SIZE = 8,
    CFG_MARKER = 0,
    CFG_STUB_CRC = 8, // CRC-32 of the covered prefix, this field as zero; 0: no check
    CFG_ARCHIVE_OFFSET = 12, // first archive record; also the length of the prefix
    CFG_HEADER_OFFSET = 16, // SfxTexts, 0 when there are none
    CFG_END_RECORD_OFFSET = 20, // end of central directory record, 0 skips the test
    CFG_TOTAL_SIZE = 24, // sum of uncompressed sizes
    CFG_FLAGS = 28,
    CFG_COMPLETE_MARK = 42, // 16 bits, non-zero once the builder finished the file
    CFG_ENTRY_POINT_RVA = 54,
};

// The marker bytes "KLV" 01 "sfx" 02, by which the self-check finds the block on disk.
#define SFX_MARKER_BYTES 0x4B, 0x4C, 0x56, 0x01, 0x73, 0x66, 0x78, 0x02

// Where marker first starts in bytes[0, length), or length when it is absent. The stub
// passes the marker from its own block: a second copy in its image would be found first.
inline uint32_t FindSfxMarker(const unsigned char* bytes, uint32_t length, const unsigned char* marker)
{
    for (uint32_t at = 0; length >= SFX_MARKER_SIZE && at <= length - SFX_MARKER_SIZE; ++at) {
        int i = 0;
        while (i < SFX_MARKER_SIZE && bytes[at + i] == marker[i])
            ++i;
        if (i == SFX_MARKER_SIZE)
            return at;
    }
    return length;
}

// The one rule by which every reader finds the block: it is the first marker in the
// file, and the stub part it gives (up to its archive offset, or the whole file when
// that offset is not past the block) holds no other marker. The stub checks as well
// that the block so found is its own. Where the block starts, or SFX_BLOCK_NONE when
// there is no whole block, SFX_BLOCK_TWICE when the stub part holds a second marker.
enum SfxBlockSearch : uint32_t { SFX_BLOCK_NONE = 0xFFFFFFFF, SFX_BLOCK_TWICE = 0xFFFFFFFE };
inline uint32_t FindSfxConfig(const unsigned char* bytes, uint32_t length, const unsigned char* marker)
{
    uint32_t at = FindSfxMarker(bytes, length, marker);
    if (at == length || length - at < SFX_CONFIG_SIZE)
        return SFX_BLOCK_NONE;
    uint32_t archive = ReadLe32(bytes + at + CFG_ARCHIVE_OFFSET);
    uint32_t stubEnd = archive > at + SFX_CONFIG_SIZE && archive < length ? archive : length;
    uint32_t after = at + 1;
    if (FindSfxMarker(bytes + after, stubEnd - after, marker) != stubEnd - after)
        return SFX_BLOCK_TWICE;
    return at;
}

enum SfxFlags : uint32_t {
    SFX_OVERWRITE = 0x2,
    SFX_CAPTION = 0x10,
    SFX_ENCRYPTED = 0x100,
    SFX_AUTO = 0x200,
    SFX_CRC_AFTER_HEADERS = 0x800,
    SFX_SPANNED = 0x1000,
    SFX_SPAN_EXE = 0x8000,
    SFX_TITLE = 0x40000,
    SFX_MSG_QUERY = 0x80000,
    SFX_MSG_OKCANCEL = 0x100000,
    // The answer an unattended run gives where a file exists, unless /Y or /N says
    // otherwise; neither bit (or both) asks, as a run from the dialog does.
    SFX_AUTO_OVERWRITE_YES = 0x200000,
    SFX_AUTO_OVERWRITE_NO = 0x400000,
    SFX_TEXTS_UTF8 = 0x800000, // SfxTexts are UTF-8, else the ANSI code page (older files)
    // Installer mode: after a complete extraction the program of the sixth header text
    // runs (UTF-8: "PROGRAM [ARGUMENTS]", the program a file of the archive); with
    // SFX_RUN_TEMP in a new private folder under TEMP, removed afterwards; with
    // SFX_RUN_NO_WAIT the self-extractor ends as soon as the program started.
    SFX_RUN_PROGRAM = 0x1000000,
    SFX_RUN_TEMP = 0x2000000,
    SFX_RUN_NO_WAIT = 0x4000000,
};

// SfxTexts: the strings in block order, and the size of each destination (NUL included).
// In UTF-8 (SFX_TEXTS_UTF8) a text holds as many UTF-16 units as these sizes allow,
// each unit taking up to three bytes, so the block and its destinations grow.
#define SFX_UTF8_SIZE(size) (3 * ((size)-1) + 1)
enum SfxTextLimits {
    SFX_TEXTS_MAX = 1256,
    TEXT_FOLDER_SIZE = 261,
    TEXT_MESSAGE_SIZE = 514,
    TEXT_CAPTION_SIZE = 65,
    TEXT_INFO_SIZE = 512,
    TEXT_RUN_SIZE = 520, // the program line, after the five
    SFX_RUN_TEXTS_MAX = SFX_TEXTS_MAX + TEXT_RUN_SIZE, // the block with the program line
    SFX_TEXTS_UTF8_MAX = 4096,
    TEXT_FOLDER_UTF8_SIZE = SFX_UTF8_SIZE(TEXT_FOLDER_SIZE),
    TEXT_MESSAGE_UTF8_SIZE = SFX_UTF8_SIZE(TEXT_MESSAGE_SIZE),
    TEXT_CAPTION_UTF8_SIZE = SFX_UTF8_SIZE(TEXT_CAPTION_SIZE),
    TEXT_INFO_UTF8_SIZE = SFX_UTF8_SIZE(TEXT_INFO_SIZE),
};

// With SFX_CRC_AFTER_HEADERS the self-check starts at e_lfanew + this many bytes: the PE
// signature, the file header and the 32-bit optional header.
enum { PE_HEADERS_SIZE = 248, DOS_LFANEW_OFFSET = 0x3C, PE_ENTRY_POINT_OFFSET = 40 };

// The two PE header fields that Authenticode signing rewrites, from the PE signature:
// the checksum and the certificate table's data directory entry (offset and size).
// The self-check counts them as zero, so a signed file still passes it.
enum { PE_CHECKSUM_OFFSET = 88, PE_CERTIFICATE_ENTRY_OFFSET = 152, PE_CERTIFICATE_ENTRY_SIZE = 8 };

// Name length limits of ZIP entries the stub accepts: 200 bytes for a name stored
// without a Unicode form; a UTF-8 name 200 UTF-16 units (what Windows counts), which
// take at most 600 bytes. The longest password the stub takes.
enum { ZIP_NAME_MAX = 200, ZIP_UTF8_NAME_MAX = 600, SFX_PASSWORD_MAX = 254 };

// The label disk n of a spanned set carries: "PKBACK# 001" for disk 1.
#define SFX_DISK_LABEL_PREFIX "PKBACK#"
#define SFX_DISK_LABEL_FORMAT SFX_DISK_LABEL_PREFIX " %03d"
