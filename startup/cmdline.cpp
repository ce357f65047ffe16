#include "startup/cmdline.h"

#include "base/text.h"
#include "extract/session.h"

CommandOptions commandLine;

namespace {

bool IsSwitch(char c) { return c == '-' || c == '/'; }

char* WordEnd(char* word)
{
    while (*word && *word != ' ')
        ++word;
    return word;
}

// Exactly name (upper case), up to end.
bool WordIs(const char* word, const char* end, const char* name)
{
    int length = TextLength(name);
    return end - word == length && TextStartsWith(word, name);
}

// name (upper case) in any case, up to end; the word is left as it is.
bool WordIsInAnyCase(const char* word, const char* end, const char* name, bool prefix)
{
    int length = TextLength(name);
    if (end - word < length || (!prefix && end - word != length))
        return false;
    for (int i = 0; i < length; ++i)
        if ((word[i] & 0xDF) != name[i])
            return false;
    return true;
}

// One of the switches read here, but "-info" (which keeps its case).
bool IsKnownSwitch(const char* word, const char* end)
{
    static const char* const exact[] = {"Y", "N", "Q", "P", "LOG"};
    if (WordIsInAnyCase(word, end, "AUTO", true) || WordIsInAnyCase(word, end, "NOAUTO", true))
        return true;
    for (const char* name : exact)
        if (WordIsInAnyCase(word, end, name, false))
            return true;
    return false;
}

char* SkipSpaces(char* at)
{
    while (*at == ' ')
        ++at;
    return at;
}

// The switches that may follow an unquoted AUTO folder, written with "/", which no
// folder name holds after a space.
bool IsTrailingSwitch(char* at)
{
    if (at[0] != '/')
        return false;
    char word[4];
    int length = 0;
    for (const char* c = at + 1; *c && *c != ' '; ++c)
        if (length < 3)
            word[length++] = (char)(*c & 0xDF);
        else
            return false;
    word[length] = 0;
    return WordIs(word, word + length, "Y") || WordIs(word, word + length, "N") || WordIs(word, word + length, "Q")
        || WordIs(word, word + length, "P") || WordIs(word, word + length, "LOG");
}

// The folder after AUTO: quoted, up to its closing quote; else to the end of the
// tail, spaces included, or to the spaces before a switch that follows it.
char* TakeFolder(char* at)
{
    at = SkipSpaces(at);
    if (!*at)
        return at;
    commandLine.folderGiven = true;
    if (*at == '"') {
        char* end = ++at;
        while (*end && *end != '"')
            ++end;
        char* next = *end ? end + 1 : end;
        *end = 0;
        TextCopy(commandLine.folder, at, FOLDER_BUFFER_SIZE);
        return next;
    }
    char* end = at;
    while (*end && !(end[0] == ' ' && IsTrailingSwitch(SkipSpaces(end))))
        ++end;
    char* next = end;
    if (*end) {
        *end = 0;
        next = end + 1;
    }
    TextCopy(commandLine.folder, at, FOLDER_BUFFER_SIZE);
    return next;
}

// The argument of P or LOG: quoted, or up to the next space. Null when there is none.
char* TakeArgument(char* at, const char** value)
{
    at = SkipSpaces(at);
    if (!*at)
        return at;
    bool quoted = *at == '"';
    if (quoted)
        ++at;
    *value = at;
    while (*at && *at != (quoted ? '"' : ' '))
        ++at;
    if (*at)
        *at++ = 0;
    return at;
}

} // namespace

void ParseCommandLine(char* tail, int encoding, bool textEndsSwitches)
{
    commandLine = CommandOptions {};
    commandLine.autoMode = -1;
    commandLine.encoding = encoding;
    char* at = tail;
    for (;;) {
        if (textEndsSwitches)
            at = SkipSpaces(at);
        if (textEndsSwitches && *at && !IsSwitch(*at)) {
            commandLine.arguments = at;
            return;
        }
        while (*at && !IsSwitch(*at))
            ++at;
        if (!*at)
            return;
        char* word = ++at;
        char* end = WordEnd(word);
        at = end;
        if (word[-1] == '-' && WordIs(word, end, "info")) {
            commandLine.info = true;
            continue;
        }
        if (word[-1] == '-' && WordIs(word, end, "-")) {
            commandLine.arguments = SkipSpaces(end);
            return;
        }
        if (!IsKnownSwitch(word, end)) {
            commandLine.arguments = word - 1; // as written, for the program of an installer
            return;
        }
        for (char* c = word; c < end; ++c)
            *c = (char)(*c & 0xDF);
        // AUTO and NOAUTO match by their start: "/automatic" is AUTO and the folder MATIC.
        bool noAuto = TextStartsWith(word, "NOAUTO");
        if (noAuto || TextStartsWith(word, "AUTO")) {
            if (commandLine.autoMode >= 0)
                return; // a second AUTO or NOAUTO: the first one holds
            commandLine.autoMode = noAuto ? 0 : 1;
            if (!noAuto)
                at = TakeFolder(word + 4);
        } else if (WordIs(word, end, "Y") || WordIs(word, end, "N")) {
            commandLine.overwrite = *word == 'Y' ? OVERWRITE_YES : OVERWRITE_NO;
        } else if (WordIs(word, end, "Q")) {
            commandLine.quiet = true;
        } else if (WordIs(word, end, "P")) {
            at = TakeArgument(end, &commandLine.password);
        } else if (WordIs(word, end, "LOG")) {
            at = TakeArgument(end, &commandLine.logPath);
        } else {
            return;
        }
    }
}
