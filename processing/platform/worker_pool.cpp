/*
 * Runs jobs on a set of threads that take them in the order they were handed in. Submit queues a
 * pointer, Run works the job outside the lock and then marks it done, and WaitFor or Done sees
 * that mark. One mutex guards the queue, the stop flag and each job's `done` and `failure`. The
 * caller owns the job and must keep it alive until it is done.
 */
#include "processing/platform/worker_pool.h"

namespace quillmere {

WorkerPool::WorkerPool(unsigned threads, std::function<void(PoolJob&, unsigned)> work) : m_work(std::move(work)) {
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        WorkerThread thread;
        if (!thread.Start([this, i] { Run(i); })) {
            break;  // fewer workers; the jobs wait a little longer
        }
        m_threads.push_back(std::move(thread));
    }
}

WorkerPool::~WorkerPool() {
    Stop();
}

void WorkerPool::Submit(PoolJob& job) {
    {
        std::lock_guard lock(m_mutex);
        job.done = false;
        job.failure = nullptr;
        m_queue.push_back(&job);
    }
    m_available.notify_one();
}

void WorkerPool::WaitFor(const PoolJob& job) {
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return job.done; });
}

bool WorkerPool::Done(const PoolJob& job) {
    std::lock_guard lock(m_mutex);
    return job.done;
}

void WorkerPool::Run(unsigned index) {
    for (;;) {
        PoolJob* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_available.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                return;
            }
            job = m_queue.front();
            m_queue.pop_front();
        }
        std::exception_ptr failure;
        try {
            m_work(*job, index);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            job->failure = failure;
            job->done = true;
        }
        // Waiters may be waiting for different jobs, so waking just one could wake the wrong one.
        m_finished.notify_all();
    }
}

void WorkerPool::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // A dropped job never becomes done, so nobody may still be waiting for one.
        m_queue.clear();
    }
    m_available.notify_all();
    for (WorkerThread& thread : m_threads) {
        thread.Join();
    }
    m_threads.clear();
}

}  // namespace quillmere
