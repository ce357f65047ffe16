// The data path of one entry: input chunks (decrypted as they are read) as the decoder's
// byte source, decoded windows or stored chunks checked, written and counted as they
// come, and abort polling.
#pragma once

#include <stdint.h>

#include "extract/session.h"

// Opens the output, copies or decodes the entry's data into it, stamps its time and
// checks its CRC; ends the run on failure.
void ExtractEntry();
void ReadExact(unsigned count, char* buffer);
[[noreturn]] void ReadFail(int code);
// Passes over count bytes of a single file; a seek offset is signed, so huge counts go
// in steps and a damaged size can never seek backwards into records already read.
void SkipForward(uint32_t count);
// Passes over what is left of the current entry's data: by a seek in a single file, by
// reading on in a spanned set, where the rest may lie on the next disk.
void SkipEntryData();
// Ends the run as damaged (message 39), naming the entry when name is not null.
[[noreturn]] void ShowDamaged(const char* name, unsigned textType = 0);

// Read-error codes shown after message 36.
enum ReadErrorCode {
    READ_NAME = 1,
    READ_DATA = 2,
    READ_LOCAL_AFTER_DISK = 3,
    READ_LOCAL = 4,
    READ_CENTRAL = 6,
    READ_END = 7,
    READ_SIGNATURE_AFTER_DISK = 8,
    READ_SIGNATURE = 9,
    READ_CRYPT_HEADER = 14,
};

// Reads the current entry's 12-byte encryption header and tests its check byte.
// False without reading when no password was given.
bool CheckPassword();
