// Output paths: joining entry names to the destination, checking that they stay inside
// it, creating folders, and the overwrite question.
#pragma once

enum { JOIN_BUFFER_SIZE = 520, UNZIPPING_TEXT_SIZE = 211 };

// The text after the last slash or backslash (never the first character), or path.
const char* NamePart(const char* path);
bool PathExists(const char* path);
bool MakeFolder(const char* path); // true on failure
bool DriveExists(const char* path);
void AddSlash(char* path, int size);

// Ends the run with a message naming the entry when the name in entryPath could
// reach outside the destination folder: a ".." component, a colon (drive letters,
// streams), an empty name, or an absolute name once one leading separator is dropped.
void CheckEntryName();

bool JoinOutputPath(); // ends the run when the joined path does not fit entryPath
bool MakeFolders();
bool AskOverwrite();
void FormatUnzippingText(char* out);
void ShowUnzipping();

// The progress percentage of the run, 0 when the total is 0.
unsigned ProgressPercent();
