#include "tools/sfxmake/stub_resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>
#include <tuple>

#include "base/bytes.h"
#include "base/utf8.h"
#include "tools/sfxmake/byte_writer.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

enum { DIRECTORY_SIZE = 16, DIRECTORY_ENTRY_SIZE = 8, DATA_ENTRY_SIZE = 16 };
enum : uint32_t { SUBDIRECTORY = 0x80000000u, NAMED = 0x80000000u };
enum { ICON_DIR_SIZE = 6, ICON_FILE_ENTRY_SIZE = 16, ICON_GROUP_ENTRY_SIZE = 14 };
enum : uint32_t { FIXED_INFO_SIGNATURE = 0xFEEF04BDu };
enum { FIXED_INFO_SIZE = 52, FIXED_FILE_VERSION = 8, FIXED_PRODUCT_VERSION = 16 };
const uint16_t kDefaultLanguage = 0x0409; // US English
// Bounds on what a resource section or an icon file may ask for, far above what a
// program carries, so that a crafted one is refused before it takes much memory:
// entries of the tree at all its levels, the bytes its data entries copy, the images
// of an icon, and how deep version blocks nest (four levels in a program's own).
enum : size_t { RESOURCE_ENTRIES_MAX = 4096, RESOURCE_BYTES_MAX = 32u << 20, ICON_IMAGES_MAX = 256 };
enum { VERSION_DEPTH_MAX = 16 };

void Require(bool condition, const std::string& what)
{
    if (!condition)
        throw BuildError(what);
}

// ---- the resource tree ----

class TreeReader {
public:
    TreeReader(const std::vector<uint8_t>& section, uint32_t sectionRva)
        : s_(section)
        , rva_(sectionRva)
    {
    }

    // Calls visit(id, offset) for each entry of the directory at `offset`.
    template <typename Visit> void Entries(uint32_t offset, bool wantSubdirectory, Visit visit)
    {
        Require(uint64_t(offset) + DIRECTORY_SIZE <= s_.size(), "the stub's resource directory is cut short");
        uint32_t count = ReadLe16(&s_[offset + 12]) + ReadLe16(&s_[offset + 14]);
        Require(uint64_t(offset) + DIRECTORY_SIZE + DIRECTORY_ENTRY_SIZE * uint64_t(count) <= s_.size(),
            "the stub's resource directory is cut short");
        entries_ += count;
        Require(entries_ <= RESOURCE_ENTRIES_MAX,
            "the resource tree has more than " + std::to_string(RESOURCE_ENTRIES_MAX) + " entries");
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = &s_[offset + DIRECTORY_SIZE + DIRECTORY_ENTRY_SIZE * i];
            uint32_t name = ReadLe32(entry), target = ReadLe32(entry + 4);
            Require(!(name & NAMED) && name <= 0xFFFF, "the stub's resources use names; only numbers are supported");
            Require(((target & SUBDIRECTORY) != 0) == wantSubdirectory, "the stub's resource tree is malformed");
            visit((uint16_t)name, target & ~SUBDIRECTORY);
        }
    }

    Resource Data(uint16_t type, uint16_t id, uint16_t language, uint32_t offset)
    {
        Require(uint64_t(offset) + DATA_ENTRY_SIZE <= s_.size(), "the stub's resource data entry is cut short");
        uint32_t dataRva = ReadLe32(&s_[offset]), size = ReadLe32(&s_[offset + 4]);
        Require(dataRva >= rva_ && uint64_t(dataRva - rva_) + size <= s_.size(),
            "a stub resource lies outside its section");
        bytes_ += size;
        Require(bytes_ <= RESOURCE_BYTES_MAX,
            "the resources add up to more than " + std::to_string(RESOURCE_BYTES_MAX >> 20) + " MiB");
        Resource resource;
        resource.type = type;
        resource.id = id;
        resource.language = language;
        resource.codePage = ReadLe32(&s_[offset + 8]);
        resource.data.assign(s_.begin() + (dataRva - rva_), s_.begin() + (dataRva - rva_) + size);
        return resource;
    }

private:
    const std::vector<uint8_t>& s_;
    uint32_t rva_;
    size_t entries_ = 0; // read so far, at every level
    uint64_t bytes_ = 0; // copied so far
};

void PutDirectory(std::vector<uint8_t>& out, size_t at, uint16_t idEntries)
{
    std::fill(out.begin() + at, out.begin() + at + DIRECTORY_SIZE, 0);
    WriteLe16(&out[at + 14], idEntries);
}

