// sfxmake: makes Tarvik self-extractors from a folder or a ZIP archive, and checks
// and lists existing ones.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/printable.h"
#include "base/sfx_format.h"
#include "base/zip_format.h"
#include "entry/host_runner.h"
#include "tools/common/host_os.h"
#include "tools/common/option_parser.h"
#include "tools/sfxmake/archive_limits.h"
#include "tools/sfxmake/builder.h"
#include "tools/sfxmake/check.h"
#include "tools/sfxmake/folder_archive.h"
#include "tools/sfxmake/pe_image.h"
#include "tools/sfxmake/progress.h"
#include "tools/sfxmake/run_program.h"
#include "tools/sfxmake/spanning.h"
#include "tools/sfxmake/stub_resources.h"
#include "tools/sfxmake/temporaries.h"
#include "tools/sfxmake/windows_names.h"
#include "tools/sfxmake/zip_archive.h"
#include "tools/sfxmake/zip_names.h"

namespace fs = std::filesystem;

namespace {

enum ExitCode { EXIT_DONE = 0, EXIT_BAD_INPUT = 1, EXIT_USAGE = 2 };

// Builds without the C library's converters (Windows, the static Linux tools) read
// the built-in code pages and UTF-8 only.
#if defined(_WIN32) || defined(TARVIK_NO_ICONV)
#define NAME_ENCODINGS_BEYOND "or UTF-8"
#else
#define NAME_ENCODINGS_BEYOND "UTF-8 and other iconv names too"
#endif

const char kUsage[] = "Usage: sfxmake [options] INPUT -o OUTPUT.exe\n"
                      "       sfxmake --test FILE.exe [--password TEXT | --password-file FILE]\n"
                      "       sfxmake --list FILE.exe\n"
                      "\n"
                      "Makes a self-extractor for 32-bit Windows from a folder or a ZIP archive, checks\n"
                      "it by extracting it with the stub's own engine, and writes it only when it is whole.\n"
                      "\n"
                      "Input and output:\n"
                      "  -o FILE              the self-extractor to write (required)\n"
                      "  --stub FILE          the stub to use (default: sfxstub.exe beside sfxmake, or\n"
                      "                       ../lib/tarvik/sfxstub.exe after an install)\n"
                      "  --level N            compression of a folder: 1 (fastest) to 12 (smallest);\n"
                      "                       default 9\n"
                      "  --jobs N             compress on N threads, 1 to 64 (default: the processors\n"
                      "                       available); the output is the same for any N\n"
                      "  --password TEXT      encrypt every file of a folder with the traditional ZIP\n"
                      "                       encryption (weak; the self-extractor asks for the password);\n"
                      "                       with an encrypted ZIP as input, the password for the check\n"
                      "  --password-file FILE the same, the password being the first line of FILE\n"
                      "  --name-encoding CP   the code page of a ZIP's names that carry no UTF-8 form\n"
                      "                       (default CP437, the format's own; e.g. CP866, CP1251, CP932;\n"
                      "                       " NAME_ENCODINGS_BEYOND ")\n"
                      "  --reproducible       the same folder gives the same bytes; file times later than\n"
                      "                       SOURCE_DATE_EPOCH (when set, it also turns this on) become it\n"
                      "  --no-verify          do not extract the result to check it\n"
                      "\n"
                      "What the self-extractor does:\n"
                      "  --folder TEXT        destination folder preset (\".\" is the self-extractor's folder)\n"
                      "  --message TEXT       a message shown before the dialog\n"
                      "  --ask yes-no|ok-cancel  make that message a question; No or Cancel ends the program\n"
                      "  --caption TEXT       caption of the message and of --title\n"
                      "  --title              use the caption as the dialog's title\n"
                      "  --info TEXT          text shown by running the self-extractor with -info\n"
                      "  --overwrite          tick \"Overwrite files without prompting\" by default\n"
                      "  --auto               unzip without waiting for the user, then close\n"
                      "  --auto-overwrite yes|no|ask  what an unattended run (--auto, /AUTO, /Q) does\n"
                      "                       with a file that exists: replace it (read-only ones too),\n"
                      "                       keep it, or ask (default); /Y and /N override it\n"
                      "  --run \"PROGRAM [ARGUMENTS]\"  installer mode: after a complete extraction run\n"
                      "                       PROGRAM, a file of the archive, in the extraction folder,\n"
                      "                       wait for it and end with its exit code; %D in ARGUMENTS is\n"
                      "                       that folder; the self-extractor's own arguments after its\n"
                      "                       switches (or after --) are added\n"
                      "  --temp               with --run: extract into a new private folder under TEMP,\n"
                      "                       showing only a meter, and remove it when the program ends\n"
                      "  --no-wait            with --run: end as soon as the program started\n"
                      "  --crc-after-headers  leave the DOS and PE headers out of the self-check\n"
                      "  --no-self-check      make no self-check at start\n"
                      "  --span SIZE          spread the archive over disks of SIZE bytes each (1457664 for\n"
                      "                       a 1.44 MB floppy): writes disk1/, disk2/, ... beside OUTPUT\n"
                      "  --exe-volumes        with --span: name the volumes .EXE instead of .ZIP\n"
                      "\n"
                      "How Windows shows it:\n"
                      "  --icon FILE.ico      the program icon (all the sizes the file holds)\n"
                      "  --version-info KEY=VALUE  a version field: ProductName, ProductVersion,\n"
                      "                       FileVersion (also the numeric version: 1 to 4 numbers up to\n"
                      "                       65535, as 1.2.3.4; ProductVersion too),\n"
                      "                       FileDescription, CompanyName, LegalCopyright,\n"
                      "                       LegalTrademarks, Comments, InternalName, OriginalFilename\n"
                      "  --require-admin      ask for administrator rights when started\n"
                      "\n"
                      "Other:\n"
                      "  --test FILE.exe      extract FILE.exe into a temporary folder and report; for a\n"
                      "                       spanned set, disk1/FILE.exe with disk2/, ... beside disk1/\n"
                      "  --disks FOLDER       with --test: the folder holding the set's disk folders\n"
                      "  --list FILE.exe      show the configuration and the entries of FILE.exe\n"
                      "  -q, --quiet          say nothing but errors and warnings\n"
                      "  -v, --verbose        name each file as it is added\n"
                      "  -h, --help, --version\n"
                      "\n"
                      "A value may also follow its option after \"=\" (--level=9); \"--\" ends the options.\n"
                      "\n"
                      "Example:\n"
                      "  sfxmake --folder \"C:\\Demo\" --title --caption \"Demo Setup\" build/demo -o demo.exe\n"
                      "\n"
                      "Plain ASCII names are stored as they are, all others in UTF-8; a name may have\n"
                      "200 characters. Exit codes: 0 done, 1 bad input or a failed check (with a\n"
                      "message on stderr), 2 usage error.\n";

struct CommandLine {
    std::string input, output, stub, testFile, listFile, password, disksFolder, iconPath;
    std::string nameEncoding = kDefaultNameEncoding;
    BuildOptions options;
    SpanOptions span;
    FolderOptions folder;
    bool verify = true;
    bool passwordGiven = false;
    bool quiet = false, verbose = false;
};

// --help and --version.
[[noreturn]] void PrintAndExit(const char* text)
{
    std::fputs(text, stdout);
    std::exit(EXIT_DONE);
}

// A message on stderr, in every script on a Windows console too.
void Complain(const std::string& text) { WriteText(stderr, "sfxmake: " + text + "\n"); }

[[noreturn]] void UsageError(const std::string& text)
{
    Complain(text + "\nTry 'sfxmake --help'.");
    std::exit(EXIT_USAGE);
}

// What a run says on stdout, unless it was asked to be quiet.
bool quietRun = false;
[[gnu::format(gnu_printf, 1, 2)]] void Say(const char* format, ...)
{
    if (quietRun)
        return;
    va_list arguments;
    va_start(arguments, format);
    WriteText(stdout, FormatText(format, arguments));
    va_end(arguments);
}

bool StderrIsTerminal() { return IsTerminal(stderr); }

std::string DefaultStubPath()
{
    std::string folder = ExecutableFolder();
    std::string beside = folder + "/sfxstub.exe";
    std::string installed = folder + "/../lib/tarvik/sfxstub.exe";
    return fs::exists(fs::u8path(beside)) || !fs::exists(fs::u8path(installed)) ? beside : installed;
}

// Each thread keeps its compressors (about 1 MB at the highest levels): more threads
// than this would take the memory past its bound for little gain.
constexpr int kMaxJobs = 64;

// The processors this process may run on, at most kMaxJobs.
int DefaultJobs() { return std::min(ProcessorCount(), kMaxJobs); }

std::string ReadPasswordFile(const std::string& path)
{
    std::ifstream in(fs::u8path(path));
    if (!in)
        UsageError(path + ": cannot open the password file");
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The password as the stub's dialog will hand it over: Windows-1252 bytes.
std::string CheckedPassword(const std::string& utf8)
{
    std::string ansi;
    if (utf8.empty())
        UsageError("the password is empty");
    if (!Utf8ToWindows1252(utf8, ansi))
        UsageError("the password has characters outside the Windows-1252 code page");
    if (ansi.size() > SFX_PASSWORD_MAX)
        UsageError("the password is longer than " + std::to_string(SFX_PASSWORD_MAX) + " characters");
    return ansi;
}

int IntegerValue(const std::string& option, const std::string& text, long low, long high)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < low || value > high)
        UsageError(option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '"
            + text + "'");
    return (int)value;
}

