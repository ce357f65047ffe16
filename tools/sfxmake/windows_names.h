// File names as Windows compares them: without regard to case, each UTF-16 unit
// upcased one to one, in every script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The unit as Windows upcases it in file names.
uint16_t WindowsUpcase(uint16_t unit);

// The UTF-8 name with every UTF-16 unit upcased (characters beyond the Basic
// Multilingual Plane, surrogate pairs to Windows, stay as they are).
std::string WindowsFolded(const std::string& utf8);

// Throws BuildError naming two entry names that Windows takes for one path (a
// folder's with its final '/'); each folder on an entry's way counts as a name, so
// that "Docs/a.txt" and "docs/b.txt" are refused as well as "Same.txt" and "same.TXT".
void CheckDistinctOnWindows(const std::vector<std::string>& utf8Names);
