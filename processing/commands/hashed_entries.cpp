#include "processing/commands/hashed_entries.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace quillmere {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::uint32_t FirstBits(const std::uint8_t* digest) {
    return (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) | (std::uint32_t{digest[2]} << 8) |
           std::uint32_t{digest[3]};
}

}  // namespace

std::optional<DigestKind> DigestKindOfEntry(std::string_view entry) {
    std::optional<DigestKind> kind;
    switch (entry.size()) {
        case 32:
            kind = DigestKind::Md5;
            break;
        case 40:
            kind = DigestKind::Sha1;
            break;
        case 64:
            kind = DigestKind::Sha256;
            break;
        default:
            return std::nullopt;
    }
    for (const char c : entry) {
        if (HexValue(c) < 0) {
            return std::nullopt;
        }
    }
    return kind;
}

bool DigestSet::AddEntry(std::string_view entry) {
    const std::optional<DigestKind> kind = DigestKindOfEntry(entry);
    if (!kind) {
        return false;
    }
    Table& table = m_tables[static_cast<std::size_t>(*kind)];
    m_sealed = false;
    for (std::size_t i = 0; i < entry.size(); i += 2) {
        table.bytes.push_back(static_cast<std::uint8_t>(HexValue(entry[i]) * 16 + HexValue(entry[i + 1])));
    }
    return true;
}

void DigestSet::Seal() {
    for (Table& table : m_tables) {
        table.Seal();
    }
    m_sealed = true;
}

void DigestSet::Table::Seal() {
    const std::size_t count = Count();
    // Sorted through an order of indexes, as the digests are runs of bytes, not objects.
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0U);
    const auto at = [&](std::uint32_t i) { return bytes.data() + std::size_t{i} * width; };
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return std::memcmp(at(a), at(b), width) < 0; });
    std::vector<std::uint8_t> sorted;
    sorted.reserve(bytes.size());
    for (const std::uint32_t i : order) {
        if (sorted.size() < width || std::memcmp(sorted.data() + sorted.size() - width, at(i), width) != 0) {
            sorted.insert(sorted.end(), at(i), at(i) + width);
        }
    }
    bytes = std::move(sorted);
    bytes.shrink_to_fit();
    // About one digest a bucket: digests are spread evenly, so their first bits index them.
    const std::size_t kept = Count();
    prefixBits = kept < 2 ? 0 : std::min(24U, static_cast<unsigned>(std::bit_width(kept) - 1));
    starts.assign((std::size_t{1} << prefixBits) + 1, 0);
    for (std::size_t i = 0; i < kept; ++i) {
        const std::uint32_t bucket = prefixBits == 0 ? 0 : FirstBits(bytes.data() + i * width) >> (32 - prefixBits);
        ++starts[bucket + 1];
    }
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
}

bool DigestSet::Table::Contains(const std::uint8_t* digest) const {
    if (bytes.empty()) {
        return false;
    }
    const std::uint32_t bucket = prefixBits == 0 ? 0 : FirstBits(digest) >> (32 - prefixBits);
    for (std::uint32_t i = starts[bucket]; i < starts[bucket + 1]; ++i) {
        const int order = std::memcmp(bytes.data() + std::size_t{i} * width, digest, width);
        if (order >= 0) {
            return order == 0;
        }
    }
    return false;
}

bool DigestSet::Contains(std::string_view key) const {
    RequireSealed();
    std::array<std::uint8_t, kMaxDigestSize> digest{};
    for (std::size_t k = 0; k < kDigestKinds; ++k) {
        if (m_tables[k].bytes.empty()) {
            continue;
        }
        ComputeDigest(static_cast<DigestKind>(k), key, digest.data());
        if (m_tables[k].Contains(digest.data())) {
            return true;
        }
    }
    return false;
}

bool DigestSet::ContainsDigest(DigestKind kind, const std::uint8_t* digest) const {
    RequireSealed();
    return m_tables[static_cast<std::size_t>(kind)].Contains(digest);
}

void DigestSet::RequireSealed() const {
    if (!m_sealed) {
        // A look-up in an unsorted table would miss silently.
        throw std::logic_error("DigestSet looked up before Seal");
    }
}

bool DigestSet::empty() const {
    return std::all_of(m_tables.begin(), m_tables.end(), [](const Table& t) { return t.bytes.empty(); });
}

std::size_t DigestSet::size() const {
    std::size_t n = 0;
    for (const Table& t : m_tables) {
        n += t.Count();
    }
    return n;
}

bool DigestSet::Holds(DigestKind kind) const {
    return !m_tables[static_cast<std::size_t>(kind)].bytes.empty();
}

}  // namespace quillmere
