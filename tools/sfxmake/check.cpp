#include "tools/sfxmake/check.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/bytes.h"
#include "base/printable.h"
#include "base/sfx_format.h"
#include "entry/host_runner.h"
#include "platform/host/host_seam.h"
#include "platform/platform.h"
#include "tools/common/host_os.h"
#include "tools/sfxmake/builder.h"
#include "tools/sfxmake/pe_image.h"
#include "tools/sfxmake/stub_resources.h"
#include "tools/sfxmake/temporaries.h"
#include "tools/sfxmake/zip_archive.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// As the seam stamps on Windows, the way the stub does: the DOS time in the zone's
// present offset from UTC.
bool StampedAt(const fs::path& file, uint32_t dos)
{
    FILETIME local, expected;
    WIN32_FILE_ATTRIBUTE_DATA facts;
    return DosDateTimeToFileTime((WORD)(dos >> 16), (WORD)dos, &local) && LocalFileTimeToFileTime(&local, &expected)
        && GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &facts)
        && CompareFileTime(&facts.ftLastWriteTime, &expected) == 0;
}
#else
time_t DosToUnix(uint32_t dos)
{
    struct tm t = {};
    t.tm_year = 80 + (int)(dos >> 25);
    t.tm_mon = (int)((dos >> 21) & 0xF) - 1;
    t.tm_mday = (int)((dos >> 16) & 0x1F);
    t.tm_hour = (int)((dos >> 11) & 0x1F);
    t.tm_min = (int)((dos >> 5) & 0x3F);
    t.tm_sec = (int)(dos & 0x1F) * 2;
    t.tm_isdst = -1;
    return mktime(&t);
}

bool StampedAt(const fs::path& file, uint32_t dos)
{
    struct stat info;
    return stat(file.c_str(), &info) == 0 && info.st_mtime == DosToUnix(dos);
}
#endif

// Whether the item's file, read as the scan found it, holds what was extracted.
bool SameContents(const FolderItem& item, const fs::path& extracted)
{
    std::ifstream second(extracted, std::ios::binary);
    int first = OpenAsScanned(item);
    char x[65536], y[65536];
    bool same = true;
    for (ssize_t n; same && (n = read(first, x, sizeof x)) != 0;) {
        second.read(y, n > 0 ? n : 0);
        same = n > 0 && second.gcount() == n && std::memcmp(x, y, (size_t)n) == 0;
    }
    close(first);
    return same && second.peek() == std::char_traits<char>::eof();
}

// printf to a stream, through WriteText so that a Windows console shows every script.
__attribute__((format(gnu_printf, 2, 3))) void Print(FILE* out, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteText(out, FormatText(format, arguments));
    va_end(arguments);
}

std::string FlagNames(uint32_t flags)
{
    static const struct {
        uint32_t bit;
        const char* name;
    } names[] = {{SFX_OVERWRITE, "overwrite"}, {SFX_CAPTION, "caption"}, {SFX_ENCRYPTED, "encrypted"},
        {SFX_AUTO, "auto"}, {SFX_CRC_AFTER_HEADERS, "crc-after-headers"}, {SFX_SPANNED, "spanned"},
        {SFX_SPAN_EXE, "exe-volumes"}, {SFX_TITLE, "title"}, {SFX_MSG_QUERY, "ask"}, {SFX_MSG_OKCANCEL, "ok-cancel"},
        {SFX_AUTO_OVERWRITE_YES, "auto-overwrite-yes"}, {SFX_AUTO_OVERWRITE_NO, "auto-overwrite-no"},
        {SFX_TEXTS_UTF8, "utf8-texts"}, {SFX_RUN_PROGRAM, "run"}, {SFX_RUN_TEMP, "temp"}, {SFX_RUN_NO_WAIT, "no-wait"}};
    std::string text;
    for (auto n : names) {
        if (flags & n.bit)
            text += (text.empty() ? "" : " ") + std::string(n.name);
        flags &= ~n.bit;
    }
    if (flags) { // bits this version does not know, as they are
        char unknown[32];
        std::snprintf(unknown, sizeof unknown, "0x%x", flags);
        text += (text.empty() ? "" : " ") + std::string(unknown);
    }
    return text.empty() ? "none" : text;
}

void ListResources(const std::vector<uint8_t>& file, FILE* out)
{
    uint32_t rva = 0;
    std::vector<uint8_t> section = ResourceSectionOf(file, rva);
    if (section.empty())
        return;
    std::vector<Resource> resources = ReadResources(section, rva);
    std::string icons;
    for (const std::string& size : IconSizes(resources))
        icons += (icons.empty() ? "" : ", ") + size;
    Print(out, "  icon:           %s\n", icons.empty() ? "none" : icons.c_str());
    const char* label = "version:";
    for (const auto& field : VersionStrings(resources)) {
        Print(out, "  %-15s %s \"%s\"\n", label, PrintableText(field.first).c_str(),
            PrintableText(field.second, 400).c_str());
        label = "";
    }
    std::string level = ExecutionLevel(resources);
    Print(out, "  runs as:        %s\n", level.empty() ? "(no manifest)" : PrintableText(level).c_str());
}

} // namespace