void PutEntry(std::vector<uint8_t>& out, size_t directory, int index, uint32_t id, uint32_t target)
{
    size_t at = directory + DIRECTORY_SIZE + DIRECTORY_ENTRY_SIZE * index;
    WriteLe32(&out[at], id);
    WriteLe32(&out[at + 4], target);
}

size_t Align4(size_t value) { return (value + 3) & ~size_t(3); }

// ---- text ----

std::u16string Utf16(const std::string& utf8)
{
    int units = Utf8WideLength(utf8.c_str());
    Require(units >= 0, "a version field is not valid UTF-8");
    std::u16string out((size_t)units + 1, u'\0');
    Utf8ToWide(utf8.c_str(), (uint16_t*)&out[0], units + 1);
    out.pop_back();
    return out;
}

std::string Utf8(const std::u16string& text)
{
    std::string out(text.size() * 3 + 1, '\0'); // a UTF-16 unit takes at most 3 bytes
    WideToUtf8((const uint16_t*)text.c_str(), &out[0], (int)out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// ---- version information ----

// One block of the version resource: length, value length, type, key, value, children.
struct VersionBlock {
    std::u16string key;
    uint16_t type = 0; // 1: the value is text
    std::vector<uint8_t> value; // text values as UTF-16 with their NUL
    std::vector<VersionBlock> children;
};

std::u16string ReadKey(const std::vector<uint8_t>& data, size_t& at, size_t end)
{
    std::u16string key;
    for (;; at += 2) {
        Require(at + 2 <= end, "the stub's version information is malformed");
        char16_t c = (char16_t)ReadLe16(&data[at]);
        if (!c)
            break;
        key += c;
    }
    at += 2;
    return key;
}

// The block at start without its children, which lie from childrenAt to end.
VersionBlock ReadBlockHead(
    const std::vector<uint8_t>& data, size_t start, size_t limit, size_t& childrenAt, size_t& end)
{
    Require(start + 6 <= limit, "the stub's version information is malformed");
    end = start + ReadLe16(&data[start]);
    uint16_t valueLength = ReadLe16(&data[start + 2]);
    VersionBlock block;
    block.type = ReadLe16(&data[start + 4]);
    Require(end <= limit && end >= start + 6, "the stub's version information is malformed");
    size_t at = start + 6;
    block.key = ReadKey(data, at, end);
    at = Align4(at);
    size_t valueBytes = block.type == 1 ? valueLength * 2u : valueLength;
    Require(at + valueBytes <= end || valueLength == 0, "the stub's version information is malformed");
    if (valueLength)
        block.value.assign(data.begin() + at, data.begin() + at + valueBytes);
    childrenAt = Align4(at + valueBytes);
    return block;
}

// The block and its children, read with a stack of its own: crafted nesting can
// neither exhaust the program's stack nor go deeper than VERSION_DEPTH_MAX.
VersionBlock ReadBlock(const std::vector<uint8_t>& data, size_t start, size_t limit)
{
    struct Open {
        VersionBlock* block;
        size_t next, end; // the next child's place, and where the children end
    };
    Open first {nullptr, 0, 0};
    VersionBlock root = ReadBlockHead(data, start, limit, first.next, first.end);
    first.block = &root;
    std::vector<Open> path {first}; // the blocks being read, the root first
    while (!path.empty()) {
        Open& parent = path.back();
        if (parent.next >= parent.end) {
            path.pop_back();
            continue;
        }
        Require(path.size() < VERSION_DEPTH_MAX, "the version information is nested too deeply");
        Open child {nullptr, 0, 0};
        size_t childEnd = 0;
        parent.block->children.push_back(ReadBlockHead(data, parent.next, parent.end, child.next, childEnd));
        child.block = &parent.block->children.back();
        child.end = childEnd;
        parent.next = Align4(childEnd);
        path.push_back(child); // parent is not used after this: the push may move it
    }
    return root;
}

void WriteBlock(std::vector<uint8_t>& out, const VersionBlock& block)
{
    size_t start = out.size();
    Put16(out, 0);
    Put16(out, (uint16_t)(block.type == 1 ? block.value.size() / 2 : block.value.size()));
    Put16(out, block.type);
    for (char16_t c : block.key)
        Put16(out, c);
    Put16(out, 0);
    out.resize(Align4(out.size()), 0);
    out.insert(out.end(), block.value.begin(), block.value.end());
    for (const VersionBlock& child : block.children) {
        out.resize(Align4(out.size()), 0);
        WriteBlock(out, child);
    }
    WriteLe16(&out[start], (uint16_t)(out.size() - start));
}

std::vector<uint8_t> TextValue(const std::u16string& text)
{
    std::vector<uint8_t> value;
    for (char16_t c : text)
        Put16(value, c);
    Put16(value, 0);
    return value;
}

std::u16string TextOf(const std::vector<uint8_t>& value)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < value.size(); i += 2) {
        char16_t c = (char16_t)ReadLe16(&value[i]);
        if (!c)
            break;
        text += c;
    }
    return text;
}

