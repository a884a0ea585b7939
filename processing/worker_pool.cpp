/*
 * Hands jobs to a fixed set of POSIX threads, which start them in the order of submission. Submit
 * queues only a pointer, so the caller owns the job and must keep it alive until WaitFor returns
 * or Done is true. One mutex guards the queue, the stop flag and each job's result, but is not
 * held while the work runs.
 */
#include "worker_pool.h"

#include <pthread.h>
#include <signal.h>

namespace quillmere {

namespace {

// The workers need little stack: their work keeps its data on the heap.
constexpr std::size_t kWorkerStack = 1024 * 1024;

struct Start {
    WorkerPool* pool;
    unsigned index;
};

}  // namespace

WorkerPool::WorkerPool(unsigned threads, std::function<void(PoolJob&, unsigned)> work) : m_work(std::move(work)) {
    sigset_t all;
    sigset_t previous;
    // New threads inherit the mask of their creator, so blocking here keeps signals off the
    // workers; the caller's own mask comes back at the end.
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, kWorkerStack);
    for (unsigned i = 0; i < threads; ++i) {
        // On the heap because the thread may read it after this iteration has ended; the thread
        // deletes it, or the failure branch does.
        auto* start = new Start{this, i};
        pthread_t thread;
        const auto entry = [](void* argument) -> void* {
            const Start begin = *static_cast<Start*>(argument);
            delete static_cast<Start*>(argument);
            begin.pool->Run(begin.index);
            return nullptr;
        };
        if (::pthread_create(&thread, &attributes, entry, start) != 0) {
            delete start;
            break;  // fewer workers; the jobs wait a little longer
        }
        m_threads.push_back(thread);
    }
    ::pthread_attr_destroy(&attributes);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
            // Once the lock is released the job is not touched again, since its owner may destroy
            // it on seeing `done`.
            job->done = true;
        }
        m_finished.notify_all();
    }
}

void WorkerPool::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Dropped jobs never become done, so waits on them must be over before this.
        m_queue.clear();
    }
    m_available.notify_all();
    for (const pthread_t thread : m_threads) {
        ::pthread_join(thread, nullptr);
    }
    m_threads.clear();
}

}  // namespace quillmere
