// Running the stub's core natively on a self-extractor file: what the Windows loader
// and the main dialog do around it, done the host's way. Used by sfxextract, the
// builder's check, the tests and the fuzzers.
#pragma once

#include <string>
#include <vector>

struct HostRunOptions {
    std::string folder; // destination; empty: the current folder
    bool overwrite = false; // replace existing files without asking (the file's preset is not used)
    const char* password = nullptr;
    // Nobody to ask: an overwrite question keeps the file, a disk prompt is answered by
    // putting that disk's folder into the drive, and any other question ends the run.
    bool unattended = false;
    std::string disksFolder; // a spanned set's disk1/, disk2/, ...; empty: the folder above the file's
    std::string commandLine; // what follows the program's name, as Windows passes it
    bool meter = false; // the run reports to a shown meter (HostRunFeedback), as a long one does
};

struct HostRunResult {
    bool started = false; // start-up passed its checks
    int code = -1; // ExtractAll's result when started
    int fileCount = 0;
    int keptCount = 0; // existing files kept at an overwrite question (unattended runs)
    std::string problem; // the question an unattended run could not answer
    std::string greeting; // the file's pre-extraction message, which an unattended run accepts
    int exitCode = 0; // what the stub's process would end with
};

// Why a file whose stub part holds the configuration marker twice is refused.
extern const char kSecondConfigBlock[];

// Loads the configuration block from the file (found by its marker, as the loader
// maps it), runs the stub's start-up sequence, then one extraction run.
HostRunResult HostRunSelfExtractor(const std::string& path, const HostRunOptions& options);

// What an unattended run has to tell: the texts of the messages shown (but the
// greeting), on one line each and printable, then the problem that ended it.
std::vector<std::string> HostRunMessages(const HostRunResult& run);

// The label the disk of a spanned set carries: "PKBACK# 001".
std::string HostDiskLabel(int disk);

// Releases everything a run left behind and clears the process state.
void HostResetProcess();
