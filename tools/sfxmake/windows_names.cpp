#include "tools/sfxmake/windows_names.h"

#include <algorithm>
#include <unordered_map>

#include "base/printable.h"
#include "base/utf8.h"
#include "tools/sfxmake/upcase_table.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += (char)code;
    } else if (code < 0x800) {
        out += (char)(0xC0 | (code >> 6));
        out += (char)(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += (char)(0xE0 | (code >> 12));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    } else {
        out += (char)(0xF0 | (code >> 18));
        out += (char)(0x80 | ((code >> 12) & 0x3F));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
}

std::string Shown(const std::string& name) { return "\"" + PrintableText(name, 200) + "\""; }

} // namespace

uint16_t WindowsUpcase(uint16_t unit)
{
    const UpcaseRun* end = kUpcaseRuns + sizeof kUpcaseRuns / sizeof kUpcaseRuns[0];
    // The runs are in order and do not overlap: the first that ends at or after the unit.
    const UpcaseRun* run
        = std::lower_bound(kUpcaseRuns, end, unit, [](const UpcaseRun& r, uint16_t u) { return r.last < u; });
    if (run == end || unit < run->first || (unit - run->first) % run->step != 0)
        return unit;
    return (uint16_t)(unit + run->delta);
}

std::string WindowsFolded(const std::string& utf8)
{
    std::string folded;
    for (const char* at = utf8.c_str(); *at;) {
        int32_t code = Utf8Next(&at);
        if (code < 0) // not UTF-8: the names are judged before, so kept as it is
            return utf8;
        AppendUtf8(folded, code < 0x10000 ? WindowsUpcase((uint16_t)code) : (uint32_t)code);
    }
    return folded;
}

void CheckDistinctOnWindows(const std::vector<std::string>& utf8Names)
{
    std::unordered_map<std::string, std::string> seen; // folded path -> the path first seen so
    for (const std::string& name : utf8Names) {
        // A folder's final '/' only marks it: "a" and "A/" are one path too.
        std::string path = !name.empty() && name.back() == '/' ? name.substr(0, name.size() - 1) : name;
        // Each folder on the way, then the entry itself.
        for (size_t from = 0;;) {
            size_t slash = path.find('/', from);
            std::string part = path.substr(0, slash);
            auto [at, added] = seen.emplace(WindowsFolded(part), part);
            if (!added && at->second != part)
                throw BuildError(Shown(at->second) + " and " + Shown(part)
                    + ": Windows takes them for one name (it does not tell upper from lower case)");
            if (slash == std::string::npos)
                break;
            from = slash + 1;
        }
    }
}
