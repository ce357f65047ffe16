#include "base/text.h"

#include <stdint.h>

int TextLength(const char* text)
{
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

bool TextCopy(char* dst, const char* src, int dstSize)
{
    int i = 0;
    for (; i < dstSize - 1 && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return src[i] == 0;
}

bool TextAppend(char* dst, const char* src, int dstSize)
{
    int used = TextLength(dst);
    return TextCopy(dst + used, src, dstSize - used);
}

bool TextStartsWith(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

namespace {

struct Sink {
    char* out;
    int size;
    int used;

    void Put(char c)
    {
        if (used < size - 1)
            out[used] = c;
        ++used;
    }
};

void PutNumber(Sink& sink, uint32_t value, unsigned base, bool negative, int width, char pad)
{
    char digits[12];
    int n = 0;
    do {
        unsigned d = value % base;
        digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value);
    if (negative)
        digits[n++] = '-';
    for (int i = n; i < width; ++i)
        sink.Put(pad);
    while (n)
        sink.Put(digits[--n]);
}

} // namespace

int FormatTextV(char* out, int outSize, const char* format, va_list args)
{
    Sink sink = {out, outSize, 0};
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            sink.Put(*f);
            continue;
        }
        ++f;
        char pad = ' ';
        int width = 0;
        if (*f == '0')
            pad = '0';
        while (*f >= '0' && *f <= '9')
            width = width * 10 + (*f++ - '0');
        if (*f == 'l')
            ++f;
        switch (*f) {
        case 'd': {
            int v = va_arg(args, int);
            uint32_t magnitude = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
            PutNumber(sink, magnitude, 10, v < 0, width, pad);
            break;
        }
        case 'u':
            PutNumber(sink, va_arg(args, unsigned), 10, false, width, pad);
            break;
        case 'x':
            PutNumber(sink, va_arg(args, unsigned), 16, false, width, pad);
            break;
        case 's': {
            const char* s = va_arg(args, const char*);
            for (; *s; ++s)
                sink.Put(*s);
            break;
        }
        case 'c':
            sink.Put((char)va_arg(args, int));
            break;
        case 0:
            --f; // a lone '%' at the end
            break;
        default:
            sink.Put(*f);
        }
    }
    if (outSize > 0)
        out[sink.used < outSize ? sink.used : outSize - 1] = 0;
    return sink.used < outSize ? sink.used : outSize - 1;
}

int FormatText(char* out, int outSize, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = FormatTextV(out, outSize, format, args);
    va_end(args);
    return n;
}
