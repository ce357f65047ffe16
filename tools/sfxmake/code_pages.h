// The code pages of ZIP names that carry no UTF-8 form (IBM 437 and its DOS kin, the
// Windows ANSI code pages), built in so that reading them needs no iconv modules: a
// statically linked sfxmake reads every ZIP. The tables come from
// tools/gen_codepages at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CodePagePair {
    uint16_t code; // lead byte << 8 | trail byte
    uint16_t unicode;
};

enum : uint16_t { CODE_PAGE_UNDEFINED = 0xFFFF, CODE_PAGE_LEAD = 0xFFFE };

struct CodePage {
    const char* name; // "CP437"
    const char* aliases; // other names, separated by spaces
    const uint16_t* high; // what bytes 0x80-0xFF are: a character, CODE_PAGE_LEAD or _UNDEFINED
    const CodePagePair* pairs; // two-byte codes by code; nullptr for a single-byte page
    size_t pairCount;
};

extern const CodePage kCodePages[];
extern const size_t kCodePageCount;

// The built-in code page by its name or an alias, in any case, with or without "-"
// and "_" ("cp437", "IBM437", "windows-1251", "Windows_1251"); nullptr when there is none.
const CodePage* FindCodePage(const std::string& name);

// The bytes as UTF-8; false when a byte or two-byte code means nothing in the page.
bool DecodeCodePage(const CodePage& page, const std::string& bytes, std::string& utf8);
