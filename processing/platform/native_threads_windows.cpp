#include "processing/platform/native_threads.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace quillmere {

bool WorkerThread::Start(std::function<void()> body) {
    m_body = std::make_unique<std::function<void()>>(std::move(body));
    const auto entry = [](void* argument) -> DWORD {
        (*static_cast<std::function<void()>*>(argument))();
        return 0;
    };
    const HANDLE thread =
        ::CreateThread(nullptr, kStackSize, entry, m_body.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    m_running = thread != nullptr;
    m_handle = reinterpret_cast<std::uintptr_t>(thread);
    return m_running;
}

void WorkerThread::Join() {
    if (m_running) {
        const HANDLE thread = reinterpret_cast<HANDLE>(m_handle);
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
        m_running = false;
    }
}

unsigned UsableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace quillmere
