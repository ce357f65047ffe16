// The command line: switches after "-" or "/", in any case but "-info". "AUTO" (with
// an optional folder) or "NOAUTO", Y, N, Q, P with a password or @file, LOG with a file.
// The first switch may follow other text; each later one follows the one before; a
// word that is none of these ends the reading.
#pragma once

#include "platform/platform.h"

struct CommandOptions {
    bool info; // "-info", as a word of its own (case as written)
    int autoMode; // -1 when not given, else 0 (NOAUTO) or 1 (AUTO); the first one counts
    bool folderGiven;
    char folder[FOLDER_BUFFER_SIZE]; // after AUTO; cut to fit
    int overwrite; // an OverwriteAnswer: /Y or /N, the last one given
    bool quiet; // /Q
    const char* password; // /P: the text, or "@" and a file; points into the tail
    const char* logPath; // /LOG; points into the tail
    int encoding; // of the tail and so of folder, password and logPath: TEXT_ANSI or TEXT_UTF8
    // What follows the switches, for an installer's program: from the word that ended
    // the reading, or after "--"; null when the switches ran to the end.
    const char* arguments;
};

extern CommandOptions commandLine;

// Fills commandLine from the tail (what follows the program's name). Upper-cases each
// switch word in place and ends the arguments of P and LOG with a NUL there. With
// textEndsSwitches (an installer) text that is no switch ends the reading as well,
// instead of being passed over.
void ParseCommandLine(char* tail, int encoding = TEXT_ANSI, bool textEndsSwitches = false);
