// A few worker threads that work through jobs which one thread hands in and takes back in the
// order it chooses: the threaded passes read their input in blocks, let the workers work the
// blocks, and write the results in input order.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "processing/platform/native_threads.h"

namespace quillmere {

// One piece of work. `failure` holds what the work threw, for the handing thread to rethrow.
struct PoolJob {
    bool done = false;
    std::exception_ptr failure;
};

class WorkerPool {
public:
    // Starts up to `threads` threads; each runs `work(job, index)` on the jobs it takes, `index`
    // being its number (0 to threads - 1), for scratch memory of its own. The threads take no
    // signals: a stop signal reaches the thread that reads, which may be waiting in a read of a
    // pipe. Where the system gives fewer threads (no memory for their stacks), `Threads` says so.
    WorkerPool(unsigned threads, std::function<void(PoolJob&, unsigned)> work);
    unsigned Threads() const { return static_cast<unsigned>(m_threads.size()); }
    // Stops the threads once the jobs they are working on are done; jobs not taken are dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Hands in `job` (its `done` cleared), to be worked by the next free thread.
    void Submit(PoolJob& job);
    // Waits until `job` is done.
    void WaitFor(const PoolJob& job);
    bool Done(const PoolJob& job);

private:
    void Run(unsigned index);
    void Stop();

    std::function<void(PoolJob&, unsigned)> m_work;
    std::vector<WorkerThread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::condition_variable m_finished;
    std::deque<PoolJob*> m_queue;
    bool m_stopping = false;
};

}  // namespace quillmere
