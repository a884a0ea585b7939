// Suppression lists shared as digests of their addresses (MD5, sometimes SHA-1 or SHA-256 of
// the lower-cased address, in hex), so that the addresses themselves are not handed out: which
// entries are digests, and a compact set of them that an address is looked up in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "processing/platform/digest.h"

namespace quillmere {

// The kind of digest an entry is, told by its length alone: 32 hex digits MD5, 40 SHA-1,
// 64 SHA-256, in upper or lower case. Anything else (an address, an "@domain" entry, hex of
// another length) is a plain entry: nullopt.
std::optional<DigestKind> DigestKindOfEntry(std::string_view entry);

// The digests of one or more lists, held as bytes (not hex texts): 5 million MD5 entries take
// about 100 MB. Filled by AddEntry, then sealed once before the first look-up.
class DigestSet {
public:
    // Takes `entry` when it is a digest (DigestKindOfEntry) and returns true; returns false for
    // a plain entry, which the caller keeps as it keeps any other.
    bool AddEntry(std::string_view entry);
    // Sorts the digests and indexes them; AddEntry after it needs another Seal.
    void Seal();

    // Whether the digest of `key` (an address's key: trimmed, lower-cased, as AddressKey or
    // MailboxKey writes it) is in the set, of any kind the set holds; only those kinds are
    // computed. Needs Seal first.
    bool Contains(std::string_view key) const;
    // Whether `digest` of `kind` (DigestSize(kind) bytes) is in the set.
    bool ContainsDigest(DigestKind kind, const std::uint8_t* digest) const;

    bool empty() const;
    // The distinct digests held (after Seal).
    std::size_t size() const;
    // Whether the set holds digests of `kind`.
    bool Holds(DigestKind kind) const;

private:
    // The digests of one kind: sorted bytes, DigestSize bytes each, and where each run of a
    // common first-bits prefix starts, so that a look-up reads one bucket instead of searching.
    struct Table {
        explicit Table(std::size_t digestWidth) : width(digestWidth) {}
        std::size_t width;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> starts;
        unsigned prefixBits = 0;
        std::size_t Count() const { return width == 0 ? 0 : bytes.size() / width; }
        void Seal();
        bool Contains(const std::uint8_t* digest) const;
    };
    void RequireSealed() const;
    bool m_sealed = true;
    std::array<Table, kDigestKinds> m_tables{
        Table(DigestSize(DigestKind::Md5)),
        Table(DigestSize(DigestKind::Sha1)),
        Table(DigestSize(DigestKind::Sha256)),
    };
};

}  // namespace quillmere
