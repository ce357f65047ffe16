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

// Replaces every %NAME% in text by the value of the environment variable NAME (in
// the folder's encoding), as Windows does for a folder preset; a percent sign that
// starts no variable stays. EXPAND_UNDEFINED names the first variable that is not set
// in missing, so that no folder is ever made under a literal %NAME%.
enum { VARIABLE_NAME_SIZE = 128 };
enum ExpandResult { EXPAND_DONE = 0, EXPAND_UNDEFINED = 1, EXPAND_TOO_LONG = 2 };
int ExpandFolderVariables(const char* text, char* out, int size, char* missing, int missingSize);

// Fills session.unzipFolder from the header's preset (app.folderPreset, in
// app.textEncoding): in the folder's encoding, its variables expanded. False when it
// cannot be (a code page that cannot hold it exactly, a variable not set, too long),
// with the message, in the folder's encoding, in app.msgBuffer.
bool TakeFolderPreset();