// "Key=Value" with a key the version resource knows, in its own spelling.
std::pair<std::string, std::string> VersionField(const std::string& text)
{
    size_t equals = text.find('=');
    std::string key = VersionKey(text.substr(0, equals));
    if (equals == std::string::npos || key.empty()) {
        std::string known;
        for (const std::string& name : VersionKeys())
            known += " " + name;
        UsageError("--version-info takes KEY=VALUE with KEY one of" + known + ", not '" + text + "'");
    }
    std::string value = text.substr(equals + 1);
    if (value.empty() || value.size() > 255)
        UsageError("--version-info " + key + " needs a value of 1 to 255 bytes");
    // The text is also the numeric version, which must not silently stay the stub's.
    const char rule[] = " takes 1 to 4 numbers of at most 65535 separated by dots (such as 1.2.3.4), not '";
    if ((key == "FileVersion" || key == "ProductVersion") && !IsNumericVersion(value))
        UsageError("--version-info " + key + rule + value + "'");
    return {key, value};
}

void SetAsk(CommandLine& line, const std::string& kind)
{
    if (kind == "yes-no")
        line.options.flags |= SFX_MSG_QUERY;
    else if (kind == "ok-cancel")
        line.options.flags |= SFX_MSG_QUERY | SFX_MSG_OKCANCEL;
    else
        UsageError("--ask takes yes-no or ok-cancel, not '" + kind + "'");
}

