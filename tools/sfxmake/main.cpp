// sfxmake: turns a ZIP archive into a Tarvik self-extractor.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "startup/sfx_format.h"
#include "tools/sfxmake/builder.h"
#include "tools/sfxmake/spanning.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

enum ExitCode { EXIT_DONE = 0, EXIT_BAD_INPUT = 1, EXIT_USAGE = 2 };

const char kUsage[] =
    "Usage: sfxmake [options] INPUT.zip -o OUTPUT.exe\n"
    "\n"
    "Makes a self-extractor for 32-bit Windows from a ZIP archive.\n"
    "\n"
    "Options:\n"
    "  -o FILE              the self-extractor to write (required)\n"
    "  --stub FILE          the stub to use (default: sfxstub.exe beside sfxmake)\n"
    "  --folder TEXT        destination folder preset (\".\" is the self-extractor's folder)\n"
    "  --message TEXT       a message shown before the dialog\n"
    "  --ask yes-no|ok-cancel  make that message a question; No or Cancel ends the program\n"
    "  --caption TEXT       caption of the message and of --title\n"
    "  --title              use the caption as the dialog's title\n"
    "  --info TEXT          text shown by running the self-extractor with -info\n"
    "  --overwrite          tick \"Overwrite files without prompting\" by default\n"
    "  --auto               unzip without waiting for the user, then close\n"
    "  --crc-after-headers  leave the PE headers out of the self-check\n"
    "  --no-self-check      make no self-check at start\n"
    "  --span SIZE          spread the archive over disks of SIZE bytes each (1457664 for\n"
    "                       a 1.44 MB floppy): writes disk1/, disk2/, ... beside OUTPUT\n"
    "  --exe-volumes        with --span: name the volumes .EXE instead of .ZIP\n"
    "  --help               show this help\n"
    "  --version            show the version\n"
    "\n"
    "Example:\n"
    "  sfxmake --folder \"C:\\Program Files\\Demo\" --overwrite demo.zip -o demo.exe\n"
    "\n"
    "Exit codes: 0 done, 1 bad input, 2 usage error.\n";

struct CommandLine {
    std::string input;
    std::string output;
    std::string stub;
    BuildOptions options;
    SpanOptions span;
};

[[noreturn]] void UsageError(const std::string& text)
{
    std::fprintf(stderr, "sfxmake: %s\nTry 'sfxmake --help'.\n", text.c_str());
    std::exit(EXIT_USAGE);
}

std::string DefaultStubPath(const char* argv0)
{
    std::string self;
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    self = n > 0 ? std::string(buffer, (size_t)n) : std::string(argv0);
    size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "sfxstub.exe";
}

CommandLine ParseArguments(int argc, char** argv)
{
    CommandLine line;
    line.stub = DefaultStubPath(argv[0]);
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            UsageError(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(EXIT_DONE);
        } else if (arg == "--version") {
            std::printf("sfxmake %s\n", TARVIK_VERSION);
            std::exit(EXIT_DONE);
        } else if (arg == "-o" || arg == "--output") {
            line.output = value(i);
        } else if (arg == "--stub") {
            line.stub = value(i);
        } else if (arg == "--folder") {
            line.options.folder = value(i);
        } else if (arg == "--message") {
            line.options.message = value(i);
        } else if (arg == "--caption") {
            line.options.caption = value(i);
        } else if (arg == "--info") {
            line.options.info = value(i);
        } else if (arg == "--ask") {
            std::string kind = value(i);
            if (kind == "yes-no")
                line.options.flags |= SFX_MSG_QUERY;
            else if (kind == "ok-cancel")
                line.options.flags |= SFX_MSG_QUERY | SFX_MSG_OKCANCEL;
            else
                UsageError("--ask takes yes-no or ok-cancel, not '" + kind + "'");
        } else if (arg == "--title") {
            line.options.flags |= SFX_TITLE;
        } else if (arg == "--overwrite") {
            line.options.flags |= SFX_OVERWRITE;
        } else if (arg == "--auto") {
            line.options.flags |= SFX_AUTO;
        } else if (arg == "--crc-after-headers") {
            line.options.flags |= SFX_CRC_AFTER_HEADERS;
        } else if (arg == "--no-self-check") {
            line.options.selfCheck = false;
        } else if (arg == "--span") {
            std::string size = value(i);
            char* end = nullptr;
            unsigned long bytes = std::strtoul(size.c_str(), &end, 10);
            if (size.empty() || *end || bytes < 4096 || bytes > 0x7FFFFFFF)
                UsageError("--span takes a disk size in bytes (4096 or more), not '" + size + "'");
            line.span.diskSize = (uint32_t)bytes;
        } else if (arg == "--exe-volumes") {
            line.span.exeVolumes = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            UsageError("unknown option " + arg);
        } else if (line.input.empty()) {
            line.input = arg;
        } else {
            UsageError("more than one input: " + line.input + " and " + arg);
        }
    }
    if (line.input.empty())
        UsageError("no input archive given");
    if (line.output.empty())
        UsageError("no output given (-o OUTPUT.exe)");
    if (line.options.message.empty() && (line.options.flags & SFX_MSG_QUERY))
        UsageError("--ask needs --message");
    if (line.span.exeVolumes && !line.span.diskSize)
        UsageError("--exe-volumes needs --span");
    return line;
}

std::string FileName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes disk1/, disk2/, ... beside the output and says which label each disk needs.
void WriteSpannedSet(const CommandLine& line, const std::vector<SpannedFile>& files)
{
    size_t slash = line.output.rfind('/');
    std::string folder = slash == std::string::npos ? "." : line.output.substr(0, slash);
    for (const SpannedFile& file : files) {
        std::string disk = folder + "/disk" + std::to_string(file.disk);
        if (mkdir(disk.c_str(), 0755) != 0 && errno != EEXIST)
            throw BuildError(disk + ": cannot create: " + std::strerror(errno));
        WriteFileAtomically(disk + "/" + file.name, file.bytes);
    }
    int disks = files.back().disk;
    std::printf("%s: a set of %d disk(s) in %s/disk1 to disk%d\n", line.output.c_str(), disks, folder.c_str(), disks);
    for (int disk = 1; disk <= disks; ++disk) {
        std::printf("  disk %d: label \"%s\":", disk, DiskLabel(disk).c_str());
        for (const SpannedFile& file : files)
            if (file.disk == disk)
                std::printf(" %s (%zu bytes)", file.name.c_str(), file.bytes.size());
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line = ParseArguments(argc, argv);
    std::string concerning = line.input;
    try {
        std::vector<uint8_t> zip = ReadWholeFile(line.input);
        concerning = line.stub;
        std::vector<uint8_t> stub = ReadWholeFile(line.stub);
        concerning = line.input;
        if (line.span.diskSize) {
            WriteSpannedSet(line, BuildSpannedSet(stub, zip, line.options, line.span, FileName(line.output)));
            return EXIT_DONE;
        }
        BuildResult result = BuildSelfExtractor(stub, zip, line.options);
        concerning = line.output;
        WriteFileAtomically(line.output, result.file);
        std::printf("%s: %zu bytes (archive at %u, stub %u bytes)\n", line.output.c_str(), result.file.size(),
                    result.archiveOffset, (unsigned)stub.size());
        return EXIT_DONE;
    } catch (const BuildError& error) {
        std::string text = error.what();
        if (text.rfind(concerning, 0) != 0)
            text = concerning + ": " + text;
        std::fprintf(stderr, "sfxmake: %s\n", text.c_str());
        return EXIT_BAD_INPUT;
    }
}
