// The system's thread calls that the threaded passes make, with a POSIX side
// (native_threads_posix.cpp) and a Windows side (native_threads_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace quillmere {

// A worker thread with a small stack (its work keeps its data on the heap) that takes no
// signals: a stop signal must reach the thread that reads, which may be waiting in a read of a
// pipe. (Windows delivers Ctrl+C on a thread of its own anyway.)
class WorkerThread {
public:
    WorkerThread() = default;
    // Joins a thread still running.
    ~WorkerThread() { Join(); }
    WorkerThread(WorkerThread&& other) noexcept
        : m_body(std::move(other.m_body)), m_handle(other.m_handle), m_running(other.m_running) {
        other.m_running = false;
    }
    WorkerThread& operator=(WorkerThread&&) = delete;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `body` on a new thread; false when the system gives none (no memory for a stack).
    bool Start(std::function<void()> body);
    // Waits until the thread has ended.
    void Join();

private:
    static constexpr std::size_t kStackSize = 1024 * 1024;
    std::unique_ptr<std::function<void()>> m_body;
    std::uintptr_t m_handle = 0;  // pthread_t, or the thread's HANDLE
    bool m_running = false;
};

// The cores this process may run on.
unsigned UsableCores();

}  // namespace quillmere
