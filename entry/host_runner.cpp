#include "entry/host_runner.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/bytes.h"
#include "base/printable.h"
#include "base/text.h"
#include "extract/abort.h"
#include "extract/app_state.h"
#include "extract/run_log.h"
#include "extract/session.h"
#include "extract/walk.h"
#include "platform/host/host_seam.h"
#include "resources/messages.h"
#include "startup/config.h"
#include "startup/startup.h"

namespace fs = std::filesystem;

namespace {

// The tools' paths are UTF-8, whatever the system's own encoding of names.
fs::path FilePath(const std::string& path) { return fs::u8path(path); }

bool Readable(const std::string& path)
{
#ifdef _WIN32
    return _waccess(FilePath(path).c_str(), 4) == 0;
#else
    return access(path.c_str(), R_OK) == 0;
#endif
}

HostRunResult result; // outside the frame the abort point returns into

// The state of an unattended run's answers.
struct Unattended {
    std::string disks; // the folder holding disk1/, disk2/, ...
    int lastDiskAsked = -1;
};
Unattended unattended;

// The block lies in the stub part, so only the file's first part is read: up to the
// first marker's block, then on to the archive that block gives, where FindSfxConfig
// looks for a second marker.
enum ConfigLoad { CONFIG_LOADED, CONFIG_MISSING, CONFIG_TWICE };
ConfigLoad LoadConfigFromFile(const std::string& path)
{
    std::ifstream in(FilePath(path), std::ios::binary);
    const unsigned char marker[SFX_MARKER_SIZE] = {SFX_MARKER_BYTES};
    std::vector<unsigned char> bytes;
    auto readUpTo = [&](size_t size) {
        while (bytes.size() < size && in) {
            size_t before = bytes.size(), want = std::min<size_t>(size - before, 1 << 20);
            bytes.resize(before + want);
            in.read((char*)bytes.data() + before, (std::streamsize)want);
            bytes.resize(before + (size_t)in.gcount());
        }
    };
    size_t searched = 0, at = 0;
    for (;;) {
        readUpTo(bytes.size() + 65536);
        uint32_t length = (uint32_t)std::min<size_t>(bytes.size(), 0xFFFFFFFFu);
        at = searched + FindSfxMarker(bytes.data() + searched, length - (uint32_t)searched, marker);
        if (at < length || !in)
            break;
        searched = length - (SFX_MARKER_SIZE - 1);
    }
    readUpTo(at + SFX_CONFIG_SIZE);
    if (bytes.size() >= at + SFX_CONFIG_SIZE)
        readUpTo(ReadLe32(bytes.data() + at + CFG_ARCHIVE_OFFSET));
    uint32_t found = FindSfxConfig(bytes.data(), (uint32_t)std::min<size_t>(bytes.size(), 0xFFFFFFFFu), marker);
    if (found == SFX_BLOCK_NONE)
        return CONFIG_MISSING;
    if (found == SFX_BLOCK_TWICE)
        return CONFIG_TWICE;
    for (int i = 0; i < SFX_CONFIG_SIZE; ++i)
        sfxConfigBlock[i] = bytes[found + i];
    return CONFIG_LOADED;
}

// What GetVersion gives on the Windows the host plays: NT 5.1.
const uint32_t kHostWindowsVersion = 0x0A280105;

void RunStartUp(const HostRunOptions& options)
{
    std::vector<char> tail(options.commandLine.begin(), options.commandLine.end());
    tail.push_back(0);
    AbortPoint* saved = abortPoint;
    AbortPoint point;
    int code;
    ARM_ABORT_POINT(point, code);
    if (code == ABORT_NONE)
        result.started = StartUp(tail.data(), kHostWindowsVersion);
    abortPoint = saved;
}

// The disk a prompt asks for: the number where its message has %d; -1 for another text.
int DiskAskedFor(const std::string& text)
{
    for (int message : {MSG_INSERT_DISK, MSG_BAD_LABEL}) {
        std::string format = MsgText(message);
        std::string before = format.substr(0, format.find("%d"));
        if (text.compare(0, before.size(), before) == 0)
            return std::atoi(text.c_str() + before.size());
    }
    return -1;
}

// A box's text with its paths as they name host files: the engine writes them the
// Windows way.
std::string WithHostSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Ends the run at a question nobody can answer, by the answer that gives up.
int GiveUp(const HostBox& box, const std::string& why)
{
    if (result.problem.empty())
        result.problem = why;
    switch (box.type & 0xF) {
    case BOX_ABORTRETRYIGNORE:
        return ANSWER_ABORT;
    case BOX_OKCANCEL:
    case BOX_YESNOCANCEL:
        return ANSWER_CANCEL;
    case BOX_YESNO:
        return ANSWER_NO;
    default:
        return ANSWER_OK;
    }
}

// A disk prompt: the disk's folder goes into the drive, once; asked again for the
// same disk, the folder was not taken, and asking on would never end.
int InsertDiskAskedFor(const HostBox& box, int disk)
{
    std::string folder = unattended.disks + "/disk" + std::to_string(disk);
    std::string asked = PrintableText(box.text);
    if (disk <= 0 || disk == unattended.lastDiskAsked)
        return GiveUp(box, "the self-extractor asks for a disk that cannot be given: " + asked);
    if (!fs::is_directory(FilePath(folder)))
        return GiveUp(box, "disk " + std::to_string(disk) + " of the set is missing: no folder " + folder);
    unattended.lastDiskAsked = disk;
    HostInsertDisk(folder, HostDiskLabel(disk).c_str());
    return (box.type & 0xF) == BOX_ABORTRETRYIGNORE ? ANSWER_RETRY : ANSWER_OK;
}

// The pre-extraction message: whoever runs the tool on the file has chosen to unzip it.
int AcceptGreeting(const HostBox& box)
{
    result.greeting = box.text;
    return (box.type & 0xF) == BOX_YESNO ? ANSWER_YES : ANSWER_OK;
}

int AnswerUnattended(const HostBox& box)
{
    if (app.preExtractMessage && box.text == app.preExtractMessage)
        return AcceptGreeting(box);
    switch (box.type & 0xF) {
    case BOX_OK:
        return ANSWER_OK; // a message, reported after the run
    case BOX_YESNOCANCEL: // the overwrite question
        ++result.keptCount;
        return ANSWER_NO;
    default:
        int disk = DiskAskedFor(box.text);
        if (disk >= 0)
            return InsertDiskAskedFor(box, disk);
        return GiveUp(box, "a question nobody is there to answer: " + PrintableText(WithHostSlashes(box.text)));
    }
}

// A spanned set is read from drive A:, which holds the folder of the file at first:
// a folder named diskN is disk N, with its label.
void SetUpDrive(const std::string& path, const HostRunOptions& options)
{
    fs::path file = fs::absolute(FilePath(path));
    std::string folder = file.parent_path().u8string(), name = file.parent_path().filename().u8string();
    unattended.disks = options.disksFolder.empty() ? file.parent_path().parent_path().u8string() : options.disksFolder;
    int disk = name.rfind("disk", 0) == 0 ? std::atoi(name.c_str() + 4) : 0;
    bool labelled = disk > 0 && name == "disk" + std::to_string(disk);
    HostInsertDisk(folder, labelled ? HostDiskLabel(disk).c_str() : nullptr);
    TextCopy(app.exePath, ("A:\\" + file.filename().u8string()).c_str(), sizeof app.exePath);
}

// One run into the destination, confined to it; an empty one is the current folder.
void RunExtraction(const HostRunOptions& options)
{
    std::string folder = options.folder.empty() ? "." : options.folder;
    if (!TextCopy(session.unzipFolder, folder.c_str(), FOLDER_BUFFER_SIZE)) {
        result.code = ABORT_FAIL;
        result.problem = "the destination's path is longer than " + std::to_string(FOLDER_BUFFER_SIZE - 1) + " bytes";
        return;
    }
    session.overwriteAll = options.overwrite || session.overwriteAnswer == OVERWRITE_YES ? 1 : 0;
    session.meterVisible = options.meter ? 1 : 0;
    if (options.password) {
        free(session.password);
        session.password = strdup(options.password);
    }
    HostConfineTo(HostPath(folder.c_str()));
    result.code = ExtractAll();
    HostConfineTo("");
}

} // namespace

