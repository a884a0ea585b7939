// How far the running command has come, for a progress display beside it (the window's
// status bar, the command line's progress line). The core publishes at every block it reads
// and every few thousand lines, never per byte, so that watching costs nothing measurable;
// a display reads it from another thread, a few times a second.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillmere {

struct RunProgress {
    std::atomic<std::uint64_t> bytesDone{0};   // of the input, read or worked through
    std::atomic<std::uint64_t> bytesTotal{0};  // the input's size; 0 when unknown (a pipe)
    std::atomic<std::int64_t> lines{0};        // lines read so far

    void Reset() noexcept {
        bytesDone.store(0, std::memory_order_relaxed);
        bytesTotal.store(0, std::memory_order_relaxed);
        lines.store(0, std::memory_order_relaxed);
    }
    // The share done, from 0 to 1; negative when the size is unknown.
    double Share() const noexcept {
        const std::uint64_t total = bytesTotal.load(std::memory_order_relaxed);
        if (total == 0) {
            return -1;
        }
        const std::uint64_t done = bytesDone.load(std::memory_order_relaxed);
        return done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    }
};

// The progress of the command running in this process (one runs at a time).
inline RunProgress& CurrentProgress() noexcept {
    static RunProgress progress;
    return progress;
}

}  // namespace quillmere
