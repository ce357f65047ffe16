// Output paths: joining entry names to the destination, checking that they stay inside
// it, creating folders, and the overwrite question.
#pragma once

#include "extract/session.h"

// The join works in a buffer with room to tell a path that does not fit entryPath;
// the unzipping text is message 34 with the last component of a 600-byte name.
enum { JOIN_BUFFER_SIZE = PATH_BUFFER_SIZE + 8, UNZIPPING_TEXT_SIZE = 611 };

// How the current entry's paths are encoded, for the seam (TEXT_ANSI or TEXT_UTF8),
// and the matching message box flag (BOX_TEXT_UTF8 or 0).
int EntryEncoding();
unsigned EntryTextType();

// The text after the last slash or backslash (never the first character), or path.
const char* NamePart(const char* path);
void AddSlash(char* path, int size);

// Ends the run with a message naming the entry when JudgeEntryName refuses the name
// in entryPath: message 40 when it could reach outside the destination folder,
// message 41 when Windows would not create it under that name; a UTF-8 name also
// when it is not valid UTF-8 (message 41) or longer than Windows allows.
void CheckEntryName();

// Both end the run when a path does not fit or a folder cannot be made. MakeFolders
// checks every path, but asks the system about a drive once per run and about folders
// only when they differ from the last path's; a run starts with ForgetMadeFolders.
void JoinOutputPath();
void ForgetMadeFolders();
void MakeFolders();
bool AskOverwrite();
void FormatUnzippingText(char* out);
void ShowUnzipping();

// The progress percentage of the run, 0 when the total is 0.
unsigned ProgressPercent();
