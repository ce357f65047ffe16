#include "base/utf8.h"

namespace {

// Smallest code point for each sequence length, to refuse overlong forms.
const int32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};

int SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead < 0xE0)
        return 2;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xF0 && lead < 0xF5)
        return 4;
    return 0; // a continuation byte, an overlong lead or beyond U+10FFFF
}

bool Put(uint16_t* out, int size, int& used, uint16_t unit)
{
    if (used >= size - 1)
        return false;
    out[used++] = unit;
    return true;
}

} // namespace

int32_t Utf8Next(const char** text)
{
    const unsigned char* at = (const unsigned char*)*text;
    int length = SequenceLength(at[0]);
    ++*text;
    if (length == 0)
        return -1;
    int32_t code = length == 1 ? at[0] : at[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((at[i] & 0xC0) != 0x80)
            return -1;
        code = (code << 6) | (at[i] & 0x3F);
    }
    if (code < kSmallest[length - 1] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
        return -1;
    *text = (const char*)at + length;
    return code;
}

int Utf8WideLength(const char* text)
{
    int units = 0;
    while (*text) {
        int32_t code = Utf8Next(&text);
        if (code < 0)
            return -1;
        units += code > 0xFFFF ? 2 : 1;
    }
    return units;
}

bool Utf8ToWide(const char* text, uint16_t* out, int size)
{
    int used = 0;
    bool valid = true, fits = true;
    while (*text && fits) {
        int32_t code = Utf8Next(&text);
        if (code < 0) {
            valid = false;
            code = 0xFFFD;
        }
        if (code > 0xFFFF) {
            code -= 0x10000;
            fits = Put(out, size, used, (uint16_t)(0xD800 + (code >> 10)))
                && Put(out, size, used, (uint16_t)(0xDC00 + (code & 0x3FF)));
        } else {
            fits = Put(out, size, used, (uint16_t)code);
        }
    }
    out[used] = 0;
    return valid && fits;
}

bool WideToUtf8(const uint16_t* text, char* out, int size)
{
    int used = 0;
    for (; *text; ++text) {
        uint32_t code = *text;
        if (code >= 0xD800 && code < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (*++text - 0xDC00);
        int length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (used + length > size - 1) {
            out[used] = 0;
            return false;
        }
        static const unsigned char kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
        for (int i = length - 1; i > 0; --i, code >>= 6)
            out[used + i] = (char)(0x80 | (code & 0x3F));
        out[used] = (char)(kLead[length] | code);
        used += length;
    }
    out[used] = 0;
    return true;
}
