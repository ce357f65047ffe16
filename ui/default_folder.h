// The default destination (TMP, TEMP, or the Windows TEMP folder) and the check that
// refuses folder names the ANSI path functions would cut in the wrong place.
#pragma once

enum { FOLDER_WORK_SIZE = 264, WINDOWS_DIRECTORY_LIMIT = 250 };

bool DefaultFolder(char* buffer); // buffer holds FOLDER_BUFFER_SIZE bytes
bool FolderNameUnsupported(const char* text);
bool TryEnvFolder(const char* name, char* work);
bool TryWindowsTemp(char* work);
bool EnsureTempFolder(char* work);
void TrimSlash(char* text);
