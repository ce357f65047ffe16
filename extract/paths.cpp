#include "extract/paths.h"

#include "base/sfx_format.h"
#include "base/text.h"
#include "base/utf8.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/config_block.h"
#include "extract/entry_name.h"
#include "extract/run_log.h"
#include "extract/session.h"
#include "platform/platform.h"
#include "resources/messages.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

[[noreturn]] void RefuseEntryName(int message = MSG_UNSAFE_NAME)
{
    LogEntryRefused();
    FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(message), session.displayPath);
    ShowFatal(app.msgBuffer, EntryTextType());
}

void CheckUnicodeName(const char* name)
{
    int units = Utf8WideLength(name);
    if (units < 0)
        RefuseEntryName(MSG_INVALID_NAME);
    if (units > ZIP_NAME_MAX)
        ShowFatal(MsgText(MSG_NAME_TOO_LONG));
}

// A name in the ANSI code page joins a UTF-8 destination in UTF-8 (from here on the
// entry's paths are UTF-8).
void NameToUtf8()
{
    char converted[PATH_BUFFER_SIZE];
    if (!SysAnsiToUtf8(session.entryPath, converted, sizeof converted))
        ShowFatal(MsgText(MSG_NAME_TOO_LONG));
    TextCopy(session.entryPath, converted, PATH_BUFFER_SIZE);
    TextCopy(session.displayPath, converted, PATH_BUFFER_SIZE);
    session.nameUtf8 = 1;
}

// The destination folder in the entry's encoding, in work.
bool CopyFolder(char* work, int size)
{
    bool folderUtf8 = SysFolderEncoding() == TEXT_UTF8;
    if (folderUtf8 && !session.nameUtf8)
        NameToUtf8();
    if (session.nameUtf8 && !folderUtf8)
        return SysAnsiToUtf8(session.unzipFolder, work, size);
    return TextCopy(work, session.unzipFolder, size);
}

// Ends the run when the system cannot create the path: too long for it (message 50),
// or a Unicode name its code page cannot hold (message 41, never a substitute name).
void CheckPathFits(const char* path)
{
    int check = SysCheckPath(path, EntryEncoding());
    if (check == PATH_TOO_LONG)
        ShowFatal(MsgText(MSG_NAME_TOO_LONG));
    if (check == PATH_NOT_HELD)
        RefuseEntryName(MSG_INVALID_NAME);
}

// Index just past the UNC server and share names, which are never created.
int SkipUncPrefix(const char* path)
{
    int at = 2;
    for (int part = 0; part < 2; ++part) {
        while (path[at] && !IsSeparator(path[at]))
            ++at;
        if (!path[at] || part == 1)
            break;
        ++at;
    }
    return at;
}

bool DriveExists(const char* path)
{
    char root[4] = {path[0], ':', '\\', 0};
    return SysDriveExists(root);
}

// What this run has made sure of on the disk. Entries come folder by folder and share
// the destination's drive, and each question to the system costs more than a small
// file (under Wine a question about a drive goes to another process).
struct MadeThisRun {
    char drive; // the drive letter found
    bool folderKnown;
    int folderEncoding;
    char folder[JOIN_BUFFER_SIZE]; // the last path whose folders were made, to its last separator
} made;

bool FoldersMadeLast(const char* path, int length)
{
    bool same = made.folderKnown && made.folderEncoding == EntryEncoding() && TextLength(made.folder) == length;
    for (int i = 0; same && i < length; ++i)
        same = made.folder[i] == path[i];
    return same;
}

void RememberFolders(const char* path, int length)
{
    for (int i = 0; i < length; ++i)
        made.folder[i] = path[i];
    made.folder[length] = 0;
    made.folderEncoding = EntryEncoding();
    made.folderKnown = true;
}

} // namespace

int EntryEncoding() { return session.nameUtf8 ? TEXT_UTF8 : TEXT_ANSI; }

unsigned EntryTextType() { return session.nameUtf8 ? (unsigned)BOX_TEXT_UTF8 : 0u; }

const char* NamePart(const char* path)
{
    int length = TextLength(path);
    for (int i = length - 1; i >= 1; --i)
        if (IsSeparator(path[i]))
            return path + i + 1;
    return path;
}

void AddSlash(char* path, int size)
{
    int length = TextLength(path);
    if (length > 0 && IsSeparator(path[length - 1]))
        return;
    TextAppend(path, "\\", size);
}

void CheckEntryName()
{
    const char* name = session.entryPath;
    if (session.nameUtf8)
        CheckUnicodeName(name);
    EntryNameVerdict verdict = JudgeEntryName(name, session.nameUtf8 != 0);
    if (verdict != NAME_SAFE)
        RefuseEntryName(verdict == NAME_OUTSIDE ? MSG_UNSAFE_NAME : MSG_INVALID_NAME);
}

