#include "tools/sfxmake/folder_archive.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/printable.h"
#include "base/sfx_format.h"
#include "base/utf8.h"
#include "codec/zipcrypto.h"
#include "tools/common/host_os.h"
#include "tools/sfxmake/archive_limits.h"
#include "tools/sfxmake/builder.h"
#include "tools/sfxmake/byte_writer.h"
#include "tools/sfxmake/piece_compressor.h"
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
        return a.path().filename().u8string() < b.path().filename().u8string();
    });
    for (const fs::directory_entry& child : children) {
        FolderItem item;
        item.path = child.path().u8string();
        // Its own name, also for a link: fs::relative would follow it to its target's.
        std::string relative = child.path().lexically_relative(root).generic_u8string();
        FileFacts facts;
        if (!PathFacts(item.path, false, facts))
            throw BuildError(Shown(item.path) + ": cannot read: " + std::strerror(errno));
        if (facts.link) {
            // A link is taken only when it names a file inside the folder; it is stored
            // under its own name with the contents of that file.
            item.source = LinkTargetBelow(item.path, root.u8string());
            if (item.source.empty())
                throw BuildError(Shown(item.path) + ": a symbolic link that does not name a file inside the folder");
        }
        if (!PathFacts(item.path, true, facts))
            throw BuildError(Shown(item.path) + ": cannot read: " + std::strerror(errno));
        item.mtime = (time_t)facts.mtime;
        item.mtimeNanoseconds = facts.mtimeNanoseconds;
        item.device = facts.device;
        item.inode = facts.inode;
        if (item.source.empty())
            item.source = item.path;
        item.folder = facts.folder;
        if (!item.folder && !facts.regular)
            throw BuildError(Shown(item.path) + ": not a file or a folder");
        item.size = item.folder ? 0 : facts.size;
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

// The local records as they are written, with the means to go back and fill in what
// only the end of an entry tells (its CRC, sizes and method) or to encrypt it.
class BodyFile {
public:
    explicit BodyFile(int file)
        : file_(file)
    {
    }
    uint64_t Position() const { return position_ + buffer_.size(); }

    void Write(const uint8_t* bytes, size_t count)
    {
        buffer_.insert(buffer_.end(), bytes, bytes + count);
        if (buffer_.size() >= (1u << 20))
            Flush();
    }
    void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }

    void Flush()
    {
        WriteAt(position_, buffer_.data(), buffer_.size(), false);
        position_ += buffer_.size();
        buffer_.clear();
    }

    void WriteAt(uint64_t at, const uint8_t* bytes, size_t count, bool flushFirst = true)
    {
        if (flushFirst)
            Flush();
        Transfer(count, "cannot write the archive: ", [&](size_t done) {
            return ::WriteAt(file_, bytes + done, count - done, at + done);
        });
    }

    void ReadAt(uint64_t at, uint8_t* into, size_t count)
    {
        Flush();
        Transfer(count, "cannot read the archive back: ", [&](size_t done) {
            return ::ReadAt(file_, into + done, count - done, at + done);
        });
    }

    void TruncateTo(uint64_t at)
    {
        Flush();
        if (!TruncateFile(file_, at))
            throw BuildError(std::string("cannot write the archive: ") + std::strerror(errno));
        position_ = at;
    }

private:
    // Calls step (given the count done so far; it returns the count it moved, or -1)
    // until count bytes are moved.
    template <typename Step> static void Transfer(size_t count, const char* failure, Step step)
    {
        for (size_t done = 0; done < count;) {
            long long n = step(done);
            if (n <= 0)
                throw BuildError(failure + std::string(std::strerror(errno)));
            done += (size_t)n;
        }
    }

    int file_;
    uint64_t position_ = 0;
    std::vector<uint8_t> buffer_;
};

void SecureRandom(uint8_t* bytes, size_t count)
{
    std::string problem = RandomBytes(bytes, count);
    if (!problem.empty())
        throw BuildError("no secure random numbers: " + problem);
}

} // namespace

bool NeedsRecord(const std::vector<FolderItem>& items, size_t i)
{
    const FolderItem& item = items[i];
    return !item.folder || i + 1 == items.size() || items[i + 1].utf8Name.rfind(item.utf8Name, 0) != 0;
}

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

