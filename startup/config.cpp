#include "startup/config.h"

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/text.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/spanned.h"
#include "resources/messages.h"
#include "resources/packed.h"

namespace {

void OpenStubFile();
void CheckStubPart(uint32_t length, uint32_t expected);
void CheckEndRecord();

// Copies the string at text (which must end before limit) into dst of dstSize bytes,
// or passes over it when dst is null, and returns what follows it. A missing NUL or
// a string too long for its destination marks a damaged header.
const char* TakeHeaderString(const char* text, const char* limit, char* dst, int dstSize)
{
    int length = 0;
    while (text + length < limit && text[length])
        ++length;
    if (text + length >= limit || (dst && length >= dstSize))
        FatalHeaderCorrupt();
    if (dst)
        TextCopy(dst, text, dstSize);
    return text + length + 1;
}

} // namespace

void LoadStubConfig()
{
    AssembleSignatures();
    FillCrcTable();
    OpenStubFile();

    CheckStubPart(ConfigU32(CFG_ARCHIVE_OFFSET), ConfigU32(CFG_STUB_CRC));

    session.spanned = ConfigHas(SFX_SPANNED);
    session.exeVolumes = ConfigHas(SFX_SPAN_EXE);
    session.diskNumber = 1;

    session.inBuf = (unsigned char*)SysAlloc(CHUNK_SIZE);
    if (!session.inBuf)
        FatalHeaderCorrupt();

    if (!UnpackMessageTable())
        FatalHeaderCorrupt();
    if (session.spanned)
        RequestDisk(1, true); // disk 1 holds the stub, whatever its volumes are called
    ReadHeaderTexts();
    CheckEndRecord();
}

namespace {

void OpenStubFile()
{
    session.inFile = SysOpenFile(app.exePath, OPEN_SHARE_DENY_WRITE, app.exePathEncoding);
    if (session.inFile == FILE_ERROR) {
        session.inFile = 0;
        FatalHeaderCorrupt();
    }
}

} // namespace

uint32_t FirstCoveredByte(const unsigned char* prefix, uint32_t length, bool afterHeaders)
{
    if (!afterHeaders)
        return 0;
    if (length < DOS_LFANEW_OFFSET + 4)
        return length; // no DOS header: nothing left to cover, which the caller refuses
    uint32_t lfanew = ReadLe32(prefix + DOS_LFANEW_OFFSET);
    if (lfanew >= length)
        return length;
    uint32_t first = lfanew + PE_HEADERS_SIZE; // no overflow: length is below 2 GiB
    return first < length ? first : length;
}

void BlankSigningFields(unsigned char* prefix, uint32_t length)
{
    if (length < DOS_LFANEW_OFFSET + 4)
        return;
    uint32_t lfanew = ReadLe32(prefix + DOS_LFANEW_OFFSET);
    if (lfanew > length || length - lfanew < PE_HEADERS_SIZE)
        return;
    WriteLe32(prefix + lfanew + PE_CHECKSUM_OFFSET, 0);
    for (int i = 0; i < PE_CERTIFICATE_ENTRY_SIZE; ++i)
        prefix[lfanew + PE_CERTIFICATE_ENTRY_OFFSET + i] = 0;
}

namespace {

// Every reader takes the block by FindSfxConfig's rule: the one it finds in the file
// must be this image's own, byte for byte, or the host tools would read another.
bool IsOwnBlockFound(const unsigned char* prefix, uint32_t length, uint32_t* at)
{
    // The marker from the block itself: the image holds no second copy of it.
    *at = FindSfxConfig(prefix, length, (const unsigned char*)sfxConfigBlock + CFG_MARKER);
    if (*at >= SFX_BLOCK_TWICE)
        return false;
    for (int i = 0; i < SFX_CONFIG_SIZE; ++i)
        if (prefix[*at + i] != sfxConfigBlock[i])
            return false;
    return true;
}

// The CRC of the prefix as the builder computed it: the stored CRC field of the block
// and the fields that signing rewrites taken as zero, the bytes before the first
// covered byte left out.
bool PrefixCrcMatches(unsigned char* prefix, uint32_t length, uint32_t expected, uint32_t at)
{
    WriteLe32(prefix + at + CFG_STUB_CRC, 0);
    BlankSigningFields(prefix, length);

    uint32_t first = FirstCoveredByte(prefix, length, ConfigHas(SFX_CRC_AFTER_HEADERS));
    if (first >= length)
        return false; // nothing would be checked: not a file the builder made
    return CrcUpdate(0, prefix + first, length - first) == expected;
}

// The stub part, read whole: its block is found by the readers' rule and, unless the
// file was made without a self-check, its CRC matches.
void CheckStubPart(uint32_t length, uint32_t expected)
{
    if (length == 0 || length > 0x7FFFFFFF)
        FatalHeaderCorrupt();
    unsigned char* prefix = (unsigned char*)SysAlloc(length);
    if (!prefix)
        FatalHeaderCorrupt();
    uint32_t at;
    bool ok = SysSeekFile(session.inFile, 0, SEEK_FROM_START) == 0
        && SysReadFile(session.inFile, prefix, length) == (int)length && IsOwnBlockFound(prefix, length, &at)
        && (expected == 0 || PrefixCrcMatches(prefix, length, expected, at));
    SysFree(prefix);
    if (!ok)
        FatalHeaderCorrupt();
}

} // namespace

