#include "startup/cmdline.h"

#include "base/text.h"
#include "extract/session.h"
#include "resources/messages.h"

bool HasInfoOption(const char* tail)
{
    for (; *tail; ++tail)
        if (TextStartsWith(tail, "-info"))
            return true;
    return false;
}

void ParseCommandLine(char* tail)
{
    const char* autoWord = MsgText(MSG_WORD_AUTO);
    const char* noAutoWord = MsgText(MSG_WORD_NOAUTO);

    char* option = tail;
    while (*option && *option != '-' && *option != '/')
        ++option;
    if (!*option)
        return;
    ++option;

    int shortest = TextLength(autoWord) < TextLength(noAutoWord) ? TextLength(autoWord) : TextLength(noAutoWord);
    if (TextLength(option) < shortest)
        return;
    for (char* c = option; *c && *c != ' '; ++c)
        *c = (char)(*c & 0xDF);

    if (TextStartsWith(option, noAutoWord)) {
        session.autoMode = 0;
        return;
    }
    if (!TextStartsWith(option, autoWord))
        return;
    session.autoMode = 1;

    char* folder = option + TextLength(autoWord);
    while (*folder == ' ')
        ++folder;
    if (!*folder)
        return;
    bool quoted = *folder == '"';
    if (quoted)
        ++folder;
    TextCopy(session.unzipFolder, folder, FOLDER_BUFFER_SIZE);
    if (quoted)
        for (char* c = session.unzipFolder; *c; ++c)
            if (*c == '"') {
                *c = 0;
                break;
            }
}