void SetAutoOverwrite(CommandLine& line, const std::string& answer)
{
    line.options.flags &= ~(uint32_t)(SFX_AUTO_OVERWRITE_YES | SFX_AUTO_OVERWRITE_NO);
    if (answer == "yes")
        line.options.flags |= SFX_AUTO_OVERWRITE_YES;
    else if (answer == "no")
        line.options.flags |= SFX_AUTO_OVERWRITE_NO;
    else if (answer != "ask")
        UsageError("--auto-overwrite takes yes, no or ask, not '" + answer + "'");
}

void SetRunLine(CommandLine& line, const std::string& text)
{
    if (text.empty())
        UsageError("--run needs a program");
    line.options.runLine = text;
}

void SetPassword(CommandLine& line, const std::string& utf8)
{
    line.password = CheckedPassword(utf8);
    line.passwordGiven = true;
}

// Every option: its names, whether it takes a value, and what it sets.
std::vector<CommandOption> OptionTable(CommandLine& line)
{
    using Value = const std::string&;
    auto flag = [&](uint32_t bit) { return [&line, bit](Value) { line.options.flags |= bit; }; };
    return {
        {"help", 'h', false, [](Value) { PrintAndExit(kUsage); }},
        {"version", 0, false, [](Value) { PrintAndExit("sfxmake " TARVIK_VERSION "\n"); }},
        {"output", 'o', true, [&](Value v) { line.output = v; }},
        {"stub", 0, true, [&](Value v) { line.stub = v; }},
        {"folder", 0, true, [&](Value v) { line.options.folder = v; }},
        {"message", 0, true, [&](Value v) { line.options.message = v; }},
        {"caption", 0, true, [&](Value v) { line.options.caption = v; }},
        {"info", 0, true, [&](Value v) { line.options.info = v; }},
        {"ask", 0, true, [&](Value v) { SetAsk(line, v); }},
        {"title", 0, false, flag(SFX_TITLE)},
        {"overwrite", 0, false, flag(SFX_OVERWRITE)},
        {"auto", 0, false, flag(SFX_AUTO)},
        {"auto-overwrite", 0, true, [&](Value v) { SetAutoOverwrite(line, v); }},
        {"run", 0, true, [&](Value v) { SetRunLine(line, v); }},
        {"temp", 0, false, flag(SFX_RUN_TEMP)},
        {"no-wait", 0, false, flag(SFX_RUN_NO_WAIT)},
        {"crc-after-headers", 0, false, flag(SFX_CRC_AFTER_HEADERS)},
        {"icon", 0, true, [&](Value v) { line.iconPath = v; }},
        {"version-info", 0, true, [&](Value v) { line.options.resources.versionFields.push_back(VersionField(v)); }},
        {"require-admin", 0, false, [&](Value) { line.options.resources.requireAdmin = true; }},
        {"no-self-check", 0, false, [&](Value) { line.options.selfCheck = false; }},
        {"span", 0, true, [&](Value v) { line.span.diskSize = (uint32_t)IntegerValue("--span", v, 4096, 0x7FFFFFFF); }},
        {"exe-volumes", 0, false, [&](Value) { line.span.exeVolumes = true; }},
        {"name-encoding", 0, true, [&](Value v) { line.nameEncoding = v; }},
        {"level", 0, true, [&](Value v) { line.folder.level = IntegerValue("--level", v, 1, 12); }},
        {"jobs", 0, true, [&](Value v) { line.folder.jobs = IntegerValue("--jobs", v, 1, kMaxJobs); }},
        {"quiet", 'q', false, [&](Value) { line.quiet = true; }},
        {"verbose", 'v', false, [&](Value) { line.verbose = true; }},
        {"password", 0, true, [&](Value v) { SetPassword(line, v); }},
        {"password-file", 0, true, [&](Value v) { SetPassword(line, ReadPasswordFile(v)); }},
        {"reproducible", 0, false, [&](Value) { line.folder.reproducible = true; }},
        {"no-verify", 0, false, [&](Value) { line.verify = false; }},
        {"test", 0, true, [&](Value v) { line.testFile = v; }},
        {"disks", 0, true, [&](Value v) { line.disksFolder = v; }},
        {"list", 0, true, [&](Value v) { line.listFile = v; }},
    };
}

