// Bounded text helpers shared by every part of the program. The stub has no C
// runtime, so these stand in for the few string functions it needs.
#pragma once

#include <stdarg.h>

int TextLength(const char* text);

// Copies src into dst of dstSize bytes, always NUL-terminated; returns false when src
// had to be cut.
bool TextCopy(char* dst, const char* src, int dstSize);

// Appends src to the text in dst (dstSize bytes in all); false when cut.
bool TextAppend(char* dst, const char* src, int dstSize);

// True when text begins with prefix; stops at the first difference, so it never reads
// past the end of a shorter text.
bool TextStartsWith(const char* text, const char* prefix);

// A bounded subset of printf: %d %u %x %s and %c, with a zero flag and width
// (%08lx); the 'l' modifier is accepted and means 32 bits. Returns the length
// written; the output is cut to outSize - 1 characters and always terminated.
int FormatText(char* out, int outSize, const char* format, ...);
int FormatTextV(char* out, int outSize, const char* format, va_list args);