void CheckStillAsScanned(int fd, const FolderItem& item)
{
    FileFacts facts;
    if (!OpenFileFacts(fd, facts))
        throw BuildError(Shown(item.path) + ": cannot read: " + std::strerror(errno));
    if (!facts.regular || facts.device != item.device || facts.inode != item.inode || facts.size != item.size
        || facts.mtime != item.mtime || facts.mtimeNanoseconds != item.mtimeNanoseconds)
        throw BuildError(Shown(item.path) + ": changed or replaced since the folder was read; not packed");
}

int OpenAsScanned(const FolderItem& item)
{
    // Non-blocking: a pipe put in its place must not hold the build up.
    int fd = OpenNoFollow(item.source);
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
    if (!fs::is_directory(fs::u8path(root)))
        throw BuildError(root + ": not a folder");
    std::vector<FolderItem> items;
    Walk(fs::u8path(root), fs::u8path(root), items);
    return items;
}

uint64_t StreamedArchive::ArchiveSize() const { return bodySize + central.size() + ZIP_END_SIZE; }

std::vector<uint8_t> StreamedArchive::Tail(uint32_t base) const
{
    std::vector<uint8_t> tail = central;
    for (size_t at : offsetFields)
        WriteLe32(tail.data() + at, ReadLe32(tail.data() + at) + base);
    PutEndRecord(tail, entries, (uint32_t)central.size(), base + (uint32_t)bodySize, 0);
    return tail;
}

namespace {

// Writes one folder's entries as their pieces come in.
class EntryWriter {
public:
    EntryWriter(const std::vector<FolderItem>& items, const FolderOptions& options, int body)
        : items_(items)
        , options_(options)
        , out_(body)
    {
        for (const FolderItem& item : items) {
            progress_.files += item.folder ? 0 : 1;
            progress_.bytes += item.size;
        }
    }

    void Take(const PieceTask& task, PackedPiece& piece)
    {
        const FolderItem& item = items_[task.item];
        if (!NeedsRecord(items_, task.item)) {
            Advance(task);
            return;
        }
        if (task.offset == 0)
            Begin(item);
        out_.Write(piece.bytes);
        crc_ = task.offset == 0 ? piece.crc : JoinCrc(crc_, piece.crc, task.length);
        stored_ = piece.stored;
        if (out_.Position() > SFX_FILE_SIZE_MAX)
            throw BuildError(Shown(item.path) + ": with it the archive would pass the 2 GiB a self-extractor holds");
        if (task.last)
            Finish(item, task);
        Advance(task);
    }

    StreamedArchive Done()
    {
        out_.Flush();
        archive_.bodySize = out_.Position();
        return std::move(archive_);
    }

private:
    bool Encrypted(const FolderItem& item) const { return !options_.password.empty() && !item.folder; }

    void Begin(const FolderItem& item)
    {
        localOffset_ = out_.Position();
        fields_ = ZipEntryFields();
        fields_.flags = NameFlags(item.utf8Name) | (Encrypted(item) ? ZIP_FLAG_ENCRYPTED : 0);
        uint32_t dos = DosDateTime(StoredTime(item, options_));
        fields_.modTime = (uint16_t)dos;
        fields_.modDate = (uint16_t)(dos >> 16);
        fields_.nameLength = (uint16_t)item.utf8Name.size();
        std::vector<uint8_t> header;
        PutLocalHeader(header, fields_); // filled in by Finish
        header.insert(header.end(), item.utf8Name.begin(), item.utf8Name.end());
        if (Encrypted(item))
            header.resize(header.size() + CRYPT_HEADER_SIZE); // filled in by Encrypt
        out_.Write(header);
        dataStart_ = out_.Position();
    }

    // A large file that DEFLATE did not make smaller is stored instead.
    void StoreInstead(const FolderItem& item)
    {
        out_.TruncateTo(dataStart_);
        std::vector<uint8_t> piece;
        for (uint64_t offset = 0; offset < item.size; offset += kPieceSize) {
            piece.resize((size_t)std::min<uint64_t>(kPieceSize, item.size - offset));
            ReadFilePiece(item, offset, piece.data(), piece.size());
            out_.Write(piece);
        }
    }

