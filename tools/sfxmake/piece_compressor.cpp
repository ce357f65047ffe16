#include "tools/sfxmake/piece_compressor.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "base/printable.h"
#include "tools/common/host_os.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

// The input bytes admitted ahead of the writer: with their compressed forms, the
// pieces being read and the threads' compressors, the peak stays well below 256 MB.
constexpr uint64_t kBytesInFlight = 64u << 20;
constexpr uint32_t kDictionarySize = 32768;

std::string Shown(const std::string& path) { return PrintableText(path, 200); }

} // namespace

void ReadFilePiece(const FolderItem& item, uint64_t offset, uint8_t* into, size_t length)
{
    int file = OpenAsScanned(item); // without following a link, while it is the file scanned
    size_t done = 0;
    while (done < length) {
        long long n = ReadAt(file, into + done, length - done, offset + done);
        if (n <= 0) {
            int error = errno;
            close(file);
            throw BuildError(Shown(item.path)
                + (n == 0 ? ": changed while it was read (shorter than when the folder was scanned)"
                          : ": cannot read: " + std::string(std::strerror(error))));
        }
        done += (size_t)n;
    }
    try {
        CheckStillAsScanned(file, item); // nothing changed while it was read
    } catch (const BuildError&) {
        close(file);
        throw;
    }
    close(file);
}

namespace {

// One thread's compressors, made once and used for every task it runs.
class Compressors {
public:
    explicit Compressors(int level)
        : level_(level)
    {
    }
    ~Compressors()
    {
        if (whole_)
            libdeflate_free_compressor(whole_);
        if (streamReady_)
            deflateEnd(&stream_);
    }
    Compressors(const Compressors&) = delete;
    Compressors& operator=(const Compressors&) = delete;

    PackedPiece Run(const FolderItem& item, const PieceTask& task)
    {
        return task.whole ? Whole(item, task) : Piece(item, task);
    }

private:
    PackedPiece Whole(const FolderItem& item, const PieceTask& task)
    {
        PackedPiece piece;
        std::vector<uint8_t> data(task.length);
        if (!item.folder) // an empty file too is opened: it must still be the one scanned
            ReadFilePiece(item, 0, data.data(), data.size());
        piece.crc = (uint32_t)libdeflate_crc32(0, data.data(), data.size());
        size_t size = 0;
        if (!data.empty()) {
            if (!whole_ && !(whole_ = libdeflate_alloc_compressor(level_)))
                throw BuildError("cannot set up compression level " + std::to_string(level_));
            piece.bytes.resize(data.size());
            size = libdeflate_deflate_compress(whole_, data.data(), data.size(), piece.bytes.data(), data.size());
        }
        piece.stored = size == 0; // no smaller than the data
        if (piece.stored)
            piece.bytes.swap(data);
        else
            piece.bytes.resize(size);
        return piece;
    }

    // zlib at the nearest level it has: a raw DEFLATE stream that the next piece
    // continues (a sync flush ends every piece but the last on a byte boundary).
    PackedPiece Piece(const FolderItem& item, const PieceTask& task)
    {
        uint32_t dictionary = (uint32_t)std::min<uint64_t>(task.offset, kDictionarySize);
        std::vector<uint8_t> data(dictionary + (size_t)task.length);
        ReadFilePiece(item, task.offset - dictionary, data.data(), data.size());
        PackedPiece piece;
        piece.crc = (uint32_t)libdeflate_crc32(0, data.data() + dictionary, task.length);
        if (!streamReady_) {
            if (deflateInit2(&stream_, std::min(level_, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw BuildError("cannot set up zlib");
            streamReady_ = true;
        } else {
            deflateReset(&stream_);
        }
        if (dictionary)
            deflateSetDictionary(&stream_, data.data(), dictionary);
        piece.bytes.resize(deflateBound(&stream_, task.length) + 16);
        stream_.next_in = data.data() + dictionary;
        stream_.avail_in = task.length;
        stream_.next_out = piece.bytes.data();
        stream_.avail_out = (uInt)piece.bytes.size();
        int result = deflate(&stream_, task.last ? Z_FINISH : Z_SYNC_FLUSH);
        if (result == Z_STREAM_ERROR || stream_.avail_in != 0 || (task.last && result != Z_STREAM_END))
            throw BuildError(Shown(item.path) + ": compression failed");
        piece.bytes.resize(piece.bytes.size() - stream_.avail_out);
        return piece;
    }

    int level_;
    libdeflate_compressor* whole_ = nullptr;
    z_stream stream_ {};
    bool streamReady_ = false;
};

// The work shared between the threads and the writer.
class PiecePool {
public:
    PiecePool(const std::vector<FolderItem>& items, const std::vector<PieceTask>& tasks, int level)
        : items_(items)
        , tasks_(tasks)
        , level_(level)
        , results_(tasks.size())
    {
    }

    void Start(int jobs)
    {
        limitAhead_ = (size_t)jobs * 4 + 8;
        for (int i = 0; i < jobs; ++i)
            threads_.emplace_back([this] { Work(); });
    }

    // Stops the threads and waits for them, also when the writer failed.
    ~PiecePool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    // The next result in order, waiting for it.
    PackedPiece Next(size_t index)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return results_[index].done; });
        Result& result = results_[index];
        if (!result.error.empty())
            throw BuildError(result.error);
        return std::move(result.piece);
    }

