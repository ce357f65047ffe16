// The files and folders a run makes on its way (the output under a temporary name,
// the check's extraction folder): removed when the run fails, and when SIGINT,
// SIGTERM or SIGHUP stops it (on Windows Ctrl+C, Ctrl+Break or closing the console),
// so that nothing half-made stays behind.
#pragma once

#include <string>

// Installs the signal handlers (the console handler); once, before anything temporary is made.
void RemoveTemporariesOnSignal();
// Marks a file or a folder (with all it holds) as temporary; at most a few at once.
void AddTemporary(const std::string& path);
// It is no longer temporary (kept, or removed already).
void ForgetTemporary(const std::string& path);
// Whether the user or the system asked the program to stop (on Windows, where the
// program goes on while its console handler cleans up; a signal ends it at once).
bool StopRequested();
// Removes every temporary file and folder still marked.
void RemoveTemporaries();