CommandLine ParseArguments(int argc, char** argv)
{
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    argc = (int)arguments.size();
    argv = pointers.data();
    CommandLine line;
    line.stub = DefaultStubPath();
    line.folder.jobs = DefaultJobs();
    try {
        ReadCommandLine(argc, argv, OptionTable(line), [&](const std::string& operand) {
            if (!line.input.empty())
                UsageError("more than one input: " + line.input + " and " + operand);
            line.input = operand;
        });
    } catch (const OptionError& error) {
        UsageError(error.what());
    }
    if (!line.testFile.empty() || !line.listFile.empty())
        return line;
    if (line.input.empty())
        UsageError("no input folder or archive given");
    if (line.output.empty())
        UsageError("no output given (-o OUTPUT.exe)");
    if (line.options.message.empty() && (line.options.flags & SFX_MSG_QUERY))
        UsageError("--ask needs --message");
    if ((line.options.flags & (SFX_RUN_TEMP | SFX_RUN_NO_WAIT)) && line.options.runLine.empty())
        UsageError("--temp and --no-wait need --run");
    if ((line.options.flags & SFX_RUN_TEMP) && (line.options.flags & SFX_RUN_NO_WAIT))
        UsageError("--temp cannot be kept with --no-wait: the folder is removed when the program ends");
    if ((line.options.flags & SFX_RUN_TEMP) && !line.options.folder.empty())
        UsageError("--folder has no use with --temp, which extracts into a new folder under TEMP");
    if (line.span.exeVolumes && !line.span.diskSize)
        UsageError("--exe-volumes needs --span");
    if (line.quiet && line.verbose)
        UsageError("-q and -v cannot be given together");
    if (line.folder.reproducible && line.passwordGiven)
        UsageError("--reproducible cannot be kept with --password: each encrypted file starts with random bytes");
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        line.folder.clampTime = std::atoll(epoch);
        line.folder.reproducible = !line.passwordGiven;
    }
    return line;
}