VersionBlock* Child(VersionBlock& parent, const std::u16string& key)
{
    for (VersionBlock& child : parent.children)
        if (child.key == key)
            return &child;
    return nullptr;
}

// The string table of the version resource, made when the stub has none.
VersionBlock& StringTable(VersionBlock& root)
{
    VersionBlock* strings = Child(root, u"StringFileInfo");
    if (!strings) {
        root.children.insert(root.children.begin(), VersionBlock {u"StringFileInfo", 1, {}, {}});
        strings = &root.children.front();
    }
    if (strings->children.empty())
        strings->children.push_back(VersionBlock {u"040904B0", 1, {}, {}});
    return strings->children.front();
}

// "1.2.3.4" as the two 32-bit halves of the fixed version; false unless it is 1 to 4
// numbers below 65536 separated by dots.
bool ParseVersion(const std::string& text, uint32_t& high, uint32_t& low)
{
    uint32_t parts[4] = {0, 0, 0, 0};
    int count = 0;
    size_t at = 0;
    while (count < 4) {
        size_t digits = 0;
        uint32_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6) {
            value = value * 10 + (uint32_t)(text[at++] - '0');
            ++digits;
        }
        if (digits == 0 || value > 0xFFFF)
            return false;
        parts[count++] = value;
        if (at == text.size())
            break;
        if (text[at++] != '.')
            return false;
    }
    if (at != text.size())
        return false;
    high = parts[0] << 16 | parts[1];
    low = parts[2] << 16 | parts[3];
    return true;
}

void SetVersionField(VersionBlock& root, const std::string& key, const std::string& value)
{
    VersionBlock& table = StringTable(root);
    std::u16string key16 = Utf16(key);
    VersionBlock* field = Child(table, key16);
    if (!field) {
        table.children.push_back(VersionBlock {key16, 1, {}, {}});
        field = &table.children.back();
    }
    field->value = TextValue(Utf16(value));

    int fixedField = key == "FileVersion" ? FIXED_FILE_VERSION : key == "ProductVersion" ? FIXED_PRODUCT_VERSION : -1;
    uint32_t high = 0, low = 0;
    if (fixedField >= 0 && ParseVersion(value, high, low) && root.value.size() >= FIXED_INFO_SIZE) {
        WriteLe32(&root.value[fixedField], high);
        WriteLe32(&root.value[fixedField + 4], low);
    }
}

Resource* Find(std::vector<Resource>& resources, uint16_t type)
{
    for (Resource& resource : resources)
        if (resource.type == type)
            return &resource;
    return nullptr;
}

const Resource* Find(const std::vector<Resource>& resources, uint16_t type)
{
    return Find(const_cast<std::vector<Resource>&>(resources), type);
}

void EditVersion(std::vector<Resource>& resources, const std::vector<std::pair<std::string, std::string>>& fields)
{
    Resource* version = Find(resources, RT_VERSION_TYPE);
    Require(version != nullptr, "the stub has no version information to change");
    VersionBlock root = ReadBlock(version->data, 0, version->data.size());
    Require(root.value.size() >= FIXED_INFO_SIZE && ReadLe32(root.value.data()) == FIXED_INFO_SIGNATURE,
        "the stub's version information is malformed");
    for (const auto& field : fields)
        SetVersionField(root, field.first, field.second);
    version->data.clear();
    WriteBlock(version->data, root);
}

// ---- icons ----

