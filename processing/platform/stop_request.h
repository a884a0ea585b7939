// A request to stop the running command, from a signal handler (Ctrl+C in the command line)
// or another thread (the window's cancel button). The long loops of the core look at it at
// every block they read or write, so a run ends within a fraction of a second, throwing
// `Stopped`; its outputs are then left as they were.
#pragma once

#include <atomic>

#include "processing/platform/errors.h"

namespace quillmere {

namespace detail {
inline std::atomic<int> g_stopRequest{0};
static_assert(std::atomic<int>::is_always_lock_free, "a stop request must be safe to set from a signal handler");
}  // namespace detail

// Asks the running command to stop; safe in a signal handler. `reason` is kept (a signal
// number, for instance) and must not be 0.
inline void RequestStop(int reason) noexcept {
    detail::g_stopRequest.store(reason, std::memory_order_relaxed);
}

// The reason of the pending request, 0 when none.
inline int StopReason() noexcept {
    return detail::g_stopRequest.load(std::memory_order_relaxed);
}

// Forgets a request, before the next command starts.
inline void ClearStopRequest() noexcept {
    detail::g_stopRequest.store(0, std::memory_order_relaxed);
}

// Throws `Stopped` when a stop was requested.
inline void ThrowIfStopRequested() {
    if (StopReason() != 0) {
        throw Stopped();
    }
}

}  // namespace quillmere
