#include "extract/spanned.h"

#include "base/sfx_format.h"
#include "base/text.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/paths.h"
#include "extract/session.h"
#include "platform/platform.h"
#include "resources/messages.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Asks until a label can be read; Ignore takes the disk in the drive as the wanted one.
int ReadLabelOrAsk(const char* root, unsigned disk)
{
    int number = DiskNumberFromLabel(root);
    while (number == -1) {
        FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_BAD_LABEL), (int)disk);
        int answer = ShowBox(app.msgBuffer, kProgramTitle, BOX_ICONQUESTION | BOX_ABORTRETRYIGNORE);
        if (answer == ANSWER_ABORT)
            AbortRun();
        if (answer == ANSWER_IGNORE)
            return (int)disk;
        number = DiskNumberFromLabel(root);
    }
    return number;
}

} // namespace

int16_t DiskNumberFromLabel(const char* root)
{
    char label[LABEL_SIZE] = {};
    if (!SysVolumeLabel(root, label, LABEL_SIZE))
        return -1;
    label[LABEL_SIZE - 1] = 0;
    if (!TextStartsWith(label, SFX_DISK_LABEL_PREFIX))
        return -1;
    const char* c = label;
    while (*c && *c != '.' && *c != ' ')
        ++c;
    while (*c && !IsDigit(*c))
        ++c;
    if (!*c)
        return -1; // a separator but no number
    uint16_t number = 0;
    for (; IsDigit(*c); ++c)
        number = (uint16_t)(number * 10 + (*c - '0'));
    return (int16_t)number;
}

void VolumePath(const char* exePath, bool exeVolumes, char* path)
{
    TextCopy(path, exePath, VOLUME_PATH_SIZE - 4);
    char* name = (char*)NamePart(path);
    char* dot = nullptr;
    for (char* c = name; *c; ++c)
        if (*c == '.')
            dot = c;
    if (dot)
        *dot = 0;
    TextAppend(path, exeVolumes ? ".EXE" : ".ZIP", VOLUME_PATH_SIZE);
}

void RequestDisk(unsigned disk, bool exeVolumes)
{
    disk &= 0xFFFF;
    if (session.inFile) {
        SysCloseFile(session.inFile);
        session.inFile = 0;
    }
    char root[3] = {app.exePath[0], ':', 0};
    for (;;) {
        int number = ReadLabelOrAsk(root, disk);
        if (number == (int)disk)
            break;
        if (disk == 0)
            FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_INSERT_LAST_DISK), root);
        else
            FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_INSERT_DISK), (int)disk, root);
        if (!AskOkCancel(app.msgBuffer))
            AbortRun();
    }
    session.diskNumber = disk;
    char path[VOLUME_PATH_SIZE];
    VolumePath(app.exePath, exeVolumes, path);
    session.inFile = SysOpenFile(path, OPEN_SHARE_DENY_WRITE, app.exePathEncoding);
    if (session.inFile == FILE_ERROR) {
        session.inFile = 0;
        FatalHeaderCorrupt();
    }
}

void RequestNextDisk() { RequestDisk((session.diskNumber + 1) & 0xFFFF, session.exeVolumes != 0); }
