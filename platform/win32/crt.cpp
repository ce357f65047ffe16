// The few C runtime functions that the compiler may call on its own (structure
// copies and clears). The stub links no C runtime, so they live here, once.
#include <stddef.h>

extern "C" {

// One string move: small, and fast for the decoder's window copies on current processors.
void* memcpy(void* dst, const void* src, size_t count)
{
    void* d = dst;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(count) : : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t count)
{
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    if (d < s)
        while (count--)
            *d++ = *s++;
    else
        while (count--)
            d[count] = s[count];
    return dst;
}

void* memset(void* dst, int value, size_t count)
{
    unsigned char* d = (unsigned char*)dst;
    while (count--)
        *d++ = (unsigned char)value;
    return dst;
}

int memcmp(const void* a, const void* b, size_t count)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (; count; --count, ++x, ++y)
        if (*x != *y)
            return *x - *y;
    return 0;
}

} // extern "C"