bool CheckEntryPoint()
{
    unsigned char headers[PE_HEADERS_SIZE];
    FileHandle file = SysOpenFile(app.exePath, OPEN_SHARE_DENY_NONE, app.exePathEncoding);
    if (file == FILE_ERROR)
        return false;
    bool ok = false;
    if (SysReadFile(file, headers, 64) == 64) {
        uint32_t lfanew = ReadLe32(headers + DOS_LFANEW_OFFSET);
        if (lfanew <= 0x7FFFFFFF && SysSeekFile(file, (long)lfanew, SEEK_FROM_START) == (long)lfanew
            && SysReadFile(file, headers, PE_HEADERS_SIZE) == PE_HEADERS_SIZE)
            ok = ReadLe32(headers + PE_ENTRY_POINT_OFFSET) == ConfigU32(CFG_ENTRY_POINT_RVA);
    }
    SysCloseFile(file);
    return ok;
}

void ReadHeaderTexts()
{
    uint32_t headerOffset = ConfigU32(CFG_HEADER_OFFSET);
    if (headerOffset == 0) {
        if (ConfigHas(SFX_RUN_PROGRAM))
            FatalHeaderCorrupt(); // the program line is missing
        return;
    }
    uint32_t archiveOffset = ConfigU32(CFG_ARCHIVE_OFFSET);
    bool runLine = ConfigHas(SFX_RUN_PROGRAM);
    bool utf8 = ConfigHas(SFX_TEXTS_UTF8);
    app.textEncoding = utf8 ? TEXT_UTF8 : TEXT_ANSI;
    // The program line (always UTF-8) follows the five texts.
    uint32_t textsMax = (utf8 ? SFX_TEXTS_UTF8_MAX : SFX_TEXTS_MAX) + (runLine ? TEXT_RUN_SIZE : 0);
    if (archiveOffset <= headerOffset || archiveOffset - headerOffset > textsMax || headerOffset > 0x7FFFFFFF)
        FatalHeaderCorrupt();
    int length = (int)(archiveOffset - headerOffset);
    if (session.spanned)
        RequestDisk(1, true);

    static char block[SFX_TEXTS_UTF8_MAX + TEXT_RUN_SIZE];
    if (SysSeekFile(session.inFile, (long)headerOffset, SEEK_FROM_START) != (long)headerOffset)
        FatalHeaderCorrupt();
    if (SysReadFile(session.inFile, block, (unsigned)length) != length)
        FatalHeaderCorrupt();

    const char* limit = block + length;
    const char* text
        = TakeHeaderString(block, limit, session.unzipFolder, utf8 ? TEXT_FOLDER_UTF8_SIZE : TEXT_FOLDER_SIZE);
    text = TakeHeaderString(text, limit, nullptr, 0);

    int messageSize = utf8 ? TEXT_MESSAGE_UTF8_SIZE : TEXT_MESSAGE_SIZE;
    const char* message = text;
    text = TakeHeaderString(text, limit, nullptr, 0);
    app.preExtractMessage = nullptr;
    if (message[0]) {
        app.preExtractMessage = (char*)SysAlloc((unsigned)messageSize);
        if (!app.preExtractMessage)
            FatalHeaderCorrupt();
        TakeHeaderString(message, limit, app.preExtractMessage, messageSize);
    }

    bool caption = ConfigHas(SFX_CAPTION);
    text = TakeHeaderString(
        text, limit, caption ? app.captionText : nullptr, utf8 ? TEXT_CAPTION_UTF8_SIZE : TEXT_CAPTION_SIZE);
    text = TakeHeaderString(text, limit, app.infoText, utf8 ? TEXT_INFO_UTF8_SIZE : TEXT_INFO_SIZE);
    if (runLine)
        TakeHeaderString(text, limit, app.runLine, TEXT_RUN_SIZE);
}

namespace {

void CheckEndRecord()
{
    uint32_t endRecordOffset = ConfigU32(CFG_END_RECORD_OFFSET);
    if (session.spanned || endRecordOffset == 0)
        return;
    unsigned char bytes[ZIP_SIGNATURE_SIZE];
    if (endRecordOffset > 0x7FFFFFFF
        || SysSeekFile(session.inFile, (long)endRecordOffset, SEEK_FROM_START) != (long)endRecordOffset
        || SysReadFile(session.inFile, bytes, ZIP_SIGNATURE_SIZE) != ZIP_SIGNATURE_SIZE || !SignatureIs(bytes, sigEnd))
        ShowFatal(MsgText(MSG_DAMAGED));
}

} // namespace
