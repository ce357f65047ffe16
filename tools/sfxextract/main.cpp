// sfxextract: extracts a Tarvik self-extractor on Linux with the stub's own engine.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/host_runner.h"
#include "platform/host/host_seam.h"
#include "platform/platform.h"

namespace {

const char kUsage[] = "Usage: sfxextract [options] FILE.exe\n"
                      "\n"
                      "Extracts a self-extractor made by sfxmake, checking it as the stub would.\n"
                      "\n"
                      "Options:\n"
                      "  -d FOLDER      extract into FOLDER (default: the file's preset folder, else here)\n"
                      "  -o             overwrite existing files without asking (else they are kept)\n"
                      "  -P PASSWORD    password for encrypted entries\n"
                      "  --help         show this help\n"
                      "\n"
                      "Exit codes: 0 done, 1 the file is damaged or extraction failed, 2 usage.\n";

} // namespace

int main(int argc, char** argv)
{
    HostRunOptions options;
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
        } else if (arg == "-o") {
            options.overwrite = true;
        } else if (file.empty() && arg[0] != '-') {
            file = arg;
        } else {
            std::fprintf(stderr, "sfxextract: bad argument %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (file.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    HostSetFallbackAnswer(ANSWER_NO); // overwrite questions: keep existing files unless -o
    HostRunResult run = HostRunSelfExtractor(file, options);
    for (const HostBox& box : HostBoxes())
        if (box.type != BOX_YESNOCANCEL) // overwrite questions answered No are not failures
            std::fprintf(stderr, "sfxextract: %s: %s\n", file.c_str(), box.text.c_str());
    if (!run.started || run.code != 0)
        return 1;
    std::printf("%s: %d file(s) extracted\n", file.c_str(), run.fileCount);
    return 0;
}
