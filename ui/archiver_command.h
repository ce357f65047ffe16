// How the registered archiver is started on the self-extractor: its program by full
// path (no search that a file named C:\Program.exe could win), and a command line that
// hands over the file where the registered command asks for it.
#pragma once

// The texts are in one encoding: the ANSI code page, or UTF-8 (three bytes to a
// character at most) when the stub's path needs it.
enum {
    REGISTRY_VALUE_SIZE = 261,
    LAUNCH_PROGRAM_SIZE = 3 * REGISTRY_VALUE_SIZE,
    LAUNCH_PATH_SIZE = 3 * 261, // the stub's own path (EXE_PATH_SIZE)
    ARCHIVER_COMMAND_SIZE = 1800,
};

struct ArchiverLaunch {
    char program[LAUNCH_PROGRAM_SIZE]; // the application name for CreateProcess
    char commandLine[ARCHIVER_COMMAND_SIZE];
};

// `registered` is the archiver's open command: its program, quoted or not (unquoted, a
// path with spaces ends after its ".exe"), then its arguments. The command line is the
// quoted program, then the arguments with each "%1" or "%L" (quoted or not) replaced
// by the quoted path; the quoted path is appended when they have no such placeholder.
// A spanned set of ".ZIP" volumes is handed over by the name of its ZIP volume.
// False when the program is not a full path, or the result does not fit.
bool BuildArchiverLaunch(const char* registered, const char* exePath, bool zipVolumes, ArchiverLaunch* launch);
