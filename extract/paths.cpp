#include "extract/paths.h"

#include "extract/session.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "resources/messages.h"
#include "startup/abort.h"
#include "startup/app_state.h"
#include "startup/config.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// "..", and the forms Windows turns into it by dropping trailing dots and spaces
// from a path component (".. ", "...", ". ."): dots and spaces with two dots or more.
bool IsParentComponent(const char* part, const char* end)
{
    int dots = 0;
    for (const char* c = part; c < end; ++c) {
        if (*c != '.' && *c != ' ')
            return false;
        dots += *c == '.';
    }
    return dots >= 2;
}

[[noreturn]] void RefuseEntryName()
{
    FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_UNSAFE_NAME), session.displayPath);
    ShowFatal(app.msgBuffer);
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

} // namespace

const char* NamePart(const char* path)
{
    int length = TextLength(path);
    for (int i = length - 1; i >= 1; --i)
        if (IsSeparator(path[i]))
            return path + i + 1;
    return path;
}

bool PathExists(const char* path) { return SysPathExists(path, nullptr); }

bool MakeFolder(const char* path) { return !SysMakeFolder(path); }

bool DriveExists(const char* path)
{
    char root[4] = {path[0], ':', '\\', 0};
    return SysDriveExists(root);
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
    if (IsSeparator(name[0]))
        ++name;
    if (!name[0] || IsSeparator(name[0]))
        RefuseEntryName();
    for (const char* c = name; *c; ++c)
        if (*c == ':')
            RefuseEntryName();
    for (const char* part = name; *part;) {
        const char* end = part;
        while (*end && !IsSeparator(*end))
            ++end;
        if (IsParentComponent(part, end))
            RefuseEntryName();
        part = *end ? end + 1 : end;
    }
}

bool JoinOutputPath()
{
    if (session.unzipFolder[0]) {
        char work[JOIN_BUFFER_SIZE];
        TextCopy(work, session.unzipFolder, sizeof work);
        AddSlash(work, sizeof work);
        const char* name = session.entryPath;
        if (IsSeparator(name[0]))
            ++name;
        TextAppend(work, name, sizeof work);
        if (!TextCopy(session.entryPath, work, PATH_BUFFER_SIZE))
            ShowFatal(MsgText(MSG_NAME_TOO_LONG));
    }
    for (char* c = session.entryPath; *c; ++c)
        if (*c == '/')
            *c = '\\';
    return true;
}

bool MakeFolders()
{
    char work[JOIN_BUFFER_SIZE];
    int length = TextLength(session.entryPath);
    if (length > 0 && IsSeparator(session.entryPath[length - 1])) {
        TextCopy(work, session.unzipFolder, sizeof work);
        if (work[0])
            AddSlash(work, sizeof work);
        TextAppend(work, session.entryPath, sizeof work);
    } else {
        TextCopy(work, session.entryPath, sizeof work);
    }

    if (work[0] && work[1] == ':' && !DriveExists(work)) {
        work[1] = 0;
        FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_BAD_DRIVE), work);
        ShowFatal(app.msgBuffer);
    }

    int at = IsSeparator(work[0]) && IsSeparator(work[1]) ? SkipUncPrefix(work) : 0;
    if (IsSeparator(work[at]))
        ++at;
    const char* end = NamePart(work);
    while (work + at < end) {
        while (work[at] && !IsSeparator(work[at]))
            ++at;
        if (!work[at])
            break;
        work[at] = 0;
        bool bareDrive = work[1] == ':' && at == 2;
        if (!PathExists(work) && !bareDrive && MakeFolder(work)) {
            FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_CANT_MAKE_FOLDER), work);
            ShowFatal(app.msgBuffer);
        }
        work[at++] = '\\';
    }
    return true;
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

bool AskOverwrite()
{
    if (session.overwriteAll || !PathExists(session.entryPath))
        return true;
    if (session.meterVisible)
        SysUpdateMeter(true, ProgressPercent());
    TextCopy(session.displayPath, session.entryPath, PATH_BUFFER_SIZE);
    char question[320];
    FormatText(question, sizeof question, MsgText(MSG_ASK_OVERWRITE), session.displayPath);
    int answer = SysMessageBox(question, kProgramTitle, BOX_YESNOCANCEL);
    if (answer == ANSWER_CANCEL)
        TakeAbortPoint(ABORT_CANCEL);
    return answer == ANSWER_YES;
}

void FormatUnzippingText(char* out)
{
    FormatText(out, UNZIPPING_TEXT_SIZE, MsgText(MSG_UNZIPPING), NamePart(session.displayPath));
}

void ShowUnzipping()
{
    char text[UNZIPPING_TEXT_SIZE];
    FormatUnzippingText(text);
    if (!session.meterVisible)
        SysShowStatus(text);
}
