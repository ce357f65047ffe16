#include "extract/walk.h"

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/sfx_format.h"
#include "base/text.h"
#include "base/zip_format.h"
#include "codec/zipcrypto.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/config_block.h"
#include "extract/data_path.h"
#include "extract/paths.h"
#include "extract/progress.h"
#include "extract/run_log.h"
#include "extract/session.h"
#include "extract/spanned.h"
#include "resources/messages.h"

namespace {

// The walk over the records, in the order they are met.
void WalkRecords();
void ReadLocalEntry(uint32_t at);
void ReadEndRecord();

// The walk reads each record's signature first, then the rest of its fixed part: these
// sizes and offsets count from just after the signature.
enum RecordBody {
    LOCAL_BODY_SIZE = ZIP_LOCAL_SIZE - ZIP_SIGNATURE_SIZE,
    CENTRAL_BODY_SIZE = ZIP_CENTRAL_SIZE - ZIP_SIGNATURE_SIZE,
    END_BODY_SIZE = ZIP_END_SIZE - ZIP_SIGNATURE_SIZE,
};

uint16_t BodyLe16(const unsigned char* body, int recordOffset)
{
    return ReadLe16(body + recordOffset - ZIP_SIGNATURE_SIZE);
}

bool ReadBytes(unsigned char* buffer, unsigned count)
{
    return SysReadFile(session.inFile, buffer, count) == (int)count;
}

// A record header read whole: in a spanned set a short read means the volume ended,
// and the header is read again, in full, from the next disk.
void ReadRecordHeader(unsigned char* buffer, unsigned count, int failCode, int failAfterDiskCode)
{
    if (ReadBytes(buffer, count))
        return;
    if (!session.spanned)
        ReadFail(failCode);
    RequestNextDisk();
    if (!ReadBytes(buffer, count))
        ReadFail(failAfterDiskCode);
}

void CheckNameLength(unsigned length, uint16_t flags)
{
    if (length > ((flags & ZIP_FLAG_UTF8) ? ZIP_UTF8_NAME_MAX : ZIP_NAME_MAX))
        ShowFatal(MsgText(MSG_NAME_TOO_LONG));
}

// Info-ZIP's Unicode path field (its 4-byte header already read): when its CRC
// matches the stored name, its UTF-8 name is the entry's name.
void ReadUnicodePath(unsigned size)
{
    unsigned char head[6];
    ReadExact(5, (char*)head);
    unsigned length = size - 5;
    CheckNameLength(length, ZIP_FLAG_UTF8);
    ReadExact(length, session.displayPath);
    uint32_t nameCrc = CrcUpdate(0, (const unsigned char*)session.entryPath, session.header.nameLength);
    if (head[0] == 1 && nameCrc == ReadLe32(head + 1)) {
        TextCopy(session.entryPath, session.displayPath, PATH_BUFFER_SIZE);
        session.nameUtf8 = 1;
    }
}

// Walks the local extra field for a Unicode path; everything else is passed over.
void ReadExtraField(unsigned length)
{
    while (length >= 4) {
        unsigned char head[5];
        ReadExact(4, (char*)head);
        unsigned id = ReadLe16(head), size = ReadLe16(head + 2);
        length -= 4;
        if (size > length)
            size = length;
        if (id == ZIP_EXTRA_UNICODE_PATH && size >= 5 && !session.nameUtf8)
            ReadUnicodePath(size);
        else
            SkipForward(size);
        length -= size;
    }
    SkipForward(length);
}

void DecodeLocalHeader(const unsigned char* bytes)
{
    LocalHeader& h = session.header;
    const unsigned char* fields = bytes + ZIP_LOCAL_ENTRY_FIELDS - ZIP_SIGNATURE_SIZE;
    h.flags = ReadLe16(fields + ZIP_ENTRY_FLAGS);
    h.method = ReadLe16(fields + ZIP_ENTRY_METHOD);
    h.modTime = ReadLe16(fields + ZIP_ENTRY_MOD_TIME);
    h.modDate = ReadLe16(fields + ZIP_ENTRY_MOD_DATE);
    h.crc = ReadLe32(fields + ZIP_ENTRY_CRC);
    h.compressedSize = ReadLe32(fields + ZIP_ENTRY_COMPRESSED_SIZE);
    h.uncompressedSize = ReadLe32(fields + ZIP_ENTRY_UNCOMPRESSED_SIZE);
    h.nameLength = ReadLe16(fields + ZIP_ENTRY_NAME_LENGTH);
    h.extraLength = ReadLe16(fields + ZIP_ENTRY_EXTRA_LENGTH);
}

bool IsDirectoryName(const char* name)
{
    int length = TextLength(name);
    return length > 0 && (name[length - 1] == '/' || name[length - 1] == '\\');
}

void ExtractFileEntry()
{
    JoinOutputPath();
    MakeFolders();
    if (!AskOverwrite()) {
        SkipEntryData();
        CountProgress(session.header.uncompressedSize); // done, as the user chose
        LogEntryDone(true);
        return;
    }
    if (session.encrypted && !CheckPassword())
        ShowFatal(MsgText(session.password ? MSG_WRONG_PASSWORD : MSG_NO_PASSWORD));
    ExtractEntry();
    LogEntryDone(false);
}

// Every reader of the file must see the same entries, and other readers go by the
// central directory. In a single file the end record's place is known, so each local
// record is matched with the central record listed next (at the offset that record
// gives) before anything of it is made. A spanned set has its central directory on
// the last disk: the walk keeps what each local record said and compares there.
struct Listing {
    uint32_t next; // the next central record to match
    uint32_t left; // the entries still listed
    uint32_t central; // where the central directory starts
    uint32_t end; // where the end record starts
};
Listing listing;

// What each local record of a spanned set said: its entry fields, name length, and
// name with its NUL.
struct Seen {
    unsigned char* bytes;
    uint32_t used;
    uint32_t size;
    uint32_t count; // records kept
    uint32_t read; // the offset of the next one to compare
    uint32_t compared; // records compared
};
Seen seen;

enum { SEEN_FIELDS = ZIP_ENTRY_NAME_LENGTH, SEEN_HEAD = SEEN_FIELDS + 2 };

bool SameBytes(const unsigned char* a, const unsigned char* b, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool SeekTo(uint32_t offset)
{
    return offset <= 0x7FFFFFFF && SysSeekFile(session.inFile, (long)offset, SEEK_FROM_START) == (long)offset;
}

// Whether two entry headers' fields (from the flags on) give the same flags, method,
// CRC and sizes; the time is left out: readers take it from one record or the other,
// harmlessly.
bool SameEntryFields(const unsigned char* a, const unsigned char* b)
{
    return SameBytes(a + ZIP_ENTRY_FLAGS, b + ZIP_ENTRY_FLAGS, 4)
        && SameBytes(a + ZIP_ENTRY_CRC, b + ZIP_ENTRY_CRC, ZIP_ENTRY_NAME_LENGTH - ZIP_ENTRY_CRC);
}

void ReadListing()
{
    unsigned char end[ZIP_END_SIZE];
    uint32_t endOffset = ConfigU32(CFG_END_RECORD_OFFSET);
    if (endOffset == 0 || !SeekTo(endOffset) || !ReadBytes(end, ZIP_END_SIZE) || !SignatureIs(end, sigEnd))
        ShowDamaged(nullptr);
    uint16_t total = ReadLe16(end + ZIP_END_ENTRIES_TOTAL);
    uint32_t size = ReadLe32(end + ZIP_END_CENTRAL_SIZE), start = ReadLe32(end + ZIP_END_CENTRAL_OFFSET);
    if (ReadLe32(end + ZIP_END_DISK) != 0 // this disk and the directory's: both 0
        || ReadLe16(end + ZIP_END_ENTRIES_HERE) != total || start > endOffset || endOffset - start != size)
        ShowDamaged(nullptr);
    listing.next = listing.central = start;
    listing.left = total;
    listing.end = endOffset;
}

[[noreturn]] void DamagedEntry() { ShowDamaged(session.entryPath, EntryTextType()); }

// The local record at `at`, its fixed part in `body` and its name read, against the
// central record listed next; afterwards the file is where it was.
void MatchListedEntry(uint32_t at, const unsigned char* body)
{
    unsigned char c[ZIP_CENTRAL_SIZE];
    if (!listing.left || listing.end - listing.next < ZIP_CENTRAL_SIZE || !SeekTo(listing.next)
        || !ReadBytes(c, ZIP_CENTRAL_SIZE))
        DamagedEntry();
    unsigned nameLength = ReadLe16(c + ZIP_CENTRAL_NAME_LENGTH);
    uint32_t length = ZIP_CENTRAL_SIZE + nameLength + ReadLe16(c + ZIP_CENTRAL_EXTRA_LENGTH)
        + ReadLe16(c + ZIP_CENTRAL_COMMENT_LENGTH);
    bool same = SignatureIs(c, sigCentral) && ReadLe32(c + ZIP_CENTRAL_LOCAL_OFFSET) == at
        && ReadLe16(c + ZIP_CENTRAL_DISK_START) == 0
        && SameEntryFields(body + ZIP_LOCAL_ENTRY_FIELDS - ZIP_SIGNATURE_SIZE, c + ZIP_CENTRAL_ENTRY_FIELDS)
        && nameLength == session.header.nameLength && length <= listing.end - listing.next
        && ReadBytes((unsigned char*)session.displayPath, nameLength)
        && SameBytes((const unsigned char*)session.displayPath, (const unsigned char*)session.entryPath, nameLength);
    if (!same || !SeekTo(at + ZIP_LOCAL_SIZE + nameLength))
        DamagedEntry();
    listing.next += length;
    --listing.left;
}

// Where the central directory starts, every listed entry must have been met.
void CheckAllListed(uint32_t at)
{
    if (at != listing.central || listing.left || listing.next != listing.end)
        ShowDamaged(nullptr);
}

bool GrowSeen(uint32_t need)
{
    if (seen.size - seen.used >= need)
        return true;
    uint32_t size = seen.size * 2 + need + 4096;
    unsigned char* bytes = (unsigned char*)SysAlloc(size);
    if (!bytes)
        return false;
    for (uint32_t i = 0; i < seen.used; ++i)
        bytes[i] = seen.bytes[i];
    SysFree(seen.bytes);
    seen.bytes = bytes;
    seen.size = size;
    return true;
}

void RememberEntry(const unsigned char* body)
{
    unsigned nameLength = session.header.nameLength;
    if (!GrowSeen(SEEN_HEAD + nameLength + 1))
        FatalHeaderCorrupt();
    unsigned char* at = seen.bytes + seen.used;
    const unsigned char* fields = body + ZIP_LOCAL_ENTRY_FIELDS - ZIP_SIGNATURE_SIZE;
    for (unsigned i = 0; i < SEEN_FIELDS; ++i)
        at[i] = fields[i];
    WriteLe16(at + SEEN_FIELDS, (uint16_t)nameLength);
    for (unsigned i = 0; i < nameLength; ++i)
        at[SEEN_HEAD + i] = (unsigned char)session.entryPath[i];
    seen.used += SEEN_HEAD + nameLength + 1; // and its NUL, zero from SysAlloc
    ++seen.count;
}

// A local record of a spanned set that the central directory does not list as it is.
[[noreturn]] void SeenUnlisted()
{
    if (seen.compared >= seen.count)
        ShowDamaged(nullptr);
    const unsigned char* at = seen.bytes + seen.read;
    bool utf8 = (ReadLe16(at) & ZIP_FLAG_UTF8) != 0;
    ShowDamaged((const char*)at + SEEN_HEAD, utf8 ? (unsigned)BOX_TEXT_UTF8 : 0u);
}

// One central record of a spanned set (its signature read) against the next local
// record the walk kept.
void CompareListedEntry()
{
    unsigned char body[CENTRAL_BODY_SIZE];
    ReadRecordHeader(body, CENTRAL_BODY_SIZE, READ_CENTRAL, READ_CENTRAL);
    unsigned nameLength = BodyLe16(body, ZIP_CENTRAL_NAME_LENGTH);
    CheckNameLength(nameLength, BodyLe16(body, ZIP_CENTRAL_FLAGS));
    ReadExact(nameLength, session.entryPath);
    SkipForward(BodyLe16(body, ZIP_CENTRAL_EXTRA_LENGTH));
    SkipForward(BodyLe16(body, ZIP_CENTRAL_COMMENT_LENGTH));
    if (seen.compared >= seen.count)
        SeenUnlisted(); // listed, never met
    const unsigned char* at = seen.bytes + seen.read;
    if (!SameEntryFields(at, body + ZIP_CENTRAL_ENTRY_FIELDS - ZIP_SIGNATURE_SIZE)
        || ReadLe16(at + SEEN_FIELDS) != nameLength
        || !SameBytes(at + SEEN_HEAD, (const unsigned char*)session.entryPath, nameLength))
        SeenUnlisted();
    seen.read += SEEN_HEAD + nameLength + 1;
    ++seen.compared;
}

void ForgetSeen()
{
    SysFree(seen.bytes);
    seen = Seen {};
}

// The run's body, under its own abort point; returns the run's code.
int RunWalk()
{
    AbortPoint point;
    int code;
    ARM_ABORT_POINT(point, code);
    ForgetMadeFolders();
    ForgetSeen();
    SysSetWaitCursor(true);
    if (code != ABORT_NONE) {
        if (session.outFile) {
            SysCloseFile(session.outFile);
            session.outFile = 0;
        }
        return code;
    }
    if (session.spanned)
        RequestDisk(1, session.exeVolumes != 0);
    else
        ReadListing();
    // ".ZIP" volumes start the archive at the first byte of disk 1's volume.
    if (!session.spanned || session.exeVolumes) {
        uint32_t archiveOffset = ConfigU32(CFG_ARCHIVE_OFFSET);
        if (archiveOffset > 0x7FFFFFFF
            || SysSeekFile(session.inFile, (long)archiveOffset, SEEK_FROM_START) != (long)archiveOffset)
            ShowFatal(MsgText(MSG_IO_ERROR));
    }
    WalkRecords();
    return ABORT_NONE;
}

void WalkRecords()
{
    for (;;) {
        uint32_t at = session.spanned ? 0 : (uint32_t)SysSeekFile(session.inFile, 0, SEEK_FROM_CURRENT);
        unsigned char signature[ZIP_SIGNATURE_SIZE];
        ReadRecordHeader(signature, ZIP_SIGNATURE_SIZE, READ_SIGNATURE, READ_SIGNATURE_AFTER_DISK);
        if (SignatureIs(signature, sigLocal)) {
            ReadLocalEntry(at);
        } else if (SignatureIs(signature, sigCentral)) {
            if (!session.spanned) {
                CheckAllListed(at);
                return; // every central record was read with its local record
            }
            CompareListedEntry();
        } else if (SignatureIs(signature, sigEnd)) {
            if (!session.spanned)
                CheckAllListed(at);
            ReadEndRecord();
            return;
        } else if (!SignatureIs(signature, sigSpanMark) && !session.spanned) {
            ShowFatal(MsgText(MSG_BAD_HEADER)); // also a data descriptor where a record must start
        }
    }
}

void ReadLocalEntry(uint32_t at)
{
    unsigned char bytes[LOCAL_BODY_SIZE];
    ReadRecordHeader(bytes, LOCAL_BODY_SIZE, READ_LOCAL, READ_LOCAL_AFTER_DISK);
    DecodeLocalHeader(bytes);
    session.encrypted = (session.header.flags & ZIP_FLAG_ENCRYPTED) ? 1 : 0;
    session.hasDescriptor = (session.header.flags & ZIP_FLAG_DESCRIPTOR) ? 1 : 0;
    session.nameUtf8 = (session.header.flags & ZIP_FLAG_UTF8) ? 1 : 0;
    CheckNameLength(session.header.nameLength, session.header.flags);
    ReadExact(session.header.nameLength, session.entryPath);
    if (session.spanned)
        RememberEntry(bytes);
    else
        MatchListedEntry(at, bytes);
    ReadExtraField(session.header.extraLength);

    TextCopy(session.displayPath, session.entryPath, PATH_BUFFER_SIZE);
    LogEntryStart();
    CheckEntryName();
    if (IsDirectoryName(session.entryPath)) {
        MakeFolders();
        SkipEntryData(); // a folder's data, whatever it holds, is never read as records
        LogEntryDone(false);
    } else {
        ExtractFileEntry();
    }
    if (session.hasDescriptor)
        SkipForward(ZIP_DESCRIPTOR_SIZE); // written with its signature: the builder sees to that
}

void ReadEndRecord()
{
    unsigned char bytes[END_BODY_SIZE];
    if (!ReadBytes(bytes, END_BODY_SIZE))
        ReadFail(READ_END);
    if (session.spanned && (seen.compared != seen.count || BodyLe16(bytes, ZIP_END_ENTRIES_TOTAL) != seen.count))
        SeenUnlisted();
}

} // namespace

int ExtractAll()
{
    session.extracting = 1;
    LogLine("folder", session.unzipFolder, SysFolderEncoding());
    AbortPoint* saved = abortPoint;
    int code = RunWalk();
    if (code == ABORT_NONE)
        app.exitCode = EXIT_EXTRACTED;
    LogRunEnd();
    ForgetSeen();
    SysSetWaitCursor(false);
    abortPoint = saved;
    session.extracting = 0;
    return code;
}
