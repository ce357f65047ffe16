#include "extract/data_path.h"

#include "codec/crc32.h"
#include "codec/inflate.h"
#include "codec/zipcrypto.h"
#include "extract/paths.h"
#include "extract/progress.h"
#include "extract/session.h"
#include "extract/spanned.h"
#include "platform/text.h"
#include "resources/messages.h"
#include "startup/abort.h"
#include "startup/app_state.h"

namespace {

// End of the memory destination, and whether the stream tried to pass it.
unsigned char* memoryLimit;
bool memoryOverflow;

// A plain copy with its destination in a local, so the compiler need not reload it
// after every byte (a byte store may alias any field of the session).
void CopyBytes(unsigned char* to, const unsigned char* from, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        to[i] = from[i];
}

void WriteBlock()
{
    CrcUpdate(session.outBlock, (unsigned)session.outCount);
    CheckWrite(SysWriteFile(session.outFile, session.outBlock, (unsigned)session.outCount));
}

void CopyStored()
{
    for (;;) {
        unsigned count = TakeInput(session.outPtr, CHUNK_SIZE - (unsigned)session.outCount);
        if (!count)
            return;
        session.outPtr += count;
        session.outCount += (int32_t)count;
        if (session.outCount == CHUNK_SIZE)
            FlushOutput();
    }
}

} // namespace

void OpenOutput()
{
    TextCopy(session.displayPath, session.entryPath, PATH_BUFFER_SIZE);
    session.outFile = SysCreateFile(session.displayPath);
    if (session.outFile == FILE_ERROR) {
        session.outFile = 0;
        FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_CANT_CREATE), session.displayPath);
        ShowFatal(app.msgBuffer);
    }
}

void StampFileTime()
{
    uint16_t time = session.header.modTime, date = session.header.modDate;
    if ((time & 0x1F) > 29)
        time = (uint16_t)((time & ~0x1F) | 29);
    if (((time >> 5) & 0x3F) > 59)
        time = (uint16_t)((time & ~(0x3F << 5)) | (59 << 5));
    if ((time >> 11) > 23)
        time = (uint16_t)((time & 0x7FF) | (23 << 11));
    if ((date & 0x1F) == 0)
        date |= 1;
    uint16_t month = (date >> 5) & 0xF;
    if (month == 0 || month > 12)
        date = (uint16_t)((date & ~(0xF << 5)) | ((month == 0 ? 1 : 12) << 5));
    SysStampFileTime(session.outFile, date, time);
}

void ExtractEntry()
{
    crcValue = 0xFFFFFFFFu;
    session.inAvail = 0;
    session.outCount = 0;
    session.outPtr = session.outBlock;
    OpenOutput();
    if (session.header.compressedSize > 0) {
        if (session.header.method == 0) {
            ShowUnzipping();
            CopyStored();
        } else if (session.header.method == 8) {
            ShowUnzipping();
            Inflate();
        } else {
            ShowFatal(MsgText(MSG_BAD_METHOD));
        }
    }
    ++session.fileCount;
    if (session.outCount > 0)
        WriteBlock();
    StampFileTime();
    SysCloseFile(session.outFile);
    session.outFile = 0;

    uint32_t crc = ~crcValue;
    if (crc != session.header.crc) {
        FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_BAD_CRC), session.displayPath, crc, session.header.crc);
        ShowFatal(app.msgBuffer);
    }
}

int ReadChunk()
{
    if (session.header.compressedSize == 0 || session.memoryMode) {
        session.inAvail = 0;
        return 0;
    }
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
    session.inPtr = session.inBuf;
    if (session.encrypted)
        DecryptBytes(session.inBuf, (unsigned)got);
    session.inAvail = got > 0 ? got - 1 : 0;
    return got;
}

int NextByteRefill(uint16_t* out)
{
    if (ReadChunk() == 0)
        return 0;
    *out = *session.inPtr++;
    return 8;
}

unsigned TakeInput(unsigned char* destination, unsigned max)
{
    if (session.inAvail <= 0) {
        uint16_t byte;
        if (!max || !NextByte(&byte))
            return 0;
        destination[0] = (unsigned char)byte;
        return 1;
    }
    unsigned count = max < (unsigned)session.inAvail ? max : (unsigned)session.inAvail;
    CopyBytes(destination, session.inPtr, count);
    session.inPtr += count;
    session.inAvail -= (int32_t)count;
    return count;
}

void FlushWindow(unsigned count)
{
    const unsigned char* source = session.window;
    while (count) {
        unsigned length = CHUNK_SIZE - (unsigned)session.outCount;
        if (length > count)
            length = count;
        if (session.memoryMode && length > (unsigned)(memoryLimit - session.outPtr)) {
            memoryOverflow = true;
            length = (unsigned)(memoryLimit - session.outPtr);
            count = length; // the rest has no room: drop it
            if (!length)
                break;
        }
        CopyBytes(session.outPtr, source, length);
        session.outPtr += length;
        session.outCount += (int32_t)length;
        if (session.outCount == CHUNK_SIZE)
            FlushOutput();
        count -= length;
        source += length;
    }
}

void FlushOutput()
{
    if (session.memoryMode) {
        session.outCount = 0;
        return;
    }
    ProgressStep();
    WriteBlock();
    session.outPtr = session.outBlock;
    session.outCount = 0;
}

void CheckWrite(int written)
{
    if (written == FILE_ERROR || written != session.outCount) {
        FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_WRITE_ERROR), session.displayPath);
        ShowFatal(app.msgBuffer);
    }
    if (PollAbort())
        AbortRun();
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
    ShowFatal(app.msgBuffer);
}

MemoryInflate InflateToMemory(
    const unsigned char* packed, unsigned count, unsigned char* destination, unsigned capacity)
{
    session.inPtr = (unsigned char*)packed;
    session.inAvail = (int32_t)count;
    session.outPtr = destination;
    session.outCount = 0;
    memoryLimit = destination + capacity;
    memoryOverflow = false;
    session.memoryMode = 1;
    MemoryInflate outcome;
    outcome.result = Inflate();
    session.memoryMode = 0;
    outcome.fits = !memoryOverflow;
    outcome.produced = (unsigned)(session.outPtr - destination);
    outcome.consumed = (unsigned)(session.inPtr - packed);
    session.inPtr = nullptr;
    session.outPtr = nullptr;
    session.outCount = 0;
    return outcome;
}
