#include "tools/sfxmake/folder_archive.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/printable.h"
#include "base/sfx_format.h"
#include "base/utf8.h"
#include "codec/zipcrypto.h"
#include "tools/sfxmake/archive_limits.h"
#include "tools/sfxmake/byte_writer.h"
#include "tools/sfxmake/zip_archive.h"

namespace fs = std::filesystem;

namespace {

// Windows-1252 characters 0x80..0x9F as Unicode; 0 marks the five unused bytes.
const uint16_t kWindows1252High[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Characters a Windows file name cannot hold; the stub would refuse a colon anyway.
bool ForbiddenOnWindows(unsigned char c) { return c < 0x20 || std::strchr("\\:*?\"<>|", c) != nullptr; }

// A path as messages show it.
std::string Shown(const std::string& path) { return PrintableText(path, 200); }

void Walk(const fs::path& root, const fs::path& folder, std::vector<FolderItem>& items)
{
    std::vector<fs::directory_entry> children;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        children.push_back(e);
    std::sort(children.begin(), children.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    for (const fs::directory_entry& child : children) {
        FolderItem item;
        item.path = child.path().string();
        // Its own name, also for a link: fs::relative would follow it to its target's.
        std::string relative = child.path().lexically_relative(root).generic_string();
        fs::file_status status = fs::symlink_status(child.path());
        if (fs::is_symlink(status)) {
            // A link is taken only when it names a file inside the folder; it is stored
            // under its own name with the contents of that file.
            std::error_code error;
            fs::path target = fs::canonical(child.path(), error);
            std::string inside = fs::canonical(root).string() + "/";
            if (error || target.string().rfind(inside, 0) != 0 || !fs::is_regular_file(target))
                throw BuildError(Shown(item.path) + ": a symbolic link that does not name a file inside the folder");
            status = fs::status(target);
            item.source = target.string();
        }
        struct stat info;
        if (stat(item.path.c_str(), &info) != 0)
            throw BuildError(Shown(item.path) + ": cannot read: " + std::strerror(errno));
        item.mtime = info.st_mtime;
        item.mtimeNanoseconds = info.st_mtim.tv_nsec;
        item.device = info.st_dev;
        item.inode = info.st_ino;
        if (item.source.empty())
            item.source = item.path;
        item.folder = fs::is_directory(status);
        if (!item.folder && !fs::is_regular_file(status))
            throw BuildError(Shown(item.path) + ": not a file or a folder");
        item.size = item.folder ? 0 : (uint64_t)info.st_size;
        item.utf8Name = relative + (item.folder ? "/" : "");
        std::string problem = NameProblem(item.utf8Name);
        if (problem.empty())
            problem = EntryNameProblem(item.utf8Name);
        if (!problem.empty())
            throw BuildError(Shown(item.path) + ": cannot go into a self-extractor: " + problem);
        items.push_back(item);
        if (item.folder)
            Walk(root, child.path(), items);
    }
}

std::vector<uint8_t> ReadFile(const FolderItem& item)
{
    if (item.size > SFX_ENTRY_SIZE_MAX)
        throw BuildError(Shown(item.path) + ": larger than 4 GiB, which a self-extractor cannot hold");
    int fd = OpenAsScanned(item);
    std::vector<uint8_t> bytes(item.size);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            int error = n < 0 ? errno : 0;
            close(fd);
            throw BuildError(Shown(item.path) + ": cannot read: " + (error ? std::strerror(error) : "cut short"));
        }
        done += n > 0 ? (size_t)n : 0;
    }
    try {
        CheckStillAsScanned(fd, item); // nothing changed while it was read
    } catch (const BuildError&) {
        close(fd);
        throw;
    }
    close(fd);
    return bytes;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    if (!compressor)
        throw BuildError("cannot set up compression level " + std::to_string(level));
    std::vector<uint8_t> packed(data.size());
    size_t size = data.empty()
        ? 0
        : libdeflate_deflate_compress(compressor, data.data(), data.size(), packed.data(), packed.size());
    libdeflate_free_compressor(compressor);
    packed.resize(size); // 0: no smaller than the data, so it is stored
    return packed;
}

uint32_t Crc(const std::vector<uint8_t>& bytes) { return CrcUpdate(0, bytes.data(), (unsigned)bytes.size()); }

void SecureRandom(uint8_t* bytes, size_t count)
{
    while (count) {
        ssize_t n = getrandom(bytes, count, 0);
        if (n < 0 && errno != EINTR)
            throw BuildError(std::string("no secure random numbers: ") + std::strerror(errno));
        if (n > 0) {
            bytes += n;
            count -= (size_t)n;
        }
    }
}

} // namespace

