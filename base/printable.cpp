#include "base/printable.h"

#include <cstdio>

namespace {

bool IsUtf8Continuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

} // namespace

std::string PrintableText(const std::string& text, size_t limit)
{
    size_t length = text.size();
    if (length > limit) {
        length = limit;
        while (length > 0 && IsUtf8Continuation(text[length]))
            --length;
    }
    std::string shown;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += (char)c;
        }
    }
    return length < text.size() ? shown + "..." : shown;
}
