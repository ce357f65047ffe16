// rawsfx: a self-extractor whose archive keeps every record exactly as the ZIP file
// has it (sfxmake rewrites names), so that tests can show the stub names as other
// tools and hand-made archives store them.
#include <cstdio>

#include "tools/sfxmake/builder.h"
#include "tools/sfxmake/zip_archive.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: rawsfx STUB.exe ARCHIVE.zip OUTPUT.exe\n");
        return 2;
    }
    try {
        BuildResult built = BuildSelfExtractor(ReadWholeFile(argv[1]), ReadWholeFile(argv[2]), {});
        WriteFileAtomically(argv[3], built.file);
    } catch (const BuildError& error) {
        std::fprintf(stderr, "rawsfx: %s\n", error.what());
        return 1;
    }
    return 0;
}
