// The installer's private folder under TEMP.
#pragma once

// Makes a new folder with a name nobody can guess under the user's TEMP, into folder
// (FOLDER_BUFFER_SIZE bytes, the ANSI code page). On the NT family only the user and
// SYSTEM may write to it. False when it cannot be made; folder then names TEMP.
bool MakeTempFolder(char* folder);
// Removes the folder made and everything in it; nothing when none was made.
void RemoveTempFolder();