    // The writer is done with a result: its bytes leave the budget.
    void Release(size_t index)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bytesInFlight_ -= Cost(tasks_[index]);
            written_ = index + 1;
        }
        changed_.notify_all();
    }

private:
    struct Result {
        bool done = false;
        PackedPiece piece;
        std::string error;
    };

    static uint64_t Cost(const PieceTask& task) { return task.length; }

    bool MayStart() const
    {
        if (next_ == tasks_.size() || next_ - written_ >= limitAhead_)
            return false;
        return bytesInFlight_ == 0 || bytesInFlight_ + Cost(tasks_[next_]) <= kBytesInFlight;
    }

    void Work()
    {
        Compressors compressors(level_);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || next_ == tasks_.size() || MayStart(); });
            if (stopping_ || next_ == tasks_.size())
                return;
            size_t index = next_++;
            bytesInFlight_ += Cost(tasks_[index]);
            lock.unlock();
            Result result;
            try {
                const PieceTask& task = tasks_[index];
                if (task.length || task.whole)
                    result.piece = compressors.Run(items_[task.item], task);
            } catch (const std::exception& error) { // a read that failed, or memory
                result.error = error.what();
            }
            result.done = true;
            lock.lock();
            results_[index] = std::move(result);
            changed_.notify_all();
        }
    }

    const std::vector<FolderItem>& items_;
    const std::vector<PieceTask>& tasks_;
    int level_;
    std::vector<Result> results_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0, written_ = 0, limitAhead_ = 8;
    uint64_t bytesInFlight_ = 0;
    bool stopping_ = false;
};

} // namespace

std::vector<PieceTask> PlanPieces(const std::vector<FolderItem>& items)
{
    std::vector<PieceTask> tasks;
    for (size_t i = 0; i < items.size(); ++i) {
        const FolderItem& item = items[i];
        PieceTask task;
        task.item = i;
        if (item.folder || item.size <= kWholeFileLimit) {
            task.length = item.folder ? 0 : (uint32_t)item.size;
            tasks.push_back(task);
            continue;
        }
        task.whole = false;
        for (uint64_t offset = 0; offset < item.size; offset += kPieceSize) {
            task.offset = offset;
            task.length = (uint32_t)std::min<uint64_t>(kPieceSize, item.size - offset);
            task.last = offset + task.length == item.size;
            tasks.push_back(task);
        }
    }
    return tasks;
}

void CompressPieces(const std::vector<FolderItem>& items, const std::vector<PieceTask>& tasks, int level, int jobs,
    const std::function<void(const PieceTask&, PackedPiece&)>& take)
{
    PiecePool pool(items, tasks, level);
    pool.Start(std::max(jobs, 1));
    for (size_t i = 0; i < tasks.size(); ++i) {
        PackedPiece piece = pool.Next(i);
        take(tasks[i], piece);
        pool.Release(i);
    }
}

uint32_t JoinCrc(uint32_t first, uint32_t second, uint64_t secondLength)
{
#ifdef _WIN32 // zlib's 64-bit offsets are not built for Windows; pieces are far smaller than 2 GiB
    return (uint32_t)crc32_combine(first, second, (z_off_t)secondLength);
#else
    return (uint32_t)crc32_combine64(first, second, (z_off64_t)secondLength);
#endif
}