std::string FileName(const std::string& path) { return fs::u8path(path).filename().u8string(); }

// The folder that receives disk1/, disk2/, ... and the scratch file: the output's.
std::string OutputFolder(const CommandLine& line)
{
    std::string folder = fs::u8path(line.output).parent_path().u8string();
    return folder.empty() ? "." : folder;
}

std::string DiskFilePath(const std::string& setFolder, const SpannedFile& file)
{
    return setFolder + "/disk" + std::to_string(file.disk) + "/" + file.name;
}

// Writes disk1/, disk2/, ... into setFolder, or moves them there from staging.
void PlaceSpannedSet(const std::string& setFolder, const std::vector<SpannedFile>& files, const std::string& staging)
{
    for (const SpannedFile& file : files) {
        std::string disk = setFolder + "/disk" + std::to_string(file.disk);
        if (!MakeFolder(disk) && errno != EEXIST)
            throw BuildError(disk + ": cannot create: " + std::strerror(errno));
        if (staging.empty())
            WriteFileAtomically(DiskFilePath(setFolder, file), file.bytes);
        else
            MoveIntoPlace(DiskFilePath(staging, file), DiskFilePath(setFolder, file));
    }
}

// Says where the set went and which label each disk needs.
void ShowSpannedSet(const CommandLine& line, const std::vector<SpannedFile>& files)
{
    int disks = files.back().disk;
    Say("%s: a set of %d disk(s) in %s/disk1 to disk%d\n", line.output.c_str(), disks, OutputFolder(line).c_str(),
        disks);
    for (int disk = 1; disk <= disks; ++disk) {
        Say("  disk %d: label \"%s\":", disk, HostDiskLabel(disk).c_str());
        for (const SpannedFile& file : files)
            if (file.disk == disk)
                Say(" %s (%zu bytes)", file.name.c_str(), file.bytes.size());
        Say("\n");
    }
}

// Runs check() and names `path` in what it throws.
template <typename Check> void Concerning(const std::string& path, Check check)
{
    try {
        check();
    } catch (const BuildError& error) {
        throw BuildError(path + ": " + error.what());
    }
}

// An icon file, refused unread when it is larger than any icon needs.
std::vector<uint8_t> ReadIconFile(const std::string& path)
{
    const uintmax_t limit = 16u << 20;
    std::error_code error;
    uintmax_t size = fs::file_size(fs::u8path(path), error);
    if (!error && size > limit)
        throw BuildError(path + ": larger than 16 MiB, more than any icon needs");
    return ReadWholeFile(path);
}

