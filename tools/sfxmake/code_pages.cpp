#include "tools/sfxmake/code_pages.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

// The name as compared: upper case, without "-" and "_".
std::string Folded(const std::string& name)
{
    std::string folded;
    for (char c : name)
        if (c != '-' && c != '_')
            folded += (char)std::toupper((unsigned char)c);
    return folded;
}

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | c >> 6);
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xE0 | c >> 12);
        out += (char)(0x80 | (c >> 6 & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

// The character of a two-byte code, or CODE_PAGE_UNDEFINED.
uint16_t PairCharacter(const CodePage& page, uint16_t code)
{
    const CodePagePair* end = page.pairs + page.pairCount;
    const CodePagePair* found
        = std::lower_bound(page.pairs, end, code, [](const CodePagePair& p, uint16_t c) { return p.code < c; });
    return found != end && found->code == code ? found->unicode : (uint16_t)CODE_PAGE_UNDEFINED;
}

} // namespace

const CodePage* FindCodePage(const std::string& name)
{
    std::string wanted = Folded(name);
    for (size_t i = 0; i < kCodePageCount; ++i) {
        if (Folded(kCodePages[i].name) == wanted)
            return &kCodePages[i];
        std::istringstream aliases(kCodePages[i].aliases);
        for (std::string alias; aliases >> alias;)
            if (Folded(alias) == wanted)
                return &kCodePages[i];
    }
    return nullptr;
}

bool DecodeCodePage(const CodePage& page, const std::string& bytes, std::string& utf8)
{
    utf8.clear();
    for (size_t at = 0; at < bytes.size(); ++at) {
        uint8_t byte = (uint8_t)bytes[at];
        uint16_t c = byte < 0x80 ? byte : page.high[byte - 0x80];
        if (c == CODE_PAGE_LEAD)
            c = at + 1 < bytes.size() ? PairCharacter(page, (uint16_t)(byte << 8 | (uint8_t)bytes[++at]))
                                      : (uint16_t)CODE_PAGE_UNDEFINED;
        if (c == CODE_PAGE_UNDEFINED)
            return false;
        AppendUtf8(utf8, c);
    }
    return true;
}
