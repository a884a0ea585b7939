#include "processing/platform/native_threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <thread>

namespace quillmere {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

bool WorkerThread::Start(std::function<void()> body) {
    m_body = std::make_unique<std::function<void()>>(std::move(body));
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    // The new thread inherits the mask: it is blocked here for the moment it takes.
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, kStackSize);
    pthread_t thread{};
    const auto entry = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    m_running = ::pthread_create(&thread, &attributes, entry, m_body.get()) == 0;
    ::pthread_attr_destroy(&attributes);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    m_handle = static_cast<std::uintptr_t>(thread);
    return m_running;
}

void WorkerThread::Join() {
    if (m_running) {
        ::pthread_join(static_cast<pthread_t>(m_handle), nullptr);
        m_running = false;
    }
}

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace quillmere
