// Small ZIP archives and self-extractors made in memory for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entry/host_runner.h"

struct FixtureEntry {
    std::string name;
    std::string data;
    uint16_t method = 0; // stored unless told; the data is then taken as already packed
    uint16_t flags = 0;
    uint16_t modTime = 0x6000; // 12:00:00
    uint16_t modDate = 0x5A21; // 2025-01-01
    int64_t crcOverride = -1;
    uint32_t uncompressedSize = UINT32_MAX; // defaults to data.size()
    bool streamed = false; // the local header leaves CRC and sizes 0, as streaming writers do
    bool descriptorSignature = true; // with flag bit 3: the data descriptor starts with its signature
    std::string extra = ""; // the extra field of both headers
};

// Info-ZIP's Unicode path field for utf8, tied to the stored name by the CRC given
// (-1: the stored name's own).
std::string UnicodePathField(const std::string& stored, const std::string& utf8, int64_t crc = -1);

std::vector<uint8_t> MakeZip(const std::vector<FixtureEntry>& entries, const std::string& comment = "");

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> StubBytes(); // the stub this build made
std::string TempPath(const std::string& name);
std::string FreshFolder(const std::string& name); // TempPath(name), made empty

// One run of a self-extractor file natively: start-up, then the walk.
struct FixtureRun {
    HostRunResult result;
    std::vector<std::string> boxes; // the text of every box shown, in order
    std::string folder; // the destination
};
// Writes `file` as TempPath("run.exe") and runs it into FreshFolder(folderName), the
// boxes answered from `answers` (then by the host's fallback); the process state is
// reset afterwards.
FixtureRun RunFixture(const std::vector<uint8_t>& file, const std::string& folderName,
    const std::vector<int>& answers = {}, const char* password = nullptr);
// The same into `folder` as it is (it may hold files already), with `options`; their
// folder is set to it.
FixtureRun RunFixtureIn(const std::vector<uint8_t>& file, const std::string& folder, HostRunOptions options,
    const std::vector<int>& answers = {});
// What an Authenticode signing tool does to a file: a new checksum, the certificate
// table appended at the end, and its directory entry pointing there.
void SignLikeATool(std::vector<uint8_t>& file);
