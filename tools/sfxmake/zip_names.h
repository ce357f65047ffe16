// Names of a ZIP archive given as input, read as the format says and stored as the
// builder stores every name: plain ASCII as it is, anything else UTF-8 with flag
// bit 11.
#pragma once

#include <string>

struct ZipArchive;

// The code page of names that carry no Unicode form: IBM 437, the format's own.
extern const char kDefaultNameEncoding[];

// Rewrites every entry's name in both of its records: UTF-8 when flag bit 11 is set,
// else the Unicode path field's name when its CRC matches the stored name, else the
// stored bytes in codePage (an iconv name). Unicode path fields are dropped, as the
// name itself now says it all. Throws BuildError for a name that cannot be read or
// that the stub could not create. Returns how many names read in codePage look like
// UTF-8 written without its flag (made on Unix, valid UTF-8, not plain ASCII).
int RecodeEntryNames(ZipArchive& archive, const std::string& codePage);
