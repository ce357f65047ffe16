// Turning a folder into the ZIP archive a self-extractor carries: a stable walk,
// names the stub can create, DOS times, DEFLATE through libdeflate, and optionally
// the traditional encryption.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// The level a build uses unless told otherwise (see README: chosen from measurements).
constexpr int kDefaultLevel = 9;

// How far a folder's archiving has come: after each file or piece of one.
struct FolderProgress {
    size_t files = 0, filesDone = 0;
    uint64_t bytes = 0, bytesDone = 0;
};

struct FolderOptions {
    int level = kDefaultLevel; // libdeflate's 1 (fast) to 12 (smallest)
    int jobs = 1; // threads compressing; the output is the same for any number
    std::string password; // empty: no encryption
    bool reproducible = false; // times clamped to clampTime, nothing random
    int64_t clampTime = -1; // SOURCE_DATE_EPOCH; -1: not set
    std::function<void(const FolderProgress&)> progress; // may be empty
    // Called as each entry is written: its name, size, stored size and method.
    std::function<void(const std::string& name, uint64_t size, uint64_t packed, bool deflated)> entryDone;
};

// One item of the folder, in archive order (sorted by name, folders before their
// contents).
struct FolderItem {
    std::string path; // the file on this machine
    std::string utf8Name; // relative, '/'-separated, a folder's with a final '/'; stored so,
                          // with flag bit 11 unless it is plain ASCII
    bool folder = false;
    time_t mtime = 0;
    uint64_t size = 0;
    // The file read for it (a link's target inside the folder) as the scan found it:
    // read only while it is still that file.
    std::string source;
    uint64_t device = 0, inode = 0;
    long mtimeNanoseconds = 0;
};

// Throws BuildError naming the first item the stub could not extract, or a link
// that leads out of the folder.
std::vector<FolderItem> ScanFolder(const std::string& root);

// An open descriptor of the item's file, opened without following a link; throws
// BuildError naming it when it is no longer the file the scan found (device, inode,
// size or time changed) or cannot be opened.
int OpenAsScanned(const FolderItem& item);
// Throws BuildError naming the item when the open file has changed since the scan.
void CheckStillAsScanned(int fd, const FolderItem& item);

// Whether items[i] gets an entry of its own: every file, and a folder only when it is
// empty (the others come with their files).
bool NeedsRecord(const std::vector<FolderItem>& items, size_t i);

// The time an item is stored with: its own, or the clamp time when reproducible and
// the item is newer.
time_t StoredTime(const FolderItem& item, const FolderOptions& options);

// A folder's archive as it is streamed: its local records went to a file, the rest
// is small enough to keep.
struct StreamedArchive {
    uint64_t bodySize = 0; // the local records, from the archive's first byte
    std::vector<uint8_t> central; // central records, local offsets counted from the archive's start
    std::vector<size_t> offsetFields; // where each record's local offset lies in `central`
    uint16_t entries = 0;
    uint64_t totalSize = 0; // uncompressed
    bool encrypted = false;

    uint64_t ArchiveSize() const;
    // The central directory and the end record for an archive standing at file offset base.
    std::vector<uint8_t> Tail(uint32_t base) const;
};

// Compresses the items on options.jobs threads and writes their local records to
// `body` (a file open for reading and writing, empty) in order. Throws BuildError.
StreamedArchive StreamFolder(const std::vector<FolderItem>& items, const FolderOptions& options, int body);

// The archive's bytes in memory (spanned sets, tests), ready for the builder.
std::vector<uint8_t> ArchiveFolder(const std::vector<FolderItem>& items, const FolderOptions& options);

// A local time as a DOS date (high 16 bits) and time (low 16 bits). Times before
// 1980 become 1980-01-01 00:00:00, after 2107 2107-12-31 23:59:58; odd seconds are
// rounded down (DOS keeps two-second steps).
uint32_t DosDateTime(time_t when);

// Why a UTF-8 name cannot go into a self-extractor ("" when it can): not valid
// UTF-8, characters Windows does not allow, or longer than the stub takes.
std::string NameProblem(const std::string& utf8);
// Flag bit 11 for a name that is not plain ASCII.
uint16_t NameFlags(const std::string& utf8);

// UTF-8 to Windows-1252 (the password as the stub's dialog hands it over); false when
// a character has no place in that code page.
bool Utf8ToWindows1252(const std::string& utf8, std::string& ansi);