void JoinOutputPath()
{
    if (session.unzipFolder[0]) {
        char work[JOIN_BUFFER_SIZE];
        bool fits = CopyFolder(work, sizeof work);
        AddSlash(work, sizeof work);
        const char* name = session.entryPath;
        if (IsSeparator(name[0]))
            ++name;
        fits = TextAppend(work, name, sizeof work) && fits;
        if (!fits || !TextCopy(session.entryPath, work, PATH_BUFFER_SIZE))
            ShowFatal(MsgText(MSG_NAME_TOO_LONG));
    }
    for (char* c = session.entryPath; *c; ++c)
        if (*c == '/')
            *c = '\\';
}

void ForgetMadeFolders()
{
    made.drive = 0;
    made.folderKnown = false;
}

void MakeFolders()
{
    char work[JOIN_BUFFER_SIZE];
    int length = TextLength(session.entryPath);
    if (length > 0 && IsSeparator(session.entryPath[length - 1])) {
        bool fits = CopyFolder(work, sizeof work);
        if (work[0])
            AddSlash(work, sizeof work);
        if (!TextAppend(work, session.entryPath, sizeof work) || !fits)
            ShowFatal(MsgText(MSG_NAME_TOO_LONG));
    } else {
        TextCopy(work, session.entryPath, sizeof work);
    }
    CheckPathFits(work);

    if (work[0] && work[1] == ':' && work[0] != made.drive) {
        if (!DriveExists(work)) {
            work[1] = 0;
            FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_BAD_DRIVE), work);
            ShowWriteFailure(app.msgBuffer);
        }
        made.drive = work[0];
    }

    const char* end = NamePart(work);
    int folderLength = (int)(end - work);
    if (FoldersMadeLast(work, folderLength))
        return;
    int at = IsSeparator(work[0]) && IsSeparator(work[1]) ? SkipUncPrefix(work) : 0;
    if (IsSeparator(work[at]))
        ++at;
    while (work + at < end) {
        while (work[at] && !IsSeparator(work[at]))
            ++at;
        if (!work[at])
            break;
        work[at] = 0;
        bool bareDrive = work[1] == ':' && at == 2;
        if (!SysPathExists(work, nullptr, EntryEncoding()) && !bareDrive && !SysMakeFolder(work, EntryEncoding())) {
            FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_CANT_MAKE_FOLDER), work);
            ShowWriteFailure(app.msgBuffer, EntryTextType());
        }
        work[at++] = '\\';
    }
    RememberFolders(work, folderLength);
}

// bytesDone * 100 / total exactly, in 32-bit arithmetic (the stub has no 64-bit
// division): whole multiples first, then the remainder's share by repeated addition
// modulo total, which never overflows.
unsigned ProgressPercent()
{
    uint32_t total = ConfigU32(CFG_TOTAL_SIZE);
    if (total == 0)
        return 0; // nothing to measure against: the meter stays where it is
    uint32_t done = session.bytesDone, remainder = done % total, share = 0, accumulated = 0;
    for (int i = 0; i < 100; ++i) {
        if (accumulated >= total - remainder) {
            accumulated -= total - remainder;
            ++share;
        } else {
            accumulated += remainder;
        }
    }
    return (unsigned)((done / total) * 100 + share) & 0xFFFF;
}

// A file that is not there yet is made at once (session.outFile): one call to the system
// where looking first and making it then took two. An encrypted entry's file is made only
// once its password has been checked, so a wrong one leaves nothing behind.
bool AskOverwrite()
{
    if (session.overwriteAnswer == OVERWRITE_YES || (session.overwriteAll && session.overwriteAnswer != OVERWRITE_NO))
        return true;
    if (!session.encrypted) {
        session.outFile = SysCreateNewFile(session.entryPath, EntryEncoding());
        if (session.outFile != FILE_ERROR)
            return true;
        session.outFile = 0;
    }
    if (!SysPathExists(session.entryPath, nullptr, EntryEncoding()))
        return true;
    if (session.overwriteAnswer == OVERWRITE_NO)
        return false;
    if (session.meterVisible)
        SysUpdateMeter(true, ProgressPercent(), true);
    TextCopy(session.displayPath, session.entryPath, PATH_BUFFER_SIZE);
    FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_ASK_OVERWRITE), session.displayPath);
    int answer = ShowBox(app.msgBuffer, kProgramTitle, BOX_YESNOCANCEL | EntryTextType());
    if (answer == ANSWER_CANCEL)
        TakeAbortPoint(ABORT_CANCEL);
    return answer == ANSWER_YES;
}

void FormatUnzippingText(char* out)
{
    FormatText(out, UNZIPPING_TEXT_SIZE, MsgText(MSG_UNZIPPING), NamePart(session.displayPath));
}

// The meter repaints the name itself, within moments (however small the files).
void ShowUnzipping()
{
    if (session.meterVisible) {
        SysUpdateMeter(true, ProgressPercent());
        return;
    }
    char text[UNZIPPING_TEXT_SIZE];
    FormatUnzippingText(text);
    SysShowStatus(text, EntryEncoding());
}