    // The traditional encryption over the entry's data in place, its header first.
    void Encrypt()
    {
        uint64_t headerAt = dataStart_ - CRYPT_HEADER_SIZE, end = out_.Position();
        uint8_t header[CRYPT_HEADER_SIZE];
        SecureRandom(header, sizeof header - 1);
        header[CRYPT_HEADER_SIZE - 1] = (uint8_t)(crc_ >> 24);
        InitKeys(options_.password.c_str());
        EncryptBytes(header, sizeof header);
        out_.WriteAt(headerAt, header, sizeof header);
        std::vector<uint8_t> block;
        for (uint64_t at = dataStart_; at < end; at += block.size()) {
            block.resize((size_t)std::min<uint64_t>(1u << 20, end - at));
            out_.ReadAt(at, block.data(), block.size());
            EncryptBytes(block.data(), block.size());
            out_.WriteAt(at, block.data(), block.size());
        }
    }

    static void EncryptBytes(uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            uint8_t plain = bytes[i];
            bytes[i] ^= DecryptByte();
            UpdateKeys(plain);
        }
    }

    void Finish(const FolderItem& item, const PieceTask& task)
    {
        uint64_t packed = out_.Position() - dataStart_;
        bool deflated = !stored_ && !item.folder && item.size > 0;
        if (deflated && !task.whole && packed >= item.size) {
            StoreInstead(item);
            deflated = false;
        }
        if (Encrypted(item))
            Encrypt();
        fields_.method = deflated ? ZIP_DEFLATED : ZIP_STORED;
        fields_.crc = crc_;
        fields_.uncompressedSize = (uint32_t)item.size;
        fields_.compressedSize = (uint32_t)(out_.Position() - dataStart_ + (Encrypted(item) ? CRYPT_HEADER_SIZE : 0));
        std::vector<uint8_t> header;
        PutLocalHeader(header, fields_);
        out_.WriteAt(localOffset_, header.data(), header.size());

        // Made by: Windows NTFS, 2.0. unzip reads the names of entries made on MS-DOS
        // through the OEM code page, even those flagged UTF-8.
        PutCentralRecord(archive_.central, fields_, ZIP_MADE_BY_NTFS,
            item.folder ? ZIP_ATTRIBUTE_FOLDER : ZIP_ATTRIBUTE_ARCHIVE, (uint32_t)localOffset_);
        archive_.offsetFields.push_back(archive_.central.size() - 4);
        archive_.central.insert(archive_.central.end(), item.utf8Name.begin(), item.utf8Name.end());
        ++archive_.entries;
        archive_.totalSize += item.size;
        archive_.encrypted = archive_.encrypted || Encrypted(item);
        if (options_.entryDone)
            options_.entryDone(item.utf8Name, item.size, fields_.compressedSize, deflated);
    }

    void Advance(const PieceTask& task)
    {
        progress_.bytesDone += task.length;
        progress_.filesDone += task.last && !items_[task.item].folder ? 1 : 0;
        if (options_.progress)
            options_.progress(progress_);
    }

    const std::vector<FolderItem>& items_;
    const FolderOptions& options_;
    BodyFile out_;
    StreamedArchive archive_;
    FolderProgress progress_;
    ZipEntryFields fields_;
    uint64_t localOffset_ = 0, dataStart_ = 0;
    uint32_t crc_ = 0;
    bool stored_ = false;
};

} // namespace

StreamedArchive StreamFolder(const std::vector<FolderItem>& items, const FolderOptions& options, int body)
{
    CheckFolderLimits(items);
    FillCrcTable(); // the cipher's keys are kept with the CRC-32 table
    std::vector<PieceTask> tasks = PlanPieces(items);
    EntryWriter writer(items, options, body);
    CompressPieces(items, tasks, options.level, options.jobs,
        [&](const PieceTask& task, PackedPiece& piece) { writer.Take(task, piece); });
    return writer.Done();
}

std::vector<uint8_t> ArchiveFolder(const std::vector<FolderItem>& items, const FolderOptions& options)
{
    ScratchFile scratch(TemporaryRoot());
    StreamedArchive archive = StreamFolder(items, options, scratch.Descriptor());
    std::vector<uint8_t> zip((size_t)archive.bodySize);
    BodyFile(scratch.Descriptor()).ReadAt(0, zip.data(), zip.size());
    std::vector<uint8_t> tail = archive.Tail(0);
    zip.insert(zip.end(), tail.begin(), tail.end());
    return zip;
}