const char kSecondConfigBlock[]
    = "not a self-extractor as built: the configuration marker appears more than once before the archive";

std::string HostDiskLabel(int disk)
{
    char label[24]; // room for any int the format is given
    std::snprintf(label, sizeof label, SFX_DISK_LABEL_FORMAT, disk);
    return label;
}

std::vector<std::string> HostRunMessages(const HostRunResult& run)
{
    std::vector<std::string> messages;
    for (const HostBox& box : HostBoxes()) {
        if ((box.type & 0xF) != BOX_OK || (!run.greeting.empty() && box.text == run.greeting))
            continue;
        std::string text = box.text;
        std::replace(text.begin(), text.end(), '\n', ' ');
        messages.push_back(PrintableText(WithHostSlashes(text), 400));
    }
    if (!run.problem.empty())
        messages.push_back(run.problem);
    return messages;
}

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
    unattended = Unattended {};
    if (!Readable(path)) {
        result.problem = "cannot open: " + std::string(std::strerror(errno));
        return result;
    }
    ConfigLoad load = LoadConfigFromFile(path);
    if (load != CONFIG_LOADED) {
        result.problem = load == CONFIG_TWICE ? kSecondConfigBlock : "not a self-extractor (no configuration block)";
        return result;
    }
    TextCopy(app.exePath, path.c_str(), sizeof app.exePath);
    bool onDrive = options.unattended && ConfigHas(SFX_SPANNED);
    if (options.unattended)
        HostOnBox(AnswerUnattended);
    if (onDrive)
        SetUpDrive(path, options);
    RunStartUp(options);
    if (result.started) {
        RunExtraction(options);
        result.fileCount = session.fileCount;
    }
    result.exitCode = app.exitCode;
    CloseRunLog();
    if (onDrive)
        HostInsertDisk("", nullptr);
    if (options.unattended)
        HostOnBox(nullptr);
    return result;
}
