// What one thumbnail request may spend, whatever the file: a limit on processor time, and limits on
// the bytes read where a file could otherwise make FFmpeg read all of itself (probing its
// streams, a still picture's one packet) and on the pixels of one decoded picture. The figures
// and why they are what they are: docs/limits.md.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>

#include "platform/sysinfo.h"

namespace request_budget {

// A request that has spent this much processor time without making its thumbnail gives up; one
// that waits without spending any (a read that blocks) gives up after five times as long in wall
// time. Processor time, not wall time, so that a good file on a busy machine gets a late
// thumbnail rather than a failure the desktop records for good. The slowest file of the
// benchmark corpus (a 4K HEVC clip whose first 50 pictures the quality gate rejects) takes
// about 1.4 s on the reference machine. Every decoder of a request runs on the request's thread
// (one decoding thread each), so the thread's time is all the request spends.
inline constexpr std::chrono::milliseconds kTimeLimit{4000};
// Bytes the demuxer may read while it opens the input and probes its streams; FFmpeg's own
// probe needs at most its probe size (5 MB by default) beyond the headers.
inline constexpr int64_t kProbeReadLimit = int64_t{32} << 20;
// Bytes a still picture may read in all: its one packet never grows past this, however long
// the file is.
inline constexpr int64_t kStillPictureReadLimit = int64_t{64} << 20;
// Bytes a reading loop may read without a decoded picture of its stream: past them the input
// counts as ended there, and the next try starts (a damaged or zero-filled stretch is not
// searched to its end). A 10 s group of pictures at 50 Mbit/s is about 60 MiB.
inline constexpr int64_t kReadWithoutPictureLimit = int64_t{64} << 20;
// Pixels of one decoded video picture or cover picture (8K video fits; still pictures keep the
// picture codec's own limit of 100 megapixels, since scans and panoramas are that large).
inline constexpr int64_t kMaxDecodedPixels = int64_t{8192} * 4608;

}  // namespace request_budget

// The time and byte limits of one request, kept by its source and checked by FFmpeg's
// interrupt callback, the read callback and the reading loop, all on the request's thread.
class RequestBudget {
public:
    // The time counts from here, on the thread that makes the budget.
    explicit RequestBudget(std::chrono::milliseconds timeLimit = request_budget::kTimeLimit)
        : deadline_(timeLimit), timeLimit_(timeLimit) {}

    // True once the time limit has passed; logs "Time limit of %d ms reached." the first time.
    bool Expired();
    // Counts bytes read; a read beyond the limit is answered as the end of the file.
    void CountRead(int64_t bytes) { bytesRead_ += bytes; }
    int64_t BytesRead() const { return bytesRead_; }
    // Reads of the current step (opening, one reading loop) end `limit` bytes after what has
    // been read so far; negative: the step has no limit of its own.
    void LimitFurtherReads(int64_t limit) { stepLimit_ = limit < 0 ? -1 : bytesRead_ + limit; }
    // Reads of the whole request end after `limit` bytes.
    void LimitReadsInAll(int64_t limit) { totalLimit_ = limit; }
    // How much may still be read under both limits, or -1 without a limit.
    int64_t ReadAllowance() const {
        int64_t end = -1;
        for (int64_t limit : {stepLimit_, totalLimit_})
            if (limit >= 0 && (end < 0 || limit < end)) end = limit;
        if (end < 0) return -1;
        return end > bytesRead_ ? end - bytesRead_ : 0;
    }

private:
    peekora::ThreadTimeLimit deadline_;
    std::chrono::milliseconds timeLimit_;
    int64_t bytesRead_ = 0;
    int64_t stepLimit_ = -1;
    int64_t totalLimit_ = -1;
    bool reported_ = false;
};
