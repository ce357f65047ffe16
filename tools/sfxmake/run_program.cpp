#include "tools/sfxmake/run_program.h"

#include <algorithm>

#include "base/utf8.h"

namespace {

// As Windows compares names: ASCII letters in any case, / and \ alike.
std::string ComparableName(std::string name)
{
    for (char& c : name) {
        if (c == '\\')
            c = '/';
        else if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    }
    return name;
}

bool HasParentPart(const std::string& name)
{
    std::string padded = "/" + name + "/";
    return padded.find("/../") != std::string::npos || padded.find("/./") != std::string::npos;
}

} // namespace

std::string ProgramOfRunLine(const std::string& line)
{
    if (!line.empty() && line[0] == '"') {
        size_t end = line.find('"', 1);
        return line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return line.substr(0, line.find(' '));
}

void CheckRunLine(const std::string& line, const std::vector<std::string>& names)
{
    if (Utf8WideLength(line.c_str()) < 0
        || std::any_of(line.begin(), line.end(), [](char c) { return (unsigned char)c < 0x20; }))
        throw BuildError("--run: the program line must be UTF-8 text without control characters");
    if (line[0] == '"' && line.find('"', 1) == std::string::npos)
        throw BuildError("--run: the program's closing quote is missing");
    std::string program = ComparableName(ProgramOfRunLine(line));
    if (program.empty() || program[0] == '/' || program.find(':') != std::string::npos || program.back() == '/'
        || HasParentPart(program))
        throw BuildError("--run: the program must be a file of the archive, named from its top folder");
    for (const std::string& name : names)
        if (ComparableName(name) == program)
            return;
    throw BuildError("--run: the archive holds no file " + ProgramOfRunLine(line));
}

void CheckRunLine(const std::string& line, const ZipArchive& archive)
{
    std::vector<std::string> names;
    for (const ZipEntry& entry : archive.entries)
        names.push_back(entry.name);
    CheckRunLine(line, names);
}
