#include "resources/messages.h"

#include "codec/inflate_memory.h"
#include "platform/platform.h"
#include "resources/packed.h"

namespace {

unsigned char* messageBlock; // texts 0 to 51, then the main dialog template
enum : unsigned char { GUARD_0 = 0xDE, GUARD_1 = 0xAD };

bool DecodeBelowGuards(const unsigned char* packed, unsigned size, unsigned char* block, unsigned limit)
{
    block[limit] = GUARD_0;
    block[limit + 1] = GUARD_1;
    bool fits = InflateToMemory(packed, size, block, limit).fits;
    return fits && block[limit] == GUARD_0 && block[limit + 1] == GUARD_1;
}

} // namespace

const char* MsgText(int number) { return (const char*)messageBlock + msgOffsets[number]; }

bool UnpackMessageBlock(const unsigned char* packed, unsigned size, unsigned char* block)
{
    return DecodeBelowGuards(packed, size, block, MESSAGE_BLOCK_LIMIT);
}

bool UnpackMessageTable()
{
    if (messageBlock)
        return true; // unpacked once per process
    unsigned char* block = (unsigned char*)SysAlloc(MESSAGE_BLOCK_SIZE);
    if (!block)
        return false;
    if (!UnpackMessageBlock(packedMessages, packedMessagesSize, block)) {
        SysFree(block);
        return false;
    }
    SysOemToAnsi((char*)block, msgOffsets[MESSAGE_COUNT]); // the texts, not the template
    messageBlock = block;
    return true;
}

bool UnpackPasswordTemplate(unsigned char* block)
{
    return InflateToMemory(packedPasswordDialog, packedPasswordDialogSize, block, PASSWORD_TEMPLATE_SIZE).fits;
}

void FreeMessageTable()
{
    SysFree(messageBlock);
    messageBlock = nullptr;
}