CheckResult ExtractForCheck(const std::string& path, const std::string& password, const std::string& disksFolder,
    const std::function<void(unsigned percent)>& progress)
{
    CheckResult result;
    result.folder = MakeTemporaryFolder((fs::u8path(TemporaryRoot()) / "sfxmake-check-").u8string());
    if (result.folder.empty())
        throw BuildError(TemporaryRoot() + ": cannot make a temporary folder: " + std::strerror(errno));
    AddTemporary(result.folder);
    HostResetBoxes();
    HostRunOptions options;
    options.folder = result.folder;
    options.password = password.empty() ? nullptr : password.c_str();
    options.unattended = true;
    options.disksFolder = disksFolder;
    HostRunFeedback().onMeter = progress;
    HostRunResult run = HostRunSelfExtractor(path, options);
    HostRunFeedback().onMeter = nullptr;
    result.ok = run.started && run.code == 0;
    result.files = run.fileCount;
    for (const std::string& message : HostRunMessages(run))
        result.problem += (result.problem.empty() ? "" : "; ") + message;
    if (!run.started && result.problem.empty())
        result.problem = "not a self-extractor";
    HostResetProcess();
    HostResetBoxes();
    return result;
}

void RemoveCheckFolder(const std::string& folder)
{
    std::error_code ignored;
    fs::remove_all(fs::u8path(folder), ignored);
    ForgetTemporary(folder);
}

std::string CompareWithFolder(
    const std::string& extracted, const std::vector<FolderItem>& items, const FolderOptions& options)
{
    std::set<std::string> expected;
    for (const FolderItem& item : items) {
        std::string name = item.utf8Name;
        if (item.folder)
            name.pop_back();
        expected.insert(name);
        fs::path out = fs::u8path(extracted) / fs::u8path(name);
        if (item.folder) {
            if (!fs::is_directory(out))
                return name + ": folder missing";
            continue;
        }
        std::error_code error;
        if (!fs::is_regular_file(out, error) || fs::file_size(out, error) != item.size)
            return name + ": missing or of another size";
        if (!SameContents(item, out))
            return name + ": contents differ";
        if (!StampedAt(out, DosDateTime(StoredTime(item, options))))
            return name + ": time differs";
    }
    fs::path root = fs::u8path(extracted);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (!expected.count(fs::relative(e.path(), root).generic_u8string()))
            return fs::relative(e.path(), root).generic_u8string() + ": not in the folder";
    return "";
}

void ListSelfExtractor(const std::string& path, FILE* out)
{
    std::vector<uint8_t> file = ReadWholeFile(path);
    const uint8_t marker[SFX_MARKER_SIZE] = {SFX_MARKER_BYTES};
    uint32_t length = file.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)file.size();
    uint32_t at = FindSfxConfig(file.data(), length, marker);
    if (at == SFX_BLOCK_TWICE)
        throw BuildError(path + ": " + kSecondConfigBlock);
    if (at == SFX_BLOCK_NONE)
        throw BuildError(path + ": not a self-extractor (no configuration block)");
    const uint8_t* config = file.data() + at;
    uint32_t flags = ReadLe32(config + CFG_FLAGS);
    uint32_t headerOffset = ReadLe32(config + CFG_HEADER_OFFSET), archiveOffset = ReadLe32(config + CFG_ARCHIVE_OFFSET);
    Print(out, "%s\n", PrintableText(path, 400).c_str());
    Print(out, "  flags:          %s\n", FlagNames(flags).c_str());
    uint32_t answer = flags & (SFX_AUTO_OVERWRITE_YES | SFX_AUTO_OVERWRITE_NO);
    Print(out, "  auto-overwrite: %s\n",
        answer == SFX_AUTO_OVERWRITE_YES      ? "yes"
            : answer == SFX_AUTO_OVERWRITE_NO ? "no"
                                              : "ask");
    Print(out, "  stub CRC:       %08x%s\n", ReadLe32(config + CFG_STUB_CRC),
        ReadLe32(config + CFG_STUB_CRC) ? "" : " (no self-check)");
    Print(out, "  header texts:   %u\n  archive:        %u\n  end record:     %u\n", headerOffset, archiveOffset,
        ReadLe32(config + CFG_END_RECORD_OFFSET));
    Print(out, "  uncompressed total: %u bytes\n  complete:       %s\n", ReadLe32(config + CFG_TOTAL_SIZE),
        ReadLe16(config + CFG_COMPLETE_MARK) ? "yes" : "no");
    ListResources(file, out);
    size_t unsignedLength = UnsignedLength(file);
    if (unsignedLength < file.size())
        Print(out, "  signature:      %zu bytes at %zu (outside the self-check)\n", file.size() - unsignedLength,
            unsignedLength);
    if (headerOffset && headerOffset < archiveOffset && archiveOffset <= file.size()) {
        static const char* const names[] = {"folder", "(reserved)", "message", "caption", "info", "run"};
        const char* text = (const char*)file.data() + headerOffset;
        const char* end = (const char*)file.data() + archiveOffset;
        for (const char* name : names) {
            if (name == names[5] && !(flags & SFX_RUN_PROGRAM))
                break;
            std::string value(text, strnlen(text, (size_t)(end - text)));
            if (!value.empty())
                Print(out, "  %-15s \"%s\"\n", (std::string(name) + ":").c_str(), PrintableText(value, 4096).c_str());
            text += value.size() + 1;
            if (text >= end)
                break;
        }
    }
    if (flags & SFX_SPANNED) {
        Print(out, "  (a spanned set: the entries are on its disks)\n");
        return;
    }
    file.resize(unsignedLength); // the archive ends where the certificate table starts
    ZipArchive archive = ParseZip(file);
    Print(out, "\n  %10s %10s  %-8s %s\n", "size", "packed", "method", "name");
    for (const ZipEntry& e : archive.entries)
        Print(out, "  %10u %10u  %-8s %s%s\n", e.uncompressedSize, e.compressedSize,
            e.method == 8 ? "deflated" : "stored", PrintableText(e.name, 200).c_str(),
            (e.flags & 1) ? "  (encrypted)" : "");
    Print(out, "  %zu entries\n", archive.entries.size());
}
