#include "tools/sfxmake/zip_names.h"

#if !defined(_WIN32) && !defined(TARVIK_NO_ICONV)
#include <iconv.h>
#endif

#include <cerrno>

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/printable.h"
#include "base/sfx_format.h"
#include "base/utf8.h"
#include "base/zip_format.h"
#include "tools/sfxmake/code_pages.h"
#include "tools/sfxmake/folder_archive.h"
#include "tools/sfxmake/zip_archive.h"

const char kDefaultNameEncoding[] = "CP437";

namespace {

// Where a record's variable parts lie: the name, then the extra field.
struct RecordLayout {
    size_t fixed; // the record's fixed part
    size_t flagsAt, nameLengthAt, extraLengthAt;
};
const RecordLayout kLocal = {ZIP_LOCAL_SIZE, ZIP_LOCAL_FLAGS, ZIP_LOCAL_NAME_LENGTH, ZIP_LOCAL_EXTRA_LENGTH};
const RecordLayout kCentral = {ZIP_CENTRAL_SIZE, ZIP_CENTRAL_FLAGS, ZIP_CENTRAL_NAME_LENGTH, ZIP_CENTRAL_EXTRA_LENGTH};

struct Record {
    std::vector<uint8_t>& bytes;
    const RecordLayout& layout;