void ReplaceIcon(std::vector<Resource>& resources, const std::vector<uint8_t>& file)
{
    CheckIconFile(file);
    uint16_t count = ReadLe16(&file[4]);
    const Resource* oldGroup = Find(resources, RT_GROUP_ICON_TYPE);
    uint16_t language = oldGroup ? oldGroup->language : kDefaultLanguage;
    resources.erase(std::remove_if(resources.begin(), resources.end(),
                        [](const Resource& r) { return r.type == RT_ICON_TYPE || r.type == RT_GROUP_ICON_TYPE; }),
        resources.end());

    Resource group;
    group.type = RT_GROUP_ICON_TYPE;
    group.id = 1;
    group.language = language;
    group.data.assign(file.begin(), file.begin() + ICON_DIR_SIZE);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* entry = &file[ICON_DIR_SIZE + ICON_FILE_ENTRY_SIZE * i];
        uint32_t size = ReadLe32(entry + 8), offset = ReadLe32(entry + 12);
        Resource image;
        image.type = RT_ICON_TYPE;
        image.id = (uint16_t)(i + 1);
        image.language = language;
        image.data.assign(file.begin() + offset, file.begin() + offset + size);
        resources.push_back(image);
        group.data.insert(group.data.end(), entry, entry + 12); // all but the file offset
        Put16(group.data, image.id);
    }
    resources.push_back(group);
}

// ---- manifest ----

void RequireAdministrator(std::vector<Resource>& resources)
{
    Resource* manifest = Find(resources, RT_MANIFEST_TYPE);
    Require(manifest != nullptr, "the stub has no manifest");
    std::string text(manifest->data.begin(), manifest->data.end());
    const std::string from = "level=\"asInvoker\"", to = "level=\"requireAdministrator\"";
    size_t at = text.find(from);
    Require(at != std::string::npos, "the stub's manifest names no asInvoker level to change");
    text.replace(at, from.size(), to);
    manifest->data.assign(text.begin(), text.end());
}

} // namespace

void CheckIconFile(const std::vector<uint8_t>& file)
{
    Require(file.size() >= ICON_DIR_SIZE && ReadLe16(&file[0]) == 0 && ReadLe16(&file[2]) == 1,
        "the icon is not an .ico file");
    uint16_t count = ReadLe16(&file[4]);
    Require(count > 0 && ICON_DIR_SIZE + ICON_FILE_ENTRY_SIZE * size_t(count) <= file.size(),
        "the icon file holds no images or is cut short");
    Require(count <= ICON_IMAGES_MAX, "the icon file holds more than " + std::to_string(ICON_IMAGES_MAX) + " images");
    std::vector<std::pair<uint64_t, uint64_t>> images; // where each starts and ends
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* entry = &file[ICON_DIR_SIZE + ICON_FILE_ENTRY_SIZE * i];
        uint32_t size = ReadLe32(entry + 8), offset = ReadLe32(entry + 12);
        Require(size > 0 && uint64_t(offset) + size <= file.size(), "an image of the icon file lies outside it");
        images.push_back({offset, uint64_t(offset) + size});
    }
    // Each image is copied: images sharing their bytes could ask for far more than the file.
    std::sort(images.begin(), images.end());
    for (size_t i = 1; i < images.size(); ++i)
        Require(images[i - 1].second <= images[i].first, "the images of the icon file overlap");
}

std::vector<Resource> ReadResources(const std::vector<uint8_t>& section, uint32_t sectionRva)
{
    TreeReader tree(section, sectionRva);
    std::vector<Resource> resources;
    tree.Entries(0, true, [&](uint16_t type, uint32_t names) {
        tree.Entries(names, true, [&](uint16_t id, uint32_t languages) {
            tree.Entries(languages, false,
                [&](uint16_t language, uint32_t data) { resources.push_back(tree.Data(type, id, language, data)); });
        });
    });
    return resources;
}

