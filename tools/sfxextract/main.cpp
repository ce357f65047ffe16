// sfxextract: extracts a Tarvik self-extractor on Linux with the stub's own engine.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/printable.h"
#include "entry/host_runner.h"
#include "platform/host/host_seam.h"

namespace {

const char kUsage[] = "Usage: sfxextract [options] FILE.exe\n"
                      "\n"
                      "Extracts a self-extractor made by sfxmake with the stub's own engine, checking it\n"
                      "as the stub would.\n"
                      "\n"
                      "Options:\n"
                      "  -d FOLDER      extract into FOLDER (default: the current folder)\n"
                      "  -o             replace existing files; without it they are kept, whatever the\n"
                      "                 file's own overwrite setting\n"
                      "  -P PASSWORD    password for encrypted entries\n"
                      "  --disks FOLDER a spanned set: the folder that holds its disk folders disk1/,\n"
                      "                 disk2/, ... (default: the one above FILE.exe's folder, so that\n"
                      "                 disk1/FILE.exe finds disk2/ beside it)\n"
                      "  --help         show this help\n"
                      "\n"
                      "The file's preset folder (a Windows path), its unattended flag and its message are\n"
                      "not used: the files go to -d FOLDER or the current folder, and nobody is asked.\n"
                      "Nothing is written outside that folder or through a link in it: an existing link\n"
                      "or file is removed and a new file made in its place, and only with -o.\n"
                      "A disk prompt of a spanned set is answered with the next disk folder, whose name\n"
                      "gives its label (disk2/ carries \"PKBACK# 002\"); a missing disk ends the run.\n"
                      "\n"
                      "Exit codes: 0 done, 1 the file is damaged or extraction failed, 2 usage.\n";

} // namespace

int main(int argc, char** argv)
{
    HostRunOptions options;
    options.unattended = true;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "-d" && i + 1 < argc) {
            options.folder = argv[++i];
        } else if (arg == "-P" && i + 1 < argc) {
            options.password = argv[++i];
        } else if (arg == "--disks" && i + 1 < argc) {
            options.disksFolder = argv[++i];
        } else if (arg == "-o") {
            options.overwrite = true;
        } else if (file.empty() && !arg.empty() && arg[0] != '-') {
            file = arg;
        } else {
            std::fprintf(stderr, "sfxextract: bad argument %s\n%s", PrintableText(arg).c_str(), kUsage);
            return 2;
        }
    }
    if (file.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    HostResetBoxes();
    HostRunResult run = HostRunSelfExtractor(file, options);
    for (const std::string& message : HostRunMessages(run))
        std::fprintf(stderr, "sfxextract: %s: %s\n", file.c_str(), message.c_str());
    if (!run.started || run.code != 0)
        return 1;
    std::printf("%s: %d file(s) extracted", file.c_str(), run.fileCount);
    if (run.keptCount)
        std::printf(", %d existing file(s) kept (-o replaces them)", run.keptCount);
    std::printf("\n");
    return 0;
}