    size_t NameLength() const { return ReadLe16(bytes.data() + layout.nameLengthAt); }
    size_t ExtraLength() const { return ReadLe16(bytes.data() + layout.extraLengthAt); }
    std::string Name() const { return std::string((const char*)bytes.data() + layout.fixed, NameLength()); }
    std::vector<uint8_t> Extra() const
    {
        auto start = bytes.begin() + (long)(layout.fixed + NameLength());
        return std::vector<uint8_t>(start, start + (long)ExtraLength());
    }
};

uint32_t NameCrc(const std::string& name)
{
    return CrcUpdate(0, (const unsigned char*)name.data(), (unsigned)name.size());
}

// The Unicode path field's name when its version is 1 and its CRC is the stored
// name's; "" otherwise.
std::string UnicodePath(const std::vector<uint8_t>& extra, const std::string& stored)
{
    for (size_t at = 0; at + 4 <= extra.size();) {
        size_t id = ReadLe16(&extra[at]), size = ReadLe16(&extra[at + 2]);
        if (at + 4 + size > extra.size())
            break;
        const uint8_t* data = &extra[at + 4];
        if (id == ZIP_EXTRA_UNICODE_PATH && size >= 5 && data[0] == 1 && ReadLe32(data + 1) == NameCrc(stored))
            return std::string((const char*)data + 5, size - 5);
        at += 4 + size;
    }
    return "";
}

// The extra field without its Unicode path fields.
std::vector<uint8_t> WithoutUnicodePath(const std::vector<uint8_t>& extra)
{
    std::vector<uint8_t> kept;
    size_t at = 0;
    while (at + 4 <= extra.size()) {
        size_t size = ReadLe16(&extra[at + 2]);
        size_t end = at + 4 + size > extra.size() ? extra.size() : at + 4 + size;
        if (ReadLe16(&extra[at]) != ZIP_EXTRA_UNICODE_PATH)
            kept.insert(kept.end(), extra.begin() + (long)at, extra.begin() + (long)end);
        at = end;
    }
    kept.insert(kept.end(), extra.begin() + (long)at, extra.end());
    return kept;
}

#if defined(_WIN32) || defined(TARVIK_NO_ICONV)
// Without iconv (Windows has none; a static program cannot load its converters safely):
// beside the built-in code pages there is UTF-8.
std::string FromIconvCodePage(const std::string& bytes, const std::string& codePage)
{
    std::string folded;
    for (char c : codePage)
        if (c != '-' && c != '_')
            folded += (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (folded != "UTF8")
        throw BuildError("unknown name encoding " + codePage + " (here: the built-in code pages and UTF-8)");
    if (bytes.find('\0') != std::string::npos || Utf8WideLength(bytes.c_str()) < 0)
        throw BuildError("a name is not valid in " + codePage);
    return bytes;
}
#else
// Code pages that are not built in, through the C library's iconv.
std::string FromIconvCodePage(const std::string& bytes, const std::string& codePage)
{
    iconv_t converter = iconv_open("UTF-8", codePage.c_str());
    if (converter == (iconv_t)-1)
        throw BuildError("unknown name encoding " + codePage);
    std::string in = bytes, out(bytes.size() * 4 + 4, '\0');
    char *from = &in[0], *to = &out[0];
    size_t left = in.size(), room = out.size();
    size_t done = iconv(converter, &from, &left, &to, &room);
    iconv_close(converter);
    if (done == (size_t)-1)
        throw BuildError("a name is not valid in " + codePage);
    out.resize(out.size() - room);
    return out;
}
#endif

std::string FromCodePage(const std::string& bytes, const std::string& codePage)
{
    const CodePage* page = FindCodePage(codePage);
    if (!page)
        return FromIconvCodePage(bytes, codePage);
    std::string utf8;
    if (!DecodeCodePage(*page, bytes, utf8))
        throw BuildError("a name is not valid in " + codePage);
    return utf8;
}

// Whether a name read in the code page looks like UTF-8 written without its flag:
// made on Unix, not plain ASCII, valid UTF-8 (as Info-ZIP zip writes names on Linux).
bool LooksLikeUnmarkedUtf8(const std::vector<uint8_t>& central, const std::string& stored)
{
    enum { HOST_UNIX = 3 }; // the high byte of "version made by"
    return central[ZIP_CENTRAL_VERSION_MADE_BY + 1] == HOST_UNIX && NameFlags(stored)
        && Utf8WideLength(stored.c_str()) >= 0;
}

std::string Utf8Name(ZipEntry& entry, const std::string& codePage, bool& unmarkedUtf8)
{
    Record l {entry.localRecord, kLocal}, c {entry.centralRecord, kCentral};
    std::string stored = c.Name();
    if (entry.flags & ZIP_FLAG_UTF8)
        return stored;
    std::string unicode = UnicodePath(c.Extra(), stored);
    if (unicode.empty())
        unicode = UnicodePath(l.Extra(), l.Name());
    if (!unicode.empty())
        return unicode;
    unmarkedUtf8 = LooksLikeUnmarkedUtf8(entry.centralRecord, stored);
    return FromCodePage(stored, codePage);
}

// The record with its flags' bit 11, name and extra field replaced.
void Rewrite(Record record, const std::string& name, uint16_t nameFlag)
{
    std::vector<uint8_t>& b = record.bytes;
    const RecordLayout& at = record.layout;
    std::vector<uint8_t> extra = WithoutUnicodePath(record.Extra());
    size_t oldEnd = at.fixed + record.NameLength() + record.ExtraLength();
    std::vector<uint8_t> out(b.begin(), b.begin() + (long)at.fixed);
    WriteLe16(&out[at.flagsAt], (uint16_t)((ReadLe16(&out[at.flagsAt]) & ~ZIP_FLAG_UTF8) | nameFlag));
    WriteLe16(&out[at.nameLengthAt], (uint16_t)name.size());
    WriteLe16(&out[at.extraLengthAt], (uint16_t)extra.size());
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), b.begin() + (long)oldEnd, b.end());
    b.swap(out);
}

} // namespace

int RecodeEntryNames(ZipArchive& archive, const std::string& codePage)
{
    FillCrcTable();
    int unmarkedUtf8 = 0;
    for (ZipEntry& entry : archive.entries) {
        bool looksUnmarked = false;
        std::string name = Utf8Name(entry, codePage, looksUnmarked);
        unmarkedUtf8 += looksUnmarked;
        std::string slashed = name; // a backslash separates folders for the stub too
        for (char& ch : slashed)
            ch = ch == '\\' ? '/' : ch;
        std::string problem = NameProblem(slashed);
        if (!problem.empty() && looksUnmarked)
            problem += " (read as " + codePage
                + "; it looks like UTF-8 without its flag: --name-encoding UTF-8 reads it so)";
        if (!problem.empty())
            throw BuildError("entry \"" + PrintableText(name, 200) + "\": cannot go into a self-extractor: " + problem);
        uint16_t flag = NameFlags(name);
        Rewrite({entry.localRecord, kLocal}, name, flag);
        Rewrite({entry.centralRecord, kCentral}, name, flag);
        entry.name = name;
        entry.flags = (uint16_t)((entry.flags & ~ZIP_FLAG_UTF8) | flag);
    }
    return unmarkedUtf8;
}