std::string NameProblem(const std::string& utf8)
{
    int units = Utf8WideLength(utf8.c_str());
    if (units < 0 || utf8.find('\0') != std::string::npos)
        return "its name is not valid UTF-8";
    for (unsigned char c : utf8)
        if (ForbiddenOnWindows(c))
            return "it has characters that Windows does not allow in file names";
    if (units > ZIP_NAME_MAX)
        return "its path in the archive is longer than " + std::to_string(ZIP_NAME_MAX) + " characters";
    return "";
}

uint16_t NameFlags(const std::string& utf8)
{
    for (unsigned char c : utf8)
        if (c >= 0x80)
            return ZIP_FLAG_UTF8;
    return 0;
}

bool Utf8ToWindows1252(const std::string& utf8, std::string& ansi)
{
    ansi.clear();
    if (utf8.find('\0') != std::string::npos)
        return false;
    for (const char* at = utf8.c_str(); *at;) {
        int32_t code = Utf8Next(&at);
        if (code < 0)
            return false;
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            ansi.push_back((char)code);
            continue;
        }
        const uint16_t* found = std::find(kWindows1252High, kWindows1252High + 32, code);
        if (found == kWindows1252High + 32)
            return false;
        ansi.push_back((char)(0x80 + (found - kWindows1252High)));
    }
    return true;
}

uint32_t DosDateTime(time_t when)
{
    struct tm t;
    localtime_r(&when, &t);
    if (t.tm_year < 80)
        return (1u << 21) | (1u << 16); // 1980-01-01 00:00:00
    if (t.tm_year > 207)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    return ((uint32_t)(t.tm_year - 80) << 25) | ((uint32_t)(t.tm_mon + 1) << 21) | ((uint32_t)t.tm_mday << 16)
        | ((uint32_t)t.tm_hour << 11) | ((uint32_t)t.tm_min << 5) | ((uint32_t)t.tm_sec / 2);
}

std::vector<uint8_t> EncryptEntry(
    const std::vector<uint8_t>& data, const std::string& password, uint8_t checkByte, const uint8_t* randomHeader)
{
    std::vector<uint8_t> out(CRYPT_HEADER_SIZE + data.size());
    std::memcpy(out.data(), randomHeader, CRYPT_HEADER_SIZE - 1);
    out[CRYPT_HEADER_SIZE - 1] = checkByte;
    if (!data.empty())
        std::memcpy(out.data() + CRYPT_HEADER_SIZE, data.data(), data.size());
    InitKeys(password.c_str());
    for (uint8_t& byte : out) {
        uint8_t plain = byte;
        byte ^= DecryptByte();
        UpdateKeys(plain);
    }
    return out;
}

void CheckStillAsScanned(int fd, const FolderItem& item)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        throw BuildError(Shown(item.path) + ": cannot read: " + std::strerror(errno));
    if (!S_ISREG(info.st_mode) || info.st_dev != item.device || info.st_ino != item.inode
        || (uint64_t)info.st_size != item.size || info.st_mtime != item.mtime
        || info.st_mtim.tv_nsec != item.mtimeNanoseconds)
        throw BuildError(Shown(item.path) + ": changed or replaced since the folder was read; not packed");
}

