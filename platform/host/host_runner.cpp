#include "platform/host/host_runner.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "extract/session.h"
#include "extract/walk.h"
#include "platform/host/host_seam.h"
#include "platform/text.h"
#include "startup/abort.h"
#include "startup/app_state.h"
#include "startup/config.h"
#include "startup/startup.h"

namespace {

HostRunResult result; // outside the frame the abort point returns into

// The block lies in the stub image, so only the file's first part is read, piece by
// piece, keeping the tail of each piece in case the marker straddles two.
bool LoadConfigFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const char marker[SFX_MARKER_SIZE] = {SFX_MARKER_BYTES};
    std::vector<char> window;
    char piece[65536];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        window.insert(window.end(), piece, piece + in.gcount());
        auto at = std::search(window.begin(), window.end(), marker, marker + SFX_MARKER_SIZE);
        if (at != window.end()) {
            size_t offset = (size_t)(at - window.begin());
            while (window.size() - offset < SFX_CONFIG_SIZE && in.read(piece, sizeof piece).gcount() > 0)
                window.insert(window.end(), piece, piece + in.gcount());
            if (window.size() - offset < SFX_CONFIG_SIZE)
                return false;
            for (int i = 0; i < SFX_CONFIG_SIZE; ++i)
                sfxConfigBlock[i] = (unsigned char)window[offset + i];
            return true;
        }
        window.erase(window.begin(), window.end() - (SFX_MARKER_SIZE - 1));
    }
    return false;
}

void RunConfiguration()
{
    AbortPoint point;
    int code;
    ARM_ABORT_POINT(point, code);
    if (code == ABORT_NONE) {
        LoadStubConfig();
        result.started = PassGateChecks("", 0x0A280105);
    }
}

} // namespace

void HostResetProcess()
{
    FreeRunBuffers();
    SysFree(app.preExtractMessage);
    free(session.password);
    memset(&app, 0, sizeof app);
    memset(&session, 0, sizeof session);
}

HostRunResult HostRunSelfExtractor(const std::string& path, const HostRunOptions& options)
{
    HostResetProcess();
    result = HostRunResult {};
    if (!LoadConfigFromFile(path))
        return result;
    TextCopy(app.exePath, path.c_str(), sizeof app.exePath);
    RunConfiguration();
    if (!result.started)
        return result;
    SetExtractionDefaults();
    if (!options.folder.empty())
        TextCopy(session.unzipFolder, options.folder.c_str(), FOLDER_BUFFER_SIZE);
    session.overwriteAll = options.overwrite || session.overwriteAll;
    session.password = options.password ? strdup(options.password) : nullptr;
    result.code = ExtractAll();
    result.fileCount = session.fileCount;
    return result;
}
