// Message digests of short byte strings (MD5, SHA-1, SHA-256), for suppression lists that are
// shared as digests of their addresses. The system's library computes them: Nettle on POSIX,
// the CNG API (BCrypt) on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillmere {

enum class DigestKind : std::uint8_t { Md5, Sha1, Sha256 };

inline constexpr std::size_t kDigestKinds = 3;
// The longest digest: SHA-256's.
inline constexpr std::size_t kMaxDigestSize = 32;

// The size of a digest of `kind` in bytes: 16, 20 or 32.
constexpr std::size_t DigestSize(DigestKind kind) {
    switch (kind) {
        case DigestKind::Md5:
            return 16;
        case DigestKind::Sha1:
            return 20;
        case DigestKind::Sha256:
            return 32;
    }
    return 0;
}

// Writes the digest of `bytes` into the first DigestSize(kind) bytes of `out`. Allocates
// nothing; safe to call from several threads at once.
void ComputeDigest(DigestKind kind, std::string_view bytes, std::uint8_t* out);

}  // namespace quillmere