int OpenAsScanned(const FolderItem& item)
{
    // Non-blocking: a pipe put in its place must not hold the build up.
    int fd = open(item.source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP)
        throw BuildError(Shown(item.path) + ": changed or replaced since the folder was read; not packed");
    if (fd < 0)
        throw BuildError(Shown(item.path) + ": cannot open: " + std::strerror(errno));
    try {
        CheckStillAsScanned(fd, item);
    } catch (const BuildError&) {
        close(fd);
        throw;
    }
    return fd;
}

time_t StoredTime(const FolderItem& item, const FolderOptions& options)
{
    if (options.reproducible && options.clampTime >= 0 && item.mtime > options.clampTime)
        return (time_t)options.clampTime;
    return item.mtime;
}

std::vector<FolderItem> ScanFolder(const std::string& root)
{
    if (!fs::is_directory(root))
        throw BuildError(root + ": not a folder");
    std::vector<FolderItem> items;
    Walk(fs::path(root), fs::path(root), items);
    return items;
}

bool NeedsRecord(const std::vector<FolderItem>& items, size_t i)
{
    const FolderItem& item = items[i];
    return !item.folder || i + 1 == items.size() || items[i + 1].utf8Name.rfind(item.utf8Name, 0) != 0;
}

std::vector<uint8_t> ArchiveFolder(const std::vector<FolderItem>& items, const FolderOptions& options)
{
    FillCrcTable();
    std::vector<uint8_t> zip, central;
    uint16_t entries = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const FolderItem& item = items[i];
        if (options.progress)
            options.progress(i, items.size());
        if (!NeedsRecord(items, i))
            continue;
        uint32_t dos = DosDateTime(StoredTime(item, options));
        std::vector<uint8_t> data = item.folder ? std::vector<uint8_t>() : ReadFile(item);
        uint32_t crc = Crc(data);
        uint32_t size = (uint32_t)data.size();
        std::vector<uint8_t> packed = Deflate(data, options.level);
        uint16_t method = packed.empty() ? ZIP_STORED : ZIP_DEFLATED;
        if (packed.empty())
            packed.swap(data);
        uint16_t flags = NameFlags(item.utf8Name);
        if (!options.password.empty() && !item.folder) {
            uint8_t header[CRYPT_HEADER_SIZE];
            SecureRandom(header, sizeof header);
            packed = EncryptEntry(packed, options.password, (uint8_t)(crc >> 24), header);
            flags |= ZIP_FLAG_ENCRYPTED;
        }
        if (zip.size() + packed.size() > SFX_FILE_SIZE_MAX)
            throw BuildError(Shown(item.path) + ": with it the archive would pass the 2 GiB a self-extractor holds");

        ZipEntryFields fields;
        fields.flags = flags;
        fields.method = method;
        fields.modTime = (uint16_t)dos;
        fields.modDate = (uint16_t)(dos >> 16);
        fields.crc = crc;
        fields.compressedSize = (uint32_t)packed.size();
        fields.uncompressedSize = size;
        fields.nameLength = (uint16_t)item.utf8Name.size();

        uint32_t offset = (uint32_t)zip.size();
        PutLocalHeader(zip, fields);
        zip.insert(zip.end(), item.utf8Name.begin(), item.utf8Name.end());
        zip.insert(zip.end(), packed.begin(), packed.end());

        // Made by: Windows NTFS, 2.0. unzip reads the names of entries made on MS-DOS
        // through the OEM code page, even those flagged UTF-8.
        PutCentralRecord(
            central, fields, ZIP_MADE_BY_NTFS, item.folder ? ZIP_ATTRIBUTE_FOLDER : ZIP_ATTRIBUTE_ARCHIVE, offset);
        central.insert(central.end(), item.utf8Name.begin(), item.utf8Name.end());
        if (++entries == 0xFFFF)
            throw BuildError("more than 65534 entries, which needs ZIP64");
    }
    uint32_t centralOffset = (uint32_t)zip.size();
    zip.insert(zip.end(), central.begin(), central.end());
    PutEndRecord(zip, entries, (uint32_t)central.size(), centralOffset, 0);
    return zip;
}
