// UTF-8 as ZIP names carry it (flag bit 11, Info-ZIP's Unicode path field), and
// UTF-16 as Windows' wide functions take it. Strict: overlong forms, surrogates,
// values past U+10FFFF and cut sequences are invalid.
#pragma once

#include <stdint.h>

// The code point that starts at *text, moving *text past it; -1 when the bytes there
// are not valid UTF-8 (then *text moves one byte on).
int32_t Utf8Next(const char** text);

// The name's length in UTF-16 units (what Windows counts), or -1 when it is not valid
// UTF-8.
int Utf8WideLength(const char* text);

// UTF-8 to NUL-terminated UTF-16 in out (size units); an invalid sequence becomes
// U+FFFD. False when the text did not fit or was not valid.
bool Utf8ToWide(const char* text, uint16_t* out, int size);

// NUL-terminated UTF-16 to UTF-8 in out (size bytes); false when cut.
bool WideToUtf8(const uint16_t* text, char* out, int size);
