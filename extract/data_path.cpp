#include "extract/data_path.h"

#include "base/crc32.h"
#include "base/text.h"
#include "base/zip_format.h"
#include "codec/inflate.h"
#include "codec/zipcrypto.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/dos_time.h"
#include "extract/paths.h"
#include "extract/progress.h"
#include "extract/session.h"
#include "extract/spanned.h"
#include "resources/messages.h"

namespace {

// Reads the next chunk of the entry's data (decrypted), asking for the next disk where
// a volume ends; 0 once the entry's data is used up.
int ReadChunk()
{
    if (session.header.compressedSize == 0)
        return 0;
    if (PollAbort())
        AbortRun();
    unsigned want = session.header.compressedSize < CHUNK_SIZE ? session.header.compressedSize : (unsigned)CHUNK_SIZE;
    int got = SysReadFile(session.inFile, session.inBuf, want);
    if (got == FILE_ERROR || (got != (int)want && !session.spanned))
        ReadFail(READ_DATA);
    if (got < (int)want) {
        // The volume ended: the rest of the entry is on the next disk.
        RequestNextDisk();
        if (got == 0) {
            got = SysReadFile(session.inFile, session.inBuf, want);
            if (got == FILE_ERROR)
                ReadFail(READ_DATA);
        }
    }
    session.header.compressedSize -= (uint32_t)got;
    if (session.encrypted)
        DecryptBytes(session.inBuf, (unsigned)got);
    return got;
}

void OpenOutput()
{
    TextCopy(session.displayPath, session.entryPath, PATH_BUFFER_SIZE);
    if (session.outFile)
        return; // made new by the overwrite check
    session.outFile = SysCreateFile(session.displayPath, EntryEncoding());
    // Yes to all (/Y) replaces a read-only file too: its attribute goes first.
    if (session.outFile == FILE_ERROR && session.overwriteAnswer == OVERWRITE_YES
        && SysClearReadOnly(session.displayPath, EntryEncoding()))
        session.outFile = SysCreateFile(session.displayPath, EntryEncoding());
    if (session.outFile == FILE_ERROR) {
        session.outFile = 0;
        FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_CANT_CREATE), session.displayPath);
        ShowWriteFailure(app.msgBuffer, EntryTextType());
    }
}

// Counts the file and its last bytes (under a block), gives it its stored time and
// closes it.
void CloseOutput()
{
    ++session.fileCount;
    CountProgress(session.entryWritten % OUTPUT_BLOCK_SIZE);
    uint16_t time = session.header.modTime, date = session.header.modDate;
    MakeDosTimeValid(&date, &time);
    SysStampFileTime(session.outFile, date, time);
    SysCloseFile(session.outFile);
    session.outFile = 0;
}

[[noreturn]] void ShowBadCrc()
{
    FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_BAD_CRC), session.displayPath, session.entryCrc,
        session.header.crc);
    ShowFatal(app.msgBuffer, EntryTextType());
}

// The entry's data as the decoder's byte source: one chunk at a time.
bool RefillFromEntry(InflateSource* source)
{
    int got = ReadChunk();
    source->next = session.inBuf;
    source->end = session.inBuf + got;
    return got > 0;
}

void CheckWrite(int written, unsigned count)
{
    if (written == FILE_ERROR || written != (int)count) {
        FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_WRITE_ERROR), session.displayPath);
        ShowWriteFailure(app.msgBuffer, EntryTextType());
    }
}

// Output is counted in whole blocks of 2048 bytes of each entry, as they complete.
void CountOutput(uint32_t before, uint32_t after)
{
    for (uint32_t blocks = after / OUTPUT_BLOCK_SIZE - before / OUTPUT_BLOCK_SIZE; blocks; --blocks)
        ProgressStep();
}

// Folds decoded or stored bytes into the CRC and writes them in one call. A byte past
// the declared size ends the entry as damaged (the bad-CRC message, with the CRC of
// what was kept), and nothing past it is written.
void WriteOutput(const unsigned char* bytes, unsigned count)
{
    uint32_t room = session.header.uncompressedSize - session.entryWritten;
    bool overlong = count > room;
    if (overlong)
        count = room;
    if (count) {
        CountOutput(session.entryWritten, session.entryWritten + count);
        session.entryWritten += count;
        session.entryCrc = CrcUpdate(session.entryCrc, bytes, count);
        CheckWrite(SysWriteFile(session.outFile, bytes, count), count);
    }
    if (overlong) {
        CloseOutput();
        ShowBadCrc();
    }
    if (PollAbort())
        AbortRun();
}

