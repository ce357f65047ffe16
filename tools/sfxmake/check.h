// Checking a self-extractor before it ships: run the stub's own engine on it into a
// temporary folder, and compare what comes out with what went in.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/sfxmake/folder_archive.h"

struct CheckResult {
    bool ok = false;
    std::string problem; // what the engine said, when not ok
    std::string folder; // the temporary folder it extracted into
    int files = 0;
};

// Extracts into a fresh temporary folder, as nobody answers; RemoveCheckFolder removes
// result.folder. A spanned set's disks are the folders disk1/, disk2/, ... in
// disksFolder (empty: the folder above the file's).
// `progress` (may be empty) is told the share done, in percent, as the engine goes.
CheckResult ExtractForCheck(const std::string& path, const std::string& password, const std::string& disksFolder = "",
    const std::function<void(unsigned percent)>& progress = {});
// Removes the folder ExtractForCheck made.
void RemoveCheckFolder(const std::string& folder);
// "" when the extracted tree holds exactly the items, with their contents and times.
std::string CompareWithFolder(
    const std::string& extracted, const std::vector<FolderItem>& items, const FolderOptions& options);
// Prints the configuration, the header texts and the entries of a self-extractor.
void ListSelfExtractor(const std::string& path, FILE* out);
