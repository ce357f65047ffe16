// libFuzzer target: one whole extraction run over arbitrary archive bytes, as the
// stub would walk them, into a scratch folder that is emptied after each input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "codec/crc32.h"
#include "extract/session.h"
#include "extract/walk.h"
#include "platform/host/host_seam.h"
#include "platform/text.h"
#include "resources/packed.h"
#include "startup/app_state.h"
#include "startup/config.h"

namespace {

std::string Scratch()
{
    static std::string folder = "/tmp/tarvik-fuzz-" + std::to_string(getpid());
    return folder;
}

void Prepare()
{
    static bool ready;
    if (ready)
        return;
    ready = true;
    FillCrcTable();
    AssembleSignatures();
    session.inBuf = (unsigned char*)SysAlloc(CHUNK_SIZE);
    UnpackMessageTable();
    HostSetFallbackAnswer(0x6); // Yes to every question
    static char password[] = "fuzz";
    session.password = password;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Prepare();
    std::string archive = Scratch() + ".zip";
    FILE* file = std::fopen(archive.c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::filesystem::create_directories(Scratch() + "/out");

    for (int i = 0; i < SFX_CONFIG_SIZE; ++i)
        sfxConfigBlock[i] = 0; // archive at offset 0, no self-check, no end-record test
    TextCopy(app.exePath, archive.c_str(), sizeof app.exePath);
    TextCopy(session.unzipFolder, (Scratch() + "/out").c_str(), FOLDER_BUFFER_SIZE);
    session.inFile = SysOpenFile(archive.c_str(), OPEN_SHARE_DENY_WRITE);
    session.overwriteAll = 1;
    ExtractAll();
    SysCloseFile(session.inFile);
    session.inFile = 0;
    HostResetBoxes();
    HostSetFallbackAnswer(0x6);
    std::filesystem::remove_all(Scratch() + "/out");
    return 0;
}
