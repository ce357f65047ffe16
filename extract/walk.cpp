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
#include "extract/session.h"
#include "extract/spanned.h"
#include "resources/messages.h"

namespace {

// The walk over the records, in the order they are met.
void WalkRecords();
void ReadLocalEntry();
void SkipCentralRecord();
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

// Passes over count bytes; a seek offset is signed, so huge counts go in steps and a
// damaged size can never seek backwards into records already read.
void SkipForward(uint32_t count)
{
    while (count) {
        uint32_t step = count > 0x40000000u ? 0x40000000u : count;
        SysSeekFile(session.inFile, (long)step, SEEK_FROM_CURRENT);
        count -= step;
    }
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
        SkipForward(session.header.compressedSize);
        return;
    }
    if (session.encrypted && !CheckPassword())
        ShowFatal(MsgText(session.password ? MSG_WRONG_PASSWORD : MSG_NO_PASSWORD));
    ExtractEntry();
}

// The run's body, under its own abort point; returns the run's code.
int RunWalk()
{
    AbortPoint point;
    int code;
    ARM_ABORT_POINT(point, code);
    ForgetMadeFolders();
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
        unsigned char signature[ZIP_SIGNATURE_SIZE];
        ReadRecordHeader(signature, ZIP_SIGNATURE_SIZE, READ_SIGNATURE, READ_SIGNATURE_AFTER_DISK);
        if (SignatureIs(signature, sigLocal)) {
            ReadLocalEntry();
        } else if (SignatureIs(signature, sigCentral)) {
            if (session.spanned)
                return; // the central directory is on the last disk: nothing more to extract
            SkipCentralRecord();
        } else if (SignatureIs(signature, sigEnd)) {
            ReadEndRecord();
            return;
        } else if (!SignatureIs(signature, sigSpanMark) && !session.spanned) {
            ShowFatal(MsgText(MSG_BAD_HEADER)); // also a data descriptor where a record must start
        }
    }
}

void ReadLocalEntry()
{
    unsigned char bytes[LOCAL_BODY_SIZE];
    ReadRecordHeader(bytes, LOCAL_BODY_SIZE, READ_LOCAL, READ_LOCAL_AFTER_DISK);
    DecodeLocalHeader(bytes);
    session.encrypted = (session.header.flags & ZIP_FLAG_ENCRYPTED) ? 1 : 0;
    session.hasDescriptor = (session.header.flags & ZIP_FLAG_DESCRIPTOR) ? 1 : 0;
    session.nameUtf8 = (session.header.flags & ZIP_FLAG_UTF8) ? 1 : 0;
    CheckNameLength(session.header.nameLength, session.header.flags);
    ReadExact(session.header.nameLength, session.entryPath);
    ReadExtraField(session.header.extraLength);

    TextCopy(session.displayPath, session.entryPath, PATH_BUFFER_SIZE);
    CheckEntryName();
    if (IsDirectoryName(session.entryPath)) {
        MakeFolders();
        if (session.header.uncompressedSize == 0)
            SkipForward(session.header.compressedSize);
    } else {
        ExtractFileEntry();
    }
    if (session.hasDescriptor)
        SkipForward(ZIP_DESCRIPTOR_SIZE); // written with its signature: the builder sees to that
}

void SkipCentralRecord()
{
    unsigned char bytes[CENTRAL_BODY_SIZE];
    if (!ReadBytes(bytes, CENTRAL_BODY_SIZE))
        ReadFail(READ_CENTRAL);
    unsigned nameLength = BodyLe16(bytes, ZIP_CENTRAL_NAME_LENGTH);
    CheckNameLength(nameLength, BodyLe16(bytes, ZIP_CENTRAL_FLAGS));
    ReadExact(nameLength, session.entryPath);
    SkipForward(BodyLe16(bytes, ZIP_CENTRAL_EXTRA_LENGTH));
    SkipForward(BodyLe16(bytes, ZIP_CENTRAL_COMMENT_LENGTH));
}

void ReadEndRecord()
{
    unsigned char bytes[END_BODY_SIZE];
    if (!ReadBytes(bytes, END_BODY_SIZE))
        ReadFail(READ_END);
    SkipForward(BodyLe16(bytes, ZIP_END_COMMENT_LENGTH));
}

} // namespace

int ExtractAll()
{
    session.extracting = 1;
    AbortPoint* saved = abortPoint;
    int code = RunWalk();
    if (code == ABORT_NONE)
        app.exitCode = EXIT_EXTRACTED;
    SysSetWaitCursor(false);
    abortPoint = saved;
    session.extracting = 0;
    return code;
}
