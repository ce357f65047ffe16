#include "resources/messages.h"

namespace {

const char* const kMessages[MESSAGE_COUNT] = {
#define MESSAGE(number, name, text) text,
#include "resources/message_table.inc"
#undef MESSAGE
};

} // namespace

const char* MsgText(int number) { return kMessages[number]; }
