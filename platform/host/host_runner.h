// Running the stub's core natively on a self-extractor file: what the Windows loader
// and the main dialog do around it, done the host's way. Used by sfxextract, the
// builder's check, the tests and the fuzzers.
#pragma once

#include <string>

struct HostRunOptions {
    std::string folder; // destination; empty keeps the file's preset
    bool overwrite = false;
    const char* password = nullptr;
};

struct HostRunResult {
    bool started = false; // start-up passed its checks
    int code = -1; // ExtractAll's result when started
    int fileCount = 0;
};

// Loads the configuration block from the file (found by its marker, as the loader
// maps it), runs start-up's configuration, then one extraction run.
HostRunResult HostRunSelfExtractor(const std::string& path, const HostRunOptions& options);

// Releases everything a run left behind and clears the process state.
void HostResetProcess();
