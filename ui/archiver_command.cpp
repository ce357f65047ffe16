#include "ui/archiver_command.h"

#include "base/text.h"

void BuildArchiverCommand(const char* registered, const char* exePath, bool zipVolumes, char* command)
{
    TextCopy(command, registered, REGISTRY_VALUE_SIZE);
    char* space = command;
    while (*space && *space != ' ')
        ++space;
    space[0] = ' '; // the registered arguments (such as "%1") are dropped
    space[1] = 0;
    TextAppend(command, "\"", ARCHIVER_COMMAND_SIZE);
    TextAppend(command, exePath, ARCHIVER_COMMAND_SIZE);
    if (zipVolumes && TextLength(exePath) >= 3) {
        // The three characters before the closing quote: the stub's extension.
        char* end = command + TextLength(command);
        end[-3] = 'z';
        end[-2] = 'i';
        end[-1] = 'p';
    }
    TextAppend(command, "\"", ARCHIVER_COMMAND_SIZE);
}
