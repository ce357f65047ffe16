// The stub's Windows resources as the builder edits them: the program icon, the
// version information and the manifest's execution level. The resource section is
// read into a list, changed, and written back whole before the archive is added.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum ResourceType : uint16_t { RT_ICON_TYPE = 3, RT_GROUP_ICON_TYPE = 14, RT_VERSION_TYPE = 16, RT_MANIFEST_TYPE = 24 };

struct Resource {
    uint16_t type = 0;
    uint16_t id = 0;
    uint16_t language = 0;
    uint32_t codePage = 0;
    std::vector<uint8_t> data;
};

// What the builder's options ask of the stub's resources.
struct ResourceEdits {
    std::vector<uint8_t> icon; // the bytes of an .ico file; empty keeps the stub's icon
    std::vector<std::pair<std::string, std::string>> versionFields; // UTF-8 key and value
    bool requireAdmin = false;
};

// The resource tree of a section whose first byte lies at `sectionRva`. Numeric
// types, ids and languages only, as the stub has. Throws BuildError when damaged.
std::vector<Resource> ReadResources(const std::vector<uint8_t>& section, uint32_t sectionRva);
// The section's bytes for `resources`, its data addressed from `sectionRva`.
std::vector<uint8_t> WriteResources(const std::vector<Resource>& resources, uint32_t sectionRva);

// The version fields one may set, as the version resource names them; "" when the
// key (any case) is none of them.
std::string VersionKey(const std::string& key);
const std::vector<std::string>& VersionKeys();
// Whether a FileVersion or ProductVersion text can also be the numeric version that
// Windows compares: 1 to 4 numbers of at most 65535 separated by dots.
bool IsNumericVersion(const std::string& text);

// Throws BuildError when `file` is not an .ico file whose images all lie within it.
void CheckIconFile(const std::vector<uint8_t>& file);

// Applies the edits to the list; throws BuildError naming what cannot be done.
void EditResources(std::vector<Resource>& resources, const ResourceEdits& edits);

// Reading back, for --list and the tests.
std::vector<std::pair<std::string, std::string>> VersionStrings(const std::vector<Resource>& resources);
std::string ExecutionLevel(const std::vector<Resource>& resources);
std::vector<std::string> IconSizes(const std::vector<Resource>& resources); // "32x32 4-bit", ...
