// ExtractSession: the one record of extraction state, shared by the record walk, the
// data path, the codecs and the dialogs. Zero-initialised static storage.
#pragma once

#include <stdint.h>

#include "base/sfx_format.h"
#include "platform/platform.h"

enum {
    CHUNK_SIZE = 8192, // input chunk
    OUTPUT_BLOCK_SIZE = 2048, // the unit in which output is counted
    UNZIP_FOLDER_SIZE = SFX_UTF8_SIZE(FOLDER_BUFFER_SIZE), // a folder of 260 UTF-16 units in UTF-8
};

// The current local header, decoded from the bytes after its signature.
struct LocalHeader {
    uint16_t flags;
    uint16_t method;
    uint16_t modTime;
    uint16_t modDate;
    uint32_t crc;
    uint32_t compressedSize; // counts down the data bytes still to read
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
};

// What an existing file gets without a question: /Y, /N, or in an unattended run the
// builder's choice.
enum OverwriteAnswer { OVERWRITE_ASK = 0, OVERWRITE_YES = 1, OVERWRITE_NO = 2 };

struct ExtractSession {
    // Files and names
    FileHandle inFile; // 0 when closed
    FileHandle outFile;
    char entryPath[PATH_BUFFER_SIZE];
    char displayPath[PATH_BUFFER_SIZE];
    char unzipFolder[UNZIP_FOLDER_SIZE]; // in SysFolderEncoding()
    int nameUtf8; // entryPath and displayPath are UTF-8 (else the ANSI code page)

    // Current local header
    LocalHeader header;
    int encrypted;
    int hasDescriptor;
    char* password;
    int passwordGiven; // the password came with the command line: the first run uses it unasked

    // Data path
    unsigned char* inBuf; // CHUNK_SIZE bytes
    uint32_t entryWritten; // bytes of the current entry written so far
    uint32_t entryCrc; // CRC of those bytes

    // Progress and state
    int fileCount;
    uint32_t bytesDone;
    uint32_t bytesShown;
    int meterVisible;
    int extracting;
    int overwriteAll;
    int overwriteAnswer; // an OverwriteAnswer; OVERWRITE_YES also replaces read-only files
    int autoMode;

    // Spanned sets
    int spanned;
    int exeVolumes;
    uint32_t diskNumber;
};

extern ExtractSession session;
