// The Public Suffix List of the cleaning pass (libpsl): read once per user of it, freed with it.
// Built only with the cleaning pass (QUILLMERE_HAS_CLEANING).
#pragma once

#include <libpsl.h>

#include <memory>

namespace quillmere {

// The list and the copy of it this process read, if any (the library's built-in list is not
// freed).
class SuffixList {
public:
    // On POSIX the system's list (the publicsuffix package's file) when the library can read
    // it, else the library's built-in one. Windows has no system-wide list: there the built-in
    // one, made from the Debian host's when the library was cross-built, and no path is looked
    // at (the library's compiled-in path would name a folder of the build machine).
    SuffixList()
#ifndef _WIN32
        : m_read(psl_latest(nullptr))
#endif
    {
        m_psl = m_read != nullptr ? m_read.get() : psl_builtin();
    }

    const psl_ctx_t* get() const {
        return m_psl;
    }

private:
    struct Free {
        void operator()(psl_ctx_t* list) const { psl_free(list); }
    };
    std::unique_ptr<psl_ctx_t, Free> m_read;
    const psl_ctx_t* m_psl = nullptr;
};

}  // namespace quillmere
