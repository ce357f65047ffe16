// Installer mode: the program line ("PROGRAM [ARGUMENTS]") that the self-extractor
// runs after a complete extraction, split as the stub splits it.
#pragma once

#include <string>
#include <vector>

#include "tools/sfxmake/zip_archive.h"

// The program: quoted up to its closing quote, else up to the first space.
std::string ProgramOfRunLine(const std::string& line);

// Throws BuildError unless the line is valid UTF-8 without control characters and its
// program is a file of the archive (a relative name, in any case, / or \ between parts).
void CheckRunLine(const std::string& line, const std::vector<std::string>& names);
void CheckRunLine(const std::string& line, const ZipArchive& archive);
