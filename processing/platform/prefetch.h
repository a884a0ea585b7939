#pragma once

// Asking the processor for a cache line ahead of its use, so that a lookup in a table larger
// than the cache finds its slot there. Each is an instruction of its own: GCC drops a
// __builtin_prefetch whose address it can see is read nowhere after it as having no effect,
// which silently undoes the look-ahead of a hashed lookup.

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace quillmere {

// For reading.
inline void PrefetchToRead(const void* at) {
#if defined(__GNUC__) && defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#elif defined(_MSC_VER)
    _mm_prefetch(static_cast<const char*>(at), _MM_HINT_T0);
#else
    __builtin_prefetch(at);
#endif
}

// For writing: where the processor has no such hint, as for reading.
inline void PrefetchToWrite(const void* at) {
#if defined(__GNUC__) && defined(__x86_64__) && defined(__PRFCHW__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(at)));
#else
    PrefetchToRead(at);
#endif
}

}  // namespace quillmere