void FlushToFile(InflateSink*, const unsigned char* bytes, unsigned count) { WriteOutput(bytes, count); }

void CopyStored()
{
    while (int got = ReadChunk())
        WriteOutput(session.inBuf, (unsigned)got);
}

// A stream that does not end well within the entry's data (no final block, a bad
// block, a code past the data's end) is damage; whatever the entry's size holds after
// the stream's end is passed over, never read as records.
void Inflated()
{
    InflateSource source = {session.inBuf, session.inBuf, RefillFromEntry};
    InflateSink sink = {FlushToFile};
    if (Inflate(&source, &sink) != INFLATE_OK)
        ShowDamaged(session.displayPath, EntryTextType());
    SkipEntryData();
}

} // namespace

void ExtractEntry()
{
    session.entryCrc = 0;
    session.entryWritten = 0;
    OpenOutput();
    if (session.header.compressedSize > 0) {
        if (session.header.method == ZIP_STORED) {
            ShowUnzipping();
            CopyStored();
        } else if (session.header.method == ZIP_DEFLATED) {
            ShowUnzipping();
            Inflated();
        } else {
            ShowFatal(MsgText(MSG_BAD_METHOD));
        }
    }
    CloseOutput();
    if (session.entryCrc != session.header.crc)
        ShowBadCrc();
}

void SkipForward(uint32_t count)
{
    while (count) {
        uint32_t step = count > 0x40000000u ? 0x40000000u : count;
        SysSeekFile(session.inFile, (long)step, SEEK_FROM_CURRENT);
        count -= step;
    }
}

void SkipEntryData()
{
    if (!session.spanned) {
        SkipForward(session.header.compressedSize);
        session.header.compressedSize = 0;
        return;
    }
    session.encrypted = 0; // nothing of it is used
    while (ReadChunk())
        ;
}

void ShowDamaged(const char* name, unsigned textType)
{
    TextCopy(app.msgBuffer, MsgText(MSG_DAMAGED), MSG_BUFFER_SIZE);
    if (name) {
        TextAppend(app.msgBuffer, "\n\n", MSG_BUFFER_SIZE);
        TextAppend(app.msgBuffer, name, MSG_BUFFER_SIZE);
    }
    ShowFatal(app.msgBuffer, name ? textType : 0);
}

void ReadExact(unsigned count, char* buffer)
{
    if (SysReadFile(session.inFile, buffer, count) != (int)count)
        ReadFail(READ_NAME);
    buffer[count] = 0;
}

void ReadFail(int code)
{
    char suffix[16];
    FormatText(suffix, sizeof suffix, " <%d>", code);
    FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_READ_ERROR), app.exePath);
    TextAppend(app.msgBuffer, suffix, MSG_BUFFER_SIZE);
    ShowFatal(app.msgBuffer, app.exePathEncoding == TEXT_UTF8 ? (unsigned)BOX_TEXT_UTF8 : 0u);
}

bool CheckPassword()
{
    if (!session.password)
        return false;
    if (session.header.compressedSize < CRYPT_HEADER_SIZE)
        ShowFatal(MsgText(MSG_BAD_HEADER)); // too short to hold its own encryption header
    unsigned char header[CRYPT_HEADER_SIZE];
    if (SysReadFile(session.inFile, header, CRYPT_HEADER_SIZE) != CRYPT_HEADER_SIZE)
        ReadFail(READ_CRYPT_HEADER);
    session.header.compressedSize -= CRYPT_HEADER_SIZE;
    InitKeys(session.password);
    DecryptBytes(header, CRYPT_HEADER_SIZE);
    unsigned char expected = session.hasDescriptor ? (unsigned char)(session.header.modTime >> 8)
                                                   : (unsigned char)(session.header.crc >> 24);
    return header[CRYPT_HEADER_SIZE - 1] == expected;
}
