#include "extract/run_log.h"

#include "base/text.h"
#include "extract/app_state.h"
#include "extract/session.h"
#include "platform/platform.h"

namespace {

FileHandle logFile; // 0 while no log is open
char entryName[PATH_BUFFER_SIZE];
int entryEncoding;
bool entryUnderWay;
bool refusing; // the failure to come refuses the entry's name
int extractedCount, keptCount;
char utf8Text[3 * MSG_BUFFER_SIZE]; // any ANSI character takes at most 3 bytes in UTF-8

void Write(const char* text) { SysWriteFile(logFile, text, (unsigned)TextLength(text)); }

// A field: a tab first, then the text in UTF-8 with its line breaks and tabs as spaces.
void WriteField(const char* text, int encoding)
{
    if (encoding == TEXT_ANSI)
        SysAnsiToUtf8(text, utf8Text, sizeof utf8Text);
    else
        TextCopy(utf8Text, text, sizeof utf8Text);
    for (char* c = utf8Text; *c; ++c)
        if ((unsigned char)*c < ' ')
            *c = ' ';
    Write("\t");
    Write(utf8Text);
}

// The entry's line, with the message that ended it when there is one.
void EndEntry(const char* outcome, const char* text, int encoding)
{
    entryUnderWay = false;
    if (!logFile)
        return;
    Write(outcome);
    WriteField(entryName, entryEncoding);
    if (text)
        WriteField(text, encoding);
    Write("\r\n");
}

} // namespace

bool OpenRunLog(const char* path, int encoding)
{
    extractedCount = keptCount = 0; // what this log counts, not runs before it
    logFile = SysCreateFile(path, encoding);
    if (logFile != FILE_ERROR)
        return true;
    logFile = 0;
    return false;
}

void LogLine(const char* word, const char* text, int encoding)
{
    if (!logFile)
        return;
    Write(word);
    WriteField(text, encoding);
    Write("\r\n");
}

void LogEntryStart()
{
    TextCopy(entryName, session.entryPath, sizeof entryName);
    entryEncoding = session.nameUtf8 ? TEXT_UTF8 : TEXT_ANSI;
    entryUnderWay = true;
    refusing = false;
}

void LogEntryDone(bool kept)
{
    ++(kept ? keptCount : extractedCount);
    EndEntry(kept ? "kept" : "extracted", nullptr, 0);
}

void LogEntryRefused() { refusing = true; }

void LogFailure(const char* text, unsigned textType)
{
    int encoding = (textType & BOX_TEXT_UTF8) ? TEXT_UTF8 : TEXT_ANSI;
    if (entryUnderWay)
        EndEntry(refusing ? "refused" : "failed", text, encoding);
    else
        LogLine("error", text, encoding);
}

void LogRunEnd()
{
    if (entryUnderWay)
        EndEntry(app.exitCode == EXIT_CANCELLED ? "cancelled" : "failed", nullptr, 0);
}

void CloseRunLog()
{
    if (!logFile)
        return;
    static const char* const meanings[] = {"done", "cancelled", "damaged", "write failed"};
    char line[96];
    int code = app.exitCode;
    FormatText(line, sizeof line, "result\texit code %d\t%s\t%d extracted, %d kept\r\n", code,
        app.programRan ? "program" : meanings[code & 3], extractedCount, keptCount);
    Write(line);
    SysCloseFile(logFile);
    logFile = 0;
    extractedCount = keptCount = 0;
}