// A ZIP input with its names stored as the builder stores them.
std::vector<uint8_t> RecodedZip(const CommandLine& line)
{
    std::error_code error;
    uint64_t size = fs::file_size(fs::u8path(line.input), error);
    if (!error)
        CheckZipInputSize(line.input, size); // before reading it whole
    std::vector<uint8_t> zip = ReadWholeFile(line.input);
    ZipArchive archive;
    Concerning(line.input, [&] {
        archive = ParseZip(zip, true);
        int unmarkedUtf8 = RecodeEntryNames(archive, line.nameEncoding);
        if (unmarkedUtf8 && line.nameEncoding == kDefaultNameEncoding)
            Complain("warning: " + line.input + ": " + std::to_string(unmarkedUtf8) + " name(s) read as "
                + kDefaultNameEncoding
                + " look like UTF-8 without its flag (as zip on Linux writes them); if they are, give "
                  "--name-encoding UTF-8");
        std::vector<std::string> names;
        for (const ZipEntry& entry : archive.entries)
            names.push_back(entry.name);
        CheckDistinctOnWindows(names);
    });
    uint32_t endRecord = 0;
    return SerializeZip(archive, 0, endRecord);
}

// Before a folder is archived: its names and limits checked, the password warned about.
void PrepareFolder(CommandLine& line, const std::vector<FolderItem>& items)
{
    std::vector<std::string> names;
    for (const FolderItem& item : items)
        names.push_back(item.utf8Name);
    Concerning(line.input, [&] {
        CheckDistinctOnWindows(names);
        CheckFolderLimits(items);
    });
    line.folder.password = line.password;
    if (line.passwordGiven)
        Complain("warning: the traditional ZIP encryption is weak; it keeps casual readers out, not a determined "
                 "attacker");
}

// What the user sees while a folder is compressed: progress, and with -v each file.
void WatchFolder(CommandLine& line, ProgressLine& progress)
{
    line.folder.progress
        = [&](const FolderProgress& p) { progress.Update(p.filesDone, p.files, p.bytesDone, p.bytes); };
    if (line.verbose)
        line.folder.entryDone = [&](const std::string& name, uint64_t size, uint64_t packed, bool deflated) {
            progress.Clear();
            Say("  adding: %s (%" PRIu64 " -> %" PRIu64 " bytes, %s)\n", PrintableText(name, 200).c_str(), size, packed,
                deflated ? "deflated" : "stored");
        };
}

// The archive to carry: the ZIP as given, or the folder packed.
std::vector<uint8_t> ArchiveInput(CommandLine& line, std::vector<FolderItem>& items)
{
    if (!fs::is_directory(fs::u8path(line.input)))
        return RecodedZip(line); // a ZIP keeps its own encryption; a password only serves the check
    items = ScanFolder(line.input);
    PrepareFolder(line, items);
    ProgressLine progress("compressing", !line.quiet, StderrIsTerminal());
    WatchFolder(line, progress);
    std::vector<uint8_t> zip = ArchiveFolder(items, line.folder);
    progress.Finish();
    return zip;
}

// Why a check failed: what the run said, or that it ended before it was done.
std::string CheckProblem(const CheckResult& check)
{
    return check.problem.empty() ? "the extraction stopped before it was done" : check.problem;
}

// Extracts the new file (a spanned set from its disk folders) with the stub's engine
// and compares it with the input; what was written goes when the check fails.
void VerifyOutput(const CommandLine& line, const std::vector<FolderItem>& items, const std::string& checked,
    const std::vector<std::string>& written, const std::string& disksFolder = "")
{
    ProgressLine progress("checking", !line.quiet, StderrIsTerminal());
    CheckResult check = ExtractForCheck(
        checked, line.password, disksFolder, [&](unsigned percent) { progress.UpdatePercent(percent); });
    progress.Finish();
    std::string problem = check.ok ? "" : CheckProblem(check);
    if (problem.empty() && !items.empty())
        problem = CompareWithFolder(check.folder, items, line.folder);
    RemoveCheckFolder(check.folder);
    if (!problem.empty()) {
        for (const std::string& path : written) {
            std::remove(path.c_str());
            ForgetTemporary(path);
        }
        throw BuildError(line.output + ": the check failed, so it was not kept: " + problem);
    }
    Say("%s: checked: %d file(s) extract as they went in\n", line.output.c_str(), check.files);
}

// Whether to check the output: encrypted entries only with their password.
bool WillVerify(const CommandLine& line, bool encrypted)
{
    if (!line.verify)
        return false;
    if (encrypted && !line.passwordGiven) {
        Say("%s: not checked: its encrypted entries need --password\n", line.output.c_str());
        return false;
    }
    return true;
}

