// sfxextract: extracts a Tarvik self-extractor on Linux or Windows with the stub's own engine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/printable.h"
#include "entry/host_runner.h"
#include "platform/host/host_seam.h"
#include "tools/common/host_os.h"
#include "tools/common/option_parser.h"
#include "tools/sfxmake/check.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

enum ExitCode { EXIT_DONE = 0, EXIT_BAD_INPUT = 1, EXIT_USAGE = 2 };

const char kUsage[] = "Usage: sfxextract [options] FILE.exe\n"
                      "       sfxextract -l FILE.exe\n"
                      "       sfxextract -t [-P PASSWORD] FILE.exe\n"
                      "\n"
                      "Extracts a self-extractor made by sfxmake with the stub's own engine, checking it\n"
                      "as the stub would.\n"
                      "\n"
                      "Options:\n"
                      "  -d, --folder FOLDER   extract into FOLDER (default: the current folder)\n"
                      "  -o, --overwrite       replace existing files; without it they are kept, whatever\n"
                      "                        the file's own overwrite setting\n"
                      "  -P, --password TEXT   password for encrypted entries\n"
                      "  --disks FOLDER        a spanned set: the folder that holds its disk folders disk1/,\n"
                      "                        disk2/, ... (default: the one above FILE.exe's folder, so\n"
                      "                        that disk1/FILE.exe finds disk2/ beside it)\n"
                      "  -l, --list            show the configuration and the entries; extract nothing\n"
                      "  -t, --test            extract into a temporary folder, check every CRC, report\n"
                      "  -q, --quiet           print nothing but errors\n"
                      "  -h, --help            show this help\n"
                      "  --version             show the version\n"
                      "\n"
                      "The file's preset folder (a Windows path), its unattended flag and its message are\n"
                      "not used: the files go to -d FOLDER or the current folder, and nobody is asked.\n"
                      "Nothing is written outside that folder or through a link in it: an existing link\n"
                      "or file is removed and a new file made in its place, and only with -o.\n"
                      "A disk prompt of a spanned set is answered with the next disk folder, whose name\n"
                      "gives its label (disk2/ carries \"PKBACK# 002\"); a missing disk ends the run.\n"
                      "\n"
                      "Exit codes: 0 done, 1 the file is damaged or extraction failed, 2 usage.\n";

enum class Action { EXTRACT, LIST, TEST };

struct CommandLine {
    HostRunOptions run;
    std::string password, file;
    Action action = Action::EXTRACT;
    bool quiet = false;
};

// --help and --version.
[[noreturn]] void PrintAndExit(const char* text)
{
    WriteText(stdout, text);
    std::exit(EXIT_DONE);
}

// A line about the file; texts in UTF-8, shown in every script on a Windows console.
void Say(FILE* stream, const std::string& text) { WriteText(stream, text + "\n"); }

[[noreturn]] void UsageError(const std::string& text)
{
    Say(stderr, "sfxextract: " + text + "\nTry 'sfxextract --help'.");
    std::exit(EXIT_USAGE);
}

// The arguments in UTF-8 (on Windows read as UTF-16 from the system).
CommandLine ParseArguments(int systemArgc, char** systemArgv)
{
    std::vector<std::string> arguments = ProgramArguments(systemArgc, systemArgv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    int argc = (int)arguments.size();
    char** argv = pointers.data();
    CommandLine line;
    line.run.unattended = true;
    using Value = const std::string&;
    std::vector<CommandOption> options = {
        {"help", 'h', false, [](Value) { PrintAndExit(kUsage); }},
        {"version", 0, false, [](Value) { PrintAndExit("sfxextract " TARVIK_VERSION "\n"); }},
        {"folder", 'd', true, [&](Value v) { line.run.folder = v; }},
        {"overwrite", 'o', false, [&](Value) { line.run.overwrite = true; }},
        {"password", 'P', true, [&](Value v) { line.password = v; }},
        {"disks", 0, true, [&](Value v) { line.run.disksFolder = v; }},
        {"list", 'l', false, [&](Value) { line.action = Action::LIST; }},
        {"test", 't', false, [&](Value) { line.action = Action::TEST; }},
        {"quiet", 'q', false, [&](Value) { line.quiet = true; }},
    };
    try {
        ReadCommandLine(argc, argv, options, [&](Value operand) {
            if (!line.file.empty())
                UsageError("more than one file: " + PrintableText(line.file) + " and " + PrintableText(operand));
            line.file = operand;
        });
    } catch (const OptionError& error) {
        UsageError(PrintableText(error.what()));
    }
    if (line.file.empty())
        UsageError("no file given");
    if (!line.password.empty())
        line.run.password = line.password.c_str();
    return line;
}

int Extract(const CommandLine& line)
{
    HostResetBoxes();
    HostRunResult run = HostRunSelfExtractor(line.file, line.run);
    for (const std::string& message : HostRunMessages(run))
        Say(stderr, "sfxextract: " + line.file + ": " + message);
    if (!run.started || run.code != 0)
        return EXIT_BAD_INPUT;
    if (line.quiet)
        return EXIT_DONE;
    std::string report = line.file + ": " + std::to_string(run.fileCount) + " file(s) extracted";
    if (run.keptCount)
        report += ", " + std::to_string(run.keptCount) + " existing file(s) kept (-o replaces them)";
    Say(stdout, report);
    return EXIT_DONE;
}

int Test(const CommandLine& line)
{
    CheckResult check = ExtractForCheck(line.file, line.password, line.run.disksFolder);
    RemoveCheckFolder(check.folder);
    if (!check.ok) {
        Say(stderr, "sfxextract: " + line.file + ": " + check.problem);
        return EXIT_BAD_INPUT;
    }
    if (!line.quiet)
        Say(stdout, line.file + ": OK, " + std::to_string(check.files) + " file(s) extract with correct CRCs");
    return EXIT_DONE;
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line = ParseArguments(argc, argv);
    try {
        switch (line.action) {
        case Action::LIST:
            ListSelfExtractor(line.file, stdout);
            return EXIT_DONE;
        case Action::TEST:
            return Test(line);
        case Action::EXTRACT:
            break;
        }
        return Extract(line);
    } catch (const BuildError& error) {
        Say(stderr, "sfxextract: " + std::string(error.what()));
        return EXIT_BAD_INPUT;
    }
}
