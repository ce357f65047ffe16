#include "tools/sfxmake/archive_limits.h"

#include "base/printable.h"
#include "tools/sfxmake/folder_archive.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

std::string Bytes(uint64_t count) { return std::to_string(count) + " bytes"; }

} // namespace

void CheckFolderLimits(const std::vector<FolderItem>& items)
{
    uint64_t entries = 0, files = 0, total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const FolderItem& item = items[i];
        entries += NeedsRecord(items, i);
        if (item.folder)
            continue;
        if (item.size > SFX_ENTRY_SIZE_MAX)
            throw BuildError(PrintableText(item.path, 200) + ": " + Bytes(item.size) + ", more than the "
                + Bytes(SFX_ENTRY_SIZE_MAX) + " (4 GiB) a file in a self-extractor can have");
        ++files;
        total += item.size;
    }
    if (entries > SFX_ENTRIES_MAX)
        throw BuildError("the folder makes " + std::to_string(entries)
            + " entries (files and empty folders), more than " + std::to_string(SFX_ENTRIES_MAX)
            + ": more needs ZIP64, which the self-extractor cannot read");
    if (total > SFX_TOTAL_SIZE_MAX)
        throw BuildError("the folder's " + std::to_string(files) + " files add up to " + Bytes(total)
            + ", more than the " + Bytes(SFX_TOTAL_SIZE_MAX) + " (4 GiB) a self-extractor can count");
}

void CheckZipInputSize(const std::string& path, uint64_t size)
{
    if (size > SFX_FILE_SIZE_MAX)
        throw BuildError(PrintableText(path, 200) + ": " + Bytes(size) + ", more than the " + Bytes(SFX_FILE_SIZE_MAX)
            + " (2 GiB) a self-extractor can hold");
}
