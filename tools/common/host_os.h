// What the host tools need of the operating system beyond standard C++: POSIX on
// Linux, the wide functions on Windows. Paths and texts are UTF-8 on both sides (a
// std::filesystem path is made with fs::u8path and read with u8string); files are C
// runtime descriptors.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
// UTF-8 to the UTF-16 of Windows' wide functions and back.
std::wstring WidePath(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);
#endif

// The program's arguments in UTF-8 (on Windows read again as UTF-16 from the system,
// since argv holds them in the ANSI code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);
// Writes text to a stream: to a Windows console through its wide function, so that
// every script shows; elsewhere the UTF-8 bytes as they are.
void WriteText(FILE* stream, const std::string& text);
// What printf would write, as a string (so that it can go through WriteText).
[[gnu::format(gnu_printf, 1, 0)]] inline std::string FormatText(const char* format, va_list arguments)
{
    va_list counting;
    va_copy(counting, arguments);
    int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (length <= 0)
        return std::string();
    std::string text((size_t)length + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.pop_back();
    return text;
}
// Whether a stream goes to a terminal (a console that takes control sequences).
bool IsTerminal(FILE* stream);

// The folder holding the running program; "." when it cannot be told.
std::string ExecutableFolder();
// The processors this process may run on.
int ProcessorCount();
// Where temporary folders go: $TMPDIR, else /tmp; on Windows the user's TEMP.
std::string TemporaryRoot();

// A file or folder as the system sees it, a link itself or what it leads to.
struct FileFacts {
    bool link = false; // a symbolic link (on Windows any reparse point: links, junctions)
    bool folder = false;
    bool regular = false;
    uint64_t size = 0;
    uint64_t device = 0, inode = 0; // the volume and the file's number on it
    int64_t mtime = 0; // seconds since 1970
    long mtimeNanoseconds = 0;
};
// Of a path (followLink false: a link itself), or of an open file; false with errno set.
bool PathFacts(const std::string& path, bool followLink, FileFacts& facts);
bool OpenFileFacts(int fd, FileFacts& facts);
// The path a link leads to when that is a regular file below root (both resolved to
// their real paths); "" otherwise.
std::string LinkTargetBelow(const std::string& link, const std::string& root);
// Opens a file for reading without following a link (errno ELOOP when path is one)
// and without waiting on a pipe; -1 with errno set.
int OpenNoFollow(const std::string& path);
// Whether a file can be made in folder (write and search permission).
bool FolderWritable(const std::string& folder);

// Reads (writes) up to count bytes at offset, whatever the file position; the count
// done, or -1 with errno set (never EINTR: an interrupted call is made again).
long long ReadAt(int fd, void* into, size_t count, uint64_t offset);
long long WriteAt(int fd, const void* from, size_t count, uint64_t offset);
// Copies count bytes of from, at offset at, to the end of to within the system, moving
// at on; the count done, or -1 with errno set (ENOSYS, EXDEV, EINVAL or EOPNOTSUPP where
// the system cannot, then the caller copies through a buffer; never EINTR).
long long CopyRange(int from, uint64_t& at, int to, size_t count);
// Cuts the file to size bytes.
bool TruncateFile(int fd, uint64_t size);

// A file for scratch data in folder that has no name (or loses it at once) and goes
// with its descriptor; -1 with errno set.
int OpenScratchFile(const std::string& folder);
// A new file beside path, under a name of its own that is set in temporary: made
// where nothing was, never through a link, runnable; -1 with errno set.
int CreateBeside(const std::string& path, std::string& temporary);
// Whether the file's data reached the disk.
bool FlushToDisk(int fd);
// Puts from in the place of to (which may exist) in one step.
bool RenameOver(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// A folder (errno EEXIST when something is there).
bool MakeFolder(const std::string& path);
// A new folder named prefix and six or more characters of its own, made where nothing
// was and open to this user only; "" with errno set.
std::string MakeTemporaryFolder(const std::string& prefix);

// Fills bytes from the system's secure source; "" or what went wrong.
std::string RandomBytes(uint8_t* bytes, size_t count);
