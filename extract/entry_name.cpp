#include "extract/entry_name.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// "..", and the forms Windows turns into it by dropping trailing dots and spaces
// from a path component (".. ", "...", ". ."): dots and spaces with two dots or more.
bool IsParentComponent(const char* part, const char* end)
{
    int dots = 0;
    for (const char* c = part; c < end; ++c) {
        if (*c != '.' && *c != ' ')
            return false;
        dots += *c == '.';
    }
    return dots >= 2;
}

// ".", or a dot followed by spaces only: the folder itself once Windows trims it.
bool IsCurrentFolder(const char* part, const char* end)
{
    if (end == part || part[0] != '.')
        return false;
    for (const char* c = part + 1; c < end; ++c)
        if (*c != ' ')
            return false;
    return true;
}

bool StartsWithWord(const char* part, const char* word)
{
    for (; *word; ++part, ++word)
        if (Upper(*part) != *word)
            return false;
    return true;
}

bool IsSuperscriptPortDigit(unsigned char u) { return u == 0xB9 || u == 0xB2 || u == 0xB3; }

// How many bytes of [c, end) make a port number: an ASCII digit, or one of the
// superscripts one to three that Windows also takes (U+00B9, U+00B2, U+00B3: one byte in
// code page 1252, two in UTF-8); 0 for anything else.
long PortDigitLength(const char* c, const char* end, bool utf8)
{
    unsigned char u = (unsigned char)*c;
    if (u >= '0' && u <= '9')
        return 1;
    if (!utf8)
        return IsSuperscriptPortDigit(u) ? 1 : 0;
    return end - c >= 2 && u == 0xC2 && IsSuperscriptPortDigit((unsigned char)c[1]) ? 2 : 0;
}

// A device whatever its extension: the text before the first dot, without the
// spaces that end it, is a device name.
bool IsDeviceComponent(const char* part, const char* end, bool utf8)
{
    const char* base = part;
    while (base < end && *base != '.')
        ++base;
    while (base > part && base[-1] == ' ')
        --base;
    long length = base - part;
    if (length == 3)
        return StartsWithWord(part, "CON") || StartsWithWord(part, "PRN") || StartsWithWord(part, "AUX")
            || StartsWithWord(part, "NUL");
    if (length >= 4 && (StartsWithWord(part, "COM") || StartsWithWord(part, "LPT")))
        return PortDigitLength(part + 3, base, utf8) == length - 3;
    return false;
}

EntryNameVerdict JudgeComponent(const char* part, const char* end, bool utf8)
{
    if (IsParentComponent(part, end))
        return NAME_OUTSIDE;
    if (IsDeviceComponent(part, end, utf8))
        return NAME_NOT_VALID;
    bool endsBadly = end > part && (end[-1] == '.' || end[-1] == ' ');
    return endsBadly && !IsCurrentFolder(part, end) ? NAME_NOT_VALID : NAME_SAFE;
}

} // namespace

EntryNameVerdict JudgeEntryName(const char* name, bool utf8)
{
    if (IsSeparator(name[0]))
        ++name;
    if (!name[0] || IsSeparator(name[0]))
        return NAME_OUTSIDE;
    for (const char* c = name; *c; ++c)
        if (*c == ':')
            return NAME_OUTSIDE;
    EntryNameVerdict verdict = NAME_SAFE;
    for (const char* part = name; *part;) {
        const char* end = part;
        while (*end && !IsSeparator(*end))
            ++end;
        EntryNameVerdict found = JudgeComponent(part, end, utf8);
        if (found == NAME_OUTSIDE)
            return found;
        if (found != NAME_SAFE)
            verdict = found;
        part = *end ? end + 1 : end;
    }
    return verdict;
}
