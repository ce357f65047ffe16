#include "ui/default_folder.h"

#include "base/text.h"
#include "extract/paths.h"
#include "extract/session.h"
#include "platform/platform.h"
#include "resources/messages.h"

bool FolderNameUnsupported(const char* text)
{
    if (!text)
        return false;
    for (const char* c = text; *c;) {
        const char* next = SysCharNext(c);
        if (next - c > 1)
            for (const char* b = c; b < next; ++b)
                if (*b == '/' || *b == '\\')
                    return true;
        c = next;
    }
    return false;
}

void TrimSlash(char* text)
{
    int length = TextLength(text);
    if (length > 2 && text[length - 1] == '\\' && text[length - 2] != '\\' && text[length - 2] != ':')
        text[length - 1] = 0;
}

bool TryEnvFolder(const char* name, char* work)
{
    int n = SysGetEnvironment(name, work, FOLDER_BUFFER_SIZE);
    return n >= 1 && n <= FOLDER_BUFFER_SIZE - 1 && !FolderNameUnsupported(work);
}

bool EnsureTempFolder(char* work)
{
    AddSlash(work, FOLDER_WORK_SIZE);
    TextAppend(work, MsgText(MSG_TEMP), FOLDER_WORK_SIZE);
    bool isFolder = false;
    if (!SysPathExists(work, &isFolder))
        return SysMakeFolder(work);
    return isFolder;
}

bool TryWindowsTemp(char* work)
{
    int n = SysWindowsDirectory(work, WINDOWS_DIRECTORY_LIMIT);
    if (n == 0 || n >= WINDOWS_DIRECTORY_LIMIT)
        return false;
    return EnsureTempFolder(work) && !FolderNameUnsupported(work);
}

bool DefaultFolder(char* buffer)
{
    char work[FOLDER_WORK_SIZE];
    if (!TryEnvFolder("TMP", work) && !TryEnvFolder("TEMP", work) && !TryWindowsTemp(work))
        return false;
    TrimSlash(work);
    TextCopy(buffer, work, FOLDER_BUFFER_SIZE);
    return true;
}