// The set is written and checked in a temporary folder beside its disk folders, and
// moved into them only then, so that a failed or stopped build leaves the previous set.
void MakeSpannedSet(const CommandLine& line, const std::vector<uint8_t>& stub, const std::vector<uint8_t>& zip,
    const std::vector<FolderItem>& items)
{
    std::vector<SpannedFile> files = BuildSpannedSet(stub, zip, line.options, line.span, FileName(line.output));
    std::string staging = MakeTemporaryFolder(OutputFolder(line) + "/.sfxmake-set-");
    if (staging.empty())
        throw BuildError(OutputFolder(line) + ": cannot create a folder in it: " + std::strerror(errno));
    AddTemporary(staging);
    PlaceSpannedSet(staging, files, "");
    if (WillVerify(line, ParseZip(zip).AnyEncrypted()))
        VerifyOutput(line, items, DiskFilePath(staging, files.front()), {}, staging);
    PlaceSpannedSet(OutputFolder(line), files, staging);
    RemoveCheckFolder(staging);
    ShowSpannedSet(line, files);
}

// The output's size and its parts, which add up to it: the stub as customised (its
// resources and the section's padding included), the header texts, the archive (the
// file's size given: a streamed archive is not in result.file).
void PrintParts(const std::string& output, const BuildResult& result, uint64_t fileSize)
{
    uint32_t program = result.headerOffset ? result.headerOffset : result.archiveOffset;
    Say("%s: %" PRIu64 " bytes (stub, resources and alignment %u", output.c_str(), fileSize, program);
    if (result.headerOffset)
        Say(", texts %u", result.archiveOffset - result.headerOffset);
    Say(", archive %" PRIu64 ")\n", fileSize - result.archiveOffset);
}

// Refuses, before any work, an output the file could never be written to.
void CheckOutputPath(const std::string& output)
{
    FileFacts facts;
    if (PathFacts(output, true, facts) && facts.folder)
        throw BuildError(output + ": is a folder; -o takes the name of the file to write, such as "
            + (fs::u8path(output) / "setup.exe").u8string());
    std::string folder = fs::u8path(output).parent_path().u8string();
    if (folder.empty())
        folder = ".";
    if (!PathFacts(folder, true, facts) || !facts.folder)
        throw BuildError(output + ": cannot be written: its folder " + folder + " does not exist");
    if (!FolderWritable(folder))
        throw BuildError(
            output + ": cannot be written: no file can be made in " + folder + " (" + std::strerror(errno) + ")");
}

// A folder into one file, streamed: the local records go to a scratch file beside the
// output while the files are compressed, then the stub, the texts, those records and
// the central directory are written under the output's name.
int BuildFromFolder(CommandLine& line, const std::vector<uint8_t>& stub)
{
    std::vector<FolderItem> items = ScanFolder(line.input);
    PrepareFolder(line, items);
    if (!line.options.runLine.empty())
        Concerning(line.input, [&] {
            std::vector<std::string> files;
            for (const FolderItem& item : items)
                if (!item.folder)
                    files.push_back(item.utf8Name);
            CheckRunLine(line.options.runLine, files);
        });
    std::vector<uint8_t> texts = MakeHeaderTexts(line.options);
    ScratchFile body(OutputFolder(line));
    StreamedArchive archive;
    {
        ProgressLine progress("compressing", !line.quiet, StderrIsTerminal());
        WatchFolder(line, progress);
        archive = StreamFolder(items, line.folder, body.Descriptor());
        progress.Finish();
    }
    PeImage image = LoadCustomizedStub(stub, line.options.resources);
    ImageLayout layout = PlanImage(image, texts.size(), archive.ArchiveSize());
    if (layout.archiveOffset + archive.ArchiveSize() > 0x7FFFFFFFu)
        throw BuildError(line.output + ": would be larger than 2 GiB, which a self-extractor cannot be");
    ImageFields fields;
    fields.endRecordOffset = layout.archiveOffset + (uint32_t)(archive.ArchiveSize() - ZIP_END_SIZE);
    fields.totalSize = (uint32_t)archive.totalSize;
    fields.flags = ResultFlags(line.options, archive.encrypted);
    fields.selfCheck = line.options.selfCheck;
    BuildResult result = FinishPrefix(std::move(image), layout, texts, fields);
    // Checked under a temporary name beside the output, which it replaces only then.
    std::string temporary = WriteStreamedBeside(
        line.output, result.file, body.Descriptor(), archive.bodySize, archive.Tail(layout.archiveOffset));
    PrintParts(line.output, result, layout.archiveOffset + archive.ArchiveSize());
    if (WillVerify(line, archive.encrypted))
        VerifyOutput(line, items, temporary, {temporary});
    MoveIntoPlace(temporary, line.output);
    return EXIT_DONE;
}