std::vector<uint8_t> WriteResources(const std::vector<Resource>& input, uint32_t sectionRva)
{
    std::vector<Resource> resources = input;
    std::sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        return std::tie(a.type, a.id, a.language) < std::tie(b.type, b.id, b.language);
    });
    // type -> id -> indices of its languages, in order
    std::map<uint16_t, std::map<uint16_t, std::vector<size_t>>> tree;
    for (size_t i = 0; i < resources.size(); ++i)
        tree[resources[i].type][resources[i].id].push_back(i);

    // Sizes first: the directories, then the data entries, then the data.
    size_t directories = DIRECTORY_SIZE + DIRECTORY_ENTRY_SIZE * tree.size();
    for (const auto& type : tree) {
        directories += DIRECTORY_SIZE + DIRECTORY_ENTRY_SIZE * type.second.size();
        for (const auto& id : type.second)
            directories += DIRECTORY_SIZE + DIRECTORY_ENTRY_SIZE * id.second.size();
    }
    size_t dataEntries = directories;
    size_t data = dataEntries + DATA_ENTRY_SIZE * resources.size();
    std::vector<uint8_t> out(data, 0);

    size_t nextDirectory = DIRECTORY_SIZE + DIRECTORY_ENTRY_SIZE * tree.size();
    PutDirectory(out, 0, (uint16_t)tree.size());
    int typeIndex = 0;
    for (const auto& type : tree) {
        size_t idDirectory = nextDirectory;
        nextDirectory += DIRECTORY_SIZE + DIRECTORY_ENTRY_SIZE * type.second.size();
        PutEntry(out, 0, typeIndex++, type.first, SUBDIRECTORY | (uint32_t)idDirectory);
        PutDirectory(out, idDirectory, (uint16_t)type.second.size());
        int idIndex = 0;
        for (const auto& id : type.second) {
            size_t languageDirectory = nextDirectory;
            nextDirectory += DIRECTORY_SIZE + DIRECTORY_ENTRY_SIZE * id.second.size();
            PutEntry(out, idDirectory, idIndex++, id.first, SUBDIRECTORY | (uint32_t)languageDirectory);
            PutDirectory(out, languageDirectory, (uint16_t)id.second.size());
            int languageIndex = 0;
            for (size_t index : id.second) {
                size_t entry = dataEntries + DATA_ENTRY_SIZE * index;
                PutEntry(out, languageDirectory, languageIndex++, resources[index].language, (uint32_t)entry);
            }
        }
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        out.resize(Align4(out.size()), 0);
        size_t entry = dataEntries + DATA_ENTRY_SIZE * i;
        WriteLe32(&out[entry], sectionRva + (uint32_t)out.size());
        WriteLe32(&out[entry + 4], (uint32_t)resources[i].data.size());
        WriteLe32(&out[entry + 8], resources[i].codePage);
        out.insert(out.end(), resources[i].data.begin(), resources[i].data.end());
    }
    return out;
}

const std::vector<std::string>& VersionKeys()
{
    static const std::vector<std::string> keys = {"ProductName", "ProductVersion", "FileVersion", "FileDescription",
        "CompanyName", "LegalCopyright", "LegalTrademarks", "Comments", "InternalName", "OriginalFilename"};
    return keys;
}

bool IsNumericVersion(const std::string& text)
{
    uint32_t high = 0, low = 0;
    return ParseVersion(text, high, low);
}

std::string VersionKey(const std::string& key)
{
    for (const std::string& known : VersionKeys())
        if (strcasecmp(known.c_str(), key.c_str()) == 0)
            return known;
    return "";
}

void EditResources(std::vector<Resource>& resources, const ResourceEdits& edits)
{
    if (!edits.icon.empty())
        ReplaceIcon(resources, edits.icon);
    if (!edits.versionFields.empty())
        EditVersion(resources, edits.versionFields);
    if (edits.requireAdmin)
        RequireAdministrator(resources);
}

std::vector<std::pair<std::string, std::string>> VersionStrings(const std::vector<Resource>& resources)
{
    std::vector<std::pair<std::string, std::string>> strings;
    const Resource* version = Find(resources, RT_VERSION_TYPE);
    if (!version)
        return strings;
    VersionBlock root = ReadBlock(version->data, 0, version->data.size());
    VersionBlock* table = Child(root, u"StringFileInfo");
    if (table && !table->children.empty())
        for (const VersionBlock& field : table->children.front().children)
            strings.push_back({Utf8(field.key), Utf8(TextOf(field.value))});
    return strings;
}

std::string ExecutionLevel(const std::vector<Resource>& resources)
{
    const Resource* manifest = Find(resources, RT_MANIFEST_TYPE);
    if (!manifest)
        return "";
    std::string text(manifest->data.begin(), manifest->data.end());
    size_t at = text.find("level=\"");
    if (at == std::string::npos)
        return "";
    at += 7;
    return text.substr(at, text.find('"', at) - at);
}

std::vector<std::string> IconSizes(const std::vector<Resource>& resources)
{
    std::vector<std::string> sizes;
    const Resource* group = Find(resources, RT_GROUP_ICON_TYPE);
    if (!group || group->data.size() < ICON_DIR_SIZE)
        return sizes;
    uint16_t count = ReadLe16(&group->data[4]);
    for (uint16_t i = 0; i < count && ICON_DIR_SIZE + ICON_GROUP_ENTRY_SIZE * (i + 1u) <= group->data.size(); ++i) {
        const uint8_t* entry = &group->data[ICON_DIR_SIZE + ICON_GROUP_ENTRY_SIZE * i];
        int width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
        sizes.push_back(
            std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(ReadLe16(entry + 6)) + "-bit");
    }
    return sizes;
}
