// Installer mode: the program of the file's program line, started once every entry was
// extracted and checked, and the private temporary folder it may run in.
#pragma once

// Extracts into a new private folder under TEMP, showing only the meter in a small
// window with Cancel (nothing in a quiet run). A folder that cannot be made ends the
// program with EXIT_WRITE_FAILED.
void RunInTempFolder();
// Starts the program in the extraction folder by its full path, with its arguments
// and those of the command line; waits for it unless the file says not to, and takes
// its exit code. One that cannot be started ends the program with EXIT_WRITE_FAILED.
void RunProgram();
