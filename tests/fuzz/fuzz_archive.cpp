// libFuzzer target: one whole run over arbitrary archive bytes, as the stub would make
// it: the input is wrapped in the smallest file start-up accepts, and run through the
// host runner (start-up's sequence, then the walk) into a scratch folder that is
// emptied after each input.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/sfx_format.h"
#include "entry/host_runner.h"
#include "platform/host/host_seam.h"
#include "platform/platform.h"

namespace {

// Before the archive: a DOS header pointing at PE headers whose entry point is the
// one the configuration records (0), then the configuration block.
enum { PE_AT = 64, CONFIG_AT = PE_AT + PE_HEADERS_SIZE, ARCHIVE_AT = CONFIG_AT + SFX_CONFIG_SIZE };

std::vector<uint8_t> Prefix()
{
    std::vector<uint8_t> prefix(ARCHIVE_AT, 0);
    prefix[0] = 'M';
    prefix[1] = 'Z';
    WriteLe32(prefix.data() + DOS_LFANEW_OFFSET, PE_AT);
    const uint8_t marker[SFX_MARKER_SIZE] = {SFX_MARKER_BYTES};
    std::copy(marker, marker + SFX_MARKER_SIZE, prefix.begin() + CONFIG_AT);
    uint8_t* config = prefix.data() + CONFIG_AT;
    WriteLe32(config + CFG_ARCHIVE_OFFSET, ARCHIVE_AT); // no self-check; the end record is found per input
    WriteLe16(config + CFG_COMPLETE_MARK, 1);
    return prefix;
}

// The run's scratch file and folder, removed when the fuzzer ends. The name is kept
// in plain storage, which no destructor clears before the removal runs.
std::string Scratch()
{
    static char folder[64];
    if (!folder[0]) {
        std::snprintf(folder, sizeof folder, "/tmp/tarvik-fuzz-%d", (int)getpid());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            std::filesystem::remove(std::string(folder) + ".exe", ignored);
        });
    }
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> base = Prefix();
    std::vector<uint8_t> prefix = base;
    // The walk reads the archive against its central directory: point the block at
    // the input's last end record, as the builder points it at the archive's.
    for (size_t at = size; at >= ZIP_END_SIZE; --at)
        if (ReadLe32(data + at - ZIP_END_SIZE) == ZIP_END_SIGNATURE) {
            WriteLe32(prefix.data() + CONFIG_AT + CFG_END_RECORD_OFFSET, (uint32_t)(ARCHIVE_AT + at - ZIP_END_SIZE));
            break;
        }
    std::string file = Scratch() + ".exe";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write((const char*)prefix.data(), (std::streamsize)prefix.size());
        out.write((const char*)data, (std::streamsize)size);
    }
    std::filesystem::create_directories(Scratch() + "/out");

    HostRunOptions options;
    options.folder = Scratch() + "/out";
    options.overwrite = true;
    options.password = "fuzz";
    HostResetBoxes();
    HostSetFallbackAnswer(ANSWER_YES); // Yes to every question
    HostRunSelfExtractor(file, options);
    std::filesystem::remove_all(Scratch() + "/out");
    return 0;
}
