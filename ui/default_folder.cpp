#include "ui/default_folder.h"

#include "base/text.h"
#include "extract/app_state.h"
#include "extract/paths.h"
#include "extract/session.h"
#include "platform/platform.h"
#include "resources/messages.h"

bool FolderNameUnsupported(const char* text)
{
    if (!text || SysFolderEncoding() == TEXT_UTF8)
        return false; // no byte of a UTF-8 character is a separator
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

int ExpandFolderVariables(const char* text, char* out, int size, char* missing, int missingSize)
{
    int length = 0;
    out[0] = 0;
    for (const char* c = text; *c;) {
        const char* close = *c == '%' ? c + 1 : nullptr;
        while (close && *close && *close != '%')
            ++close;
        if (!close || !*close || close == c + 1) {
            // Not a variable: a lone percent sign, or "%%", is taken as it is.
            if (length + 1 >= size)
                return EXPAND_TOO_LONG;
            out[length++] = *c++;
            out[length] = 0;
            continue;
        }
        char name[VARIABLE_NAME_SIZE];
        int nameLength = (int)(close - c - 1);
        if (nameLength >= VARIABLE_NAME_SIZE)
            return EXPAND_TOO_LONG;
        for (int i = 0; i < nameLength; ++i)
            name[i] = c[1 + i];
        name[nameLength] = 0;
        int n = SysGetEnvironment(name, out + length, size - length);
        if (n <= 0) {
            out[length] = 0;
            TextCopy(missing, name, missingSize);
            return EXPAND_UNDEFINED;
        }
        if (n >= size - length)
            return EXPAND_TOO_LONG;
        length += n;
        c = close + 1;
    }
    return EXPAND_DONE;
}

bool TakeFolderPreset()
{
    char work[UNZIP_FOLDER_SIZE];
    if (!SysToFolderEncoding(app.folderPreset, app.textEncoding, work, sizeof work)) {
        TextCopy(app.msgBuffer, MsgText(MSG_UNSUPPORTED_FOLDER), MSG_BUFFER_SIZE);
        return false;
    }
    char missing[VARIABLE_NAME_SIZE];
    int result = ExpandFolderVariables(work, session.unzipFolder, UNZIP_FOLDER_SIZE, missing, sizeof missing);
    if (result == EXPAND_DONE)
        return true;
    session.unzipFolder[0] = 0;
    if (result == EXPAND_UNDEFINED)
        FormatText(app.msgBuffer, MSG_BUFFER_SIZE, MsgText(MSG_UNDEFINED_VARIABLE), work, missing);
    else
        TextCopy(app.msgBuffer, MsgText(MSG_NAME_TOO_LONG), MSG_BUFFER_SIZE);
    return false;
}
