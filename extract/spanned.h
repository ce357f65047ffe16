// Spanned sets: one volume per removable disk, labelled "PKBACK# nnn", each named
// after the stub with ".EXE" or ".ZIP". The reader asks for the disks in turn.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

enum { LABEL_SIZE = 32, VOLUME_PATH_SIZE = EXE_PATH_SIZE + 4 };

// Has the user put disk `disk` (0: the last disk) in the drive, then opens its volume
// into inFile at position 0. Does not return when the user gives up or the volume
// cannot be opened.
void RequestDisk(unsigned disk, bool exeVolumes);
int16_t DiskNumberFromLabel(const char* root);
// The volume's name: exePath with the extension of its file name replaced, or added
// when the name has none.
void VolumePath(const char* exePath, bool exeVolumes, char* path);
// The next disk of the set; the sum is kept in 16 bits.
void RequestNextDisk();
