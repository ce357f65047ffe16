// What the host tools need of the operating system beyond standard C++: POSIX on
// Linux, the wide functions on Windows. Paths and texts are UTF-8 on both sides;
// files are C runtime descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
// UTF-8 to the UTF-16 of Windows' wide functions and back.
std::wstring WidePath(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);
#endif

// Reads (writes) up to count bytes at offset, whatever the file position; the count
// done, or -1 with errno set.
long long ReadAt(int fd, void* into, size_t count, uint64_t offset);
long long WriteAt(int fd, const void* from, size_t count, uint64_t offset);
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

// Fills bytes from the system's secure source; "" or what went wrong.
std::string RandomBytes(uint8_t* bytes, size_t count);
