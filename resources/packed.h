// The stub's packed resources: the message table with the main dialog template and the
// installer's meter window, and the password dialog template, each one raw DEFLATE
// stream generated at build time.
#pragma once

#include <stdint.h>

#include "resources/messages.h"

enum PackedLayout {
    // The last two are the main dialog template and the installer's meter window,
    // DWORD-aligned.
    MESSAGE_OFFSET_COUNT = MESSAGE_COUNT + 2,
    MESSAGE_BLOCK_SIZE = 5800, // the unpacked block with its two guard bytes
    MESSAGE_BLOCK_LIMIT = MESSAGE_BLOCK_SIZE - 2,
    PASSWORD_TEMPLATE_SIZE = 600,
};

extern const unsigned char packedMessages[];
extern const unsigned packedMessagesSize;
extern const unsigned char packedPasswordDialog[];
extern const unsigned packedPasswordDialogSize;
extern const uint32_t msgOffsets[MESSAGE_OFFSET_COUNT];

// Unpacks the message table once; false when it is damaged or there is no memory.
bool UnpackMessageTable();
// Decodes `size` packed bytes into a block of MESSAGE_BLOCK_SIZE bytes; false when the
// result does not fit below the guard bytes.
bool UnpackMessageBlock(const unsigned char* packed, unsigned size, unsigned char* block);
// The password dialog template, decoded into `block` of PASSWORD_TEMPLATE_SIZE bytes.
bool UnpackPasswordTemplate(unsigned char* block);
void FreeMessageTable();
