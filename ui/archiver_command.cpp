#include "ui/archiver_command.h"

#include "base/text.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// An unquoted program ends after the first ".exe" followed by a space or the end, so
// that a path with spaces stays whole; without one, at the first space.
const char* UnquotedProgramEnd(const char* text)
{
    for (const char* c = text; *c; ++c)
        if (c[0] == '.' && Lower(c[1]) == 'e' && Lower(c[2]) == 'x' && Lower(c[3]) == 'e' && (c[4] == ' ' || !c[4]))
            return c + 4;
    const char* end = text;
    while (*end && *end != ' ')
        ++end;
    return end;
}

// A drive letter with its root, or a UNC path: never looked up in the current folder.
bool IsFullPath(const char* path)
{
    bool drive = path[0] && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return drive || (path[0] == '\\' && path[1] == '\\');
}

bool IsPlaceholder(const char* c) { return c[0] == '%' && (c[1] == '1' || c[1] == 'L' || c[1] == 'l'); }

// Copies the arguments into the command line with the quoted path for each placeholder.
bool AppendArguments(char* line, const char* arguments, const char* quotedPath)
{
    bool handed = false, fits = true;
    char one[2] = {0, 0};
    for (const char* c = arguments; *c;) {
        int skip = c[0] == '"' && IsPlaceholder(c + 1) && c[3] == '"' ? 4 : IsPlaceholder(c) ? 2 : 0;
        if (skip) {
            fits = TextAppend(line, quotedPath, ARCHIVER_COMMAND_SIZE) && fits;
            handed = true;
            c += skip;
            continue;
        }
        one[0] = *c++;
        fits = TextAppend(line, one, ARCHIVER_COMMAND_SIZE) && fits;
    }
    if (!handed) {
        fits = TextAppend(line, " ", ARCHIVER_COMMAND_SIZE) && fits;
        fits = TextAppend(line, quotedPath, ARCHIVER_COMMAND_SIZE) && fits;
    }
    return fits;
}

} // namespace

bool BuildArchiverLaunch(const char* registered, const char* exePath, bool zipVolumes, ArchiverLaunch* launch)
{
    const char* start = registered;
    const char* end;
    if (*start == '"') {
        ++start;
        end = start;
        while (*end && *end != '"')
            ++end;
        if (!*end)
            return false; // no closing quote
    } else {
        end = UnquotedProgramEnd(start);
    }
    int length = (int)(end - start);
    if (length >= LAUNCH_PROGRAM_SIZE)
        return false;
    TextCopy(launch->program, start, length + 1);
    if (!IsFullPath(launch->program))
        return false;
    const char* arguments = *end == '"' ? end + 1 : end;

    char quotedPath[LAUNCH_PATH_SIZE + 3] = "\"";
    if (!TextAppend(quotedPath, exePath, LAUNCH_PATH_SIZE + 1))
        return false;
    int pathEnd = TextLength(quotedPath);
    if (zipVolumes && pathEnd > 3) {
        // The last three characters: the stub's extension.
        quotedPath[pathEnd - 3] = 'z';
        quotedPath[pathEnd - 2] = 'i';
        quotedPath[pathEnd - 1] = 'p';
    }
    TextAppend(quotedPath, "\"", sizeof quotedPath);

    TextCopy(launch->commandLine, "\"", ARCHIVER_COMMAND_SIZE);
    TextAppend(launch->commandLine, launch->program, ARCHIVER_COMMAND_SIZE);
    TextAppend(launch->commandLine, "\"", ARCHIVER_COMMAND_SIZE);
    return AppendArguments(launch->commandLine, arguments, quotedPath);
}
