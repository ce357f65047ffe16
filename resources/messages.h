// The message table: every text the user sees, by number, but the two that must be
// shown before the table is unpacked (kProgramTitle and kHeaderCorruptText, with the
// failure convention in extract/abort.h). MsgText(n) is valid for the numbers below
// only; there is no range check.
#pragma once

enum MessageNumber {
#define MESSAGE(number, name, text) name = number,
#include "resources/message_table.inc"
#undef MESSAGE
    MESSAGE_COUNT
};

const char* MsgText(int number);
