// The command line that starts the registered archiver on the self-extractor.
#pragma once

enum { REGISTRY_VALUE_SIZE = 261, ARCHIVER_COMMAND_SIZE = 600 };

// `registered` is the archiver's registered open command; the result, in `command`
// (ARCHIVER_COMMAND_SIZE bytes), is its program part, one space and the quoted path.
// A spanned set of ".ZIP" volumes is handed over by the name of its ZIP volume.
void BuildArchiverCommand(const char* registered, const char* exePath, bool zipVolumes, char* command);
