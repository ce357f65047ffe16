// Compressing a folder's files on every core, a bounded amount at a time, with the
// same bytes out whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/sfxmake/folder_archive.h"

// Files up to this size are read and compressed whole by libdeflate; larger ones go
// in pieces of kPieceSize through zlib, each piece primed with the 32 KiB before it
// and ended on a byte boundary, so that the pieces joined make one DEFLATE stream.
// Both depend on the file's size alone, never on the number of threads.
constexpr uint64_t kWholeFileLimit = 16u << 20;
constexpr uint32_t kPieceSize = 4u << 20;

// One unit of work: a whole file, a piece of a large one, or an item with no data
// (a folder).
struct PieceTask {
    size_t item = 0;
    uint64_t offset = 0;
    uint32_t length = 0;
    bool whole = true; // libdeflate on the whole file, stored when not smaller
    bool last = true; // the file's last piece
};

struct PackedPiece {
    std::vector<uint8_t> bytes; // DEFLATE data, or the file itself when stored
    uint32_t crc = 0; // of the piece's input
    bool stored = false; // a whole file that compression did not make smaller
};

// Reads exactly `length` bytes of the item's file at `offset`; a file shorter than
// that (changed since the scan) or unreadable is a BuildError naming it.
void ReadFilePiece(const FolderItem& item, uint64_t offset, uint8_t* into, size_t length);

// The tasks for the items, in archive order.
std::vector<PieceTask> PlanPieces(const std::vector<FolderItem>& items);

// Compresses every task on `jobs` threads (at least 1) and hands the results to
// `take` on the calling thread, in task order. At most a fixed number of input bytes
// are in flight, whatever the files' sizes. A BuildError from reading a file, or
// from `take`, stops the work and is thrown on.
void CompressPieces(const std::vector<FolderItem>& items, const std::vector<PieceTask>& tasks, int level, int jobs,
    const std::function<void(const PieceTask&, PackedPiece&)>& take);

// The CRC-32 of two runs of bytes joined, from theirs and the second's length.
uint32_t JoinCrc(uint32_t first, uint32_t second, uint64_t secondLength);
