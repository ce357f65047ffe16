// The run's log (/LOG): UTF-8, one line per entry and per message, fields separated by
// a tab, lines ended by CR LF, and a last line with the result:
//
//   folder     C:\dest
//   extracted  docs/a.txt
//   kept       docs/b.txt
//   failed     docs/c.txt   Can't create output file: C:\dest\docs\c.txt
//   refused    ../d.txt     The file name ../d.txt would be unzipped outside ...
//   message    (a box's text: a question, or one answered for a quiet run)
//   error      (a failure outside any entry, with its message)
//   result     exit code 3  write failed  2 extracted, 1 kept
//
// Every call does nothing while no log is open.
#pragma once

bool OpenRunLog(const char* path, int encoding); // false when the file cannot be made
void CloseRunLog(); // writes the result line from app.exitCode

// A line of its own: word, then text in the given encoding (TEXT_ANSI or TEXT_UTF8).
void LogLine(const char* word, const char* text, int encoding);

// The entry whose stored name is in session.entryPath is under way; it ends with its
// outcome, or with a failure that names it.
void LogEntryStart();
void LogEntryDone(bool kept); // extracted (a folder made), or an existing file kept
void LogEntryRefused(); // the failure that follows refuses the entry's name
// A failure's message (textType BOX_TEXT_UTF8 or 0): on the entry under way, or alone.
void LogFailure(const char* text, unsigned textType);
// A run that ended with an entry under way: that entry failed, or was cancelled.
void LogRunEnd();