int Build(CommandLine& line)
{
    CheckOutputPath(line.output);
    std::vector<uint8_t> stub = ReadWholeFile(line.stub);
    if (!line.iconPath.empty()) {
        line.options.resources.icon = ReadIconFile(line.iconPath);
        Concerning(line.iconPath, [&] { CheckIconFile(line.options.resources.icon); });
    }
    // Checked before the input is archived, which may take long; made again for the output.
    Concerning(line.stub, [&] { LoadCustomizedStub(stub, line.options.resources); });
    if (fs::is_directory(fs::u8path(line.input)) && !line.span.diskSize)
        return BuildFromFolder(line, stub);
    std::vector<FolderItem> items;
    std::vector<uint8_t> zip = ArchiveInput(line, items);
    // Names the stub would refuse are part of the check that --no-verify leaves out, so
    // that a file showing the stub's own refusal can still be made.
    Concerning(line.input, [&] {
        ZipArchive archive = ParseZip(zip);
        if (line.verify)
            CheckEntryNames(archive);
        if (!line.options.runLine.empty())
            CheckRunLine(line.options.runLine, archive);
    });
    if (line.span.diskSize) {
        MakeSpannedSet(line, stub, zip, items);
        return EXIT_DONE;
    }
    BuildResult result = BuildSelfExtractor(stub, zip, line.options);
    // Checked under a temporary name beside the output, which it replaces only then: a
    // failed or stopped build leaves the previous output as it was.
    std::string temporary = WriteBeside(line.output, result.file);
    PrintParts(line.output, result, result.file.size());
    if (WillVerify(line, (result.flags & SFX_ENCRYPTED) != 0))
        VerifyOutput(line, items, temporary, {temporary});
    MoveIntoPlace(temporary, line.output);
    return EXIT_DONE;
}

int Test(const CommandLine& line)
{
    ProgressLine progress("checking", !line.quiet, StderrIsTerminal());
    CheckResult check = ExtractForCheck(
        line.testFile, line.password, line.disksFolder, [&](unsigned percent) { progress.UpdatePercent(percent); });
    progress.Finish();
    RemoveCheckFolder(check.folder);
    if (!check.ok) {
        Complain(line.testFile + ": " + CheckProblem(check));
        return EXIT_BAD_INPUT;
    }
    Say("%s: OK, %d file(s) extract with correct CRCs\n", line.testFile.c_str(), check.files);
    return EXIT_DONE;
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line = ParseArguments(argc, argv);
    RemoveTemporariesOnSignal();
    quietRun = line.quiet;
    try {
        if (!line.listFile.empty()) {
            ListSelfExtractor(line.listFile, stdout);
            return EXIT_DONE;
        }
        if (!line.testFile.empty())
            return Test(line);
        return Build(line);
    } catch (const BuildError& error) {
        RemoveTemporaries();
        Complain(StopRequested() ? "stopped" : error.what());
    } catch (const fs::filesystem_error& error) {
        RemoveTemporaries();
        Complain(PrintableText(error.path1().u8string(), 400) + ": " + error.code().message());
    } catch (const std::exception& error) { // out of memory, say: still a message and exit 1
        RemoveTemporaries();
        Complain(error.what());
    }
    return EXIT_BAD_INPUT;
}
