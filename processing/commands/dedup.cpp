#include "processing/commands/dedup.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "processing/commands/dedup_scratch.h"
#include "processing/commands/list_toolkit.h"
#include "processing/files/output_set.h"
#include "processing/platform/native_files.h"
#include "processing/platform/native_threads.h"
#include "processing/platform/prefetch.h"
#include "processing/platform/worker_pool.h"
#include "processing/text/byte_scan.h"

namespace quillmere {

namespace {

// Keys are hashed 32 bytes at a time, the last block filled up with zero bytes (the length is
// in the seed, so that they cannot be taken for a key's own): each of its four words folded in
// with a 64 × 64 → 128-bit product, the end mixed so that every bit of the hash depends on every
// byte (the tables take their parts, slots and tags from different bits). A library's general
// hash took a third of the time of a run on short keys; a fixed block lets the short keys most
// lists hold be hashed without a branch on their length.
constexpr std::uint64_t kHashFactor = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kHashSeed = 0x243F6A8885A308D3ULL;
constexpr std::size_t kHashBlock = 32;

__extension__ using Wide = unsigned __int128;

inline std::uint64_t FoldWord(std::uint64_t hash, std::uint64_t word) {
    const Wide product = static_cast<Wide>(hash ^ word) * kHashFactor;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t FinishHash(std::uint64_t hash) {
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    return hash ^ (hash >> 33);
}

// Hashes the `size` bytes of `from`; when `to` is given, copies them there with A-Z made a-z
// and hashes the copy. `changed` tells whether the copy differs from the original.
inline std::uint64_t CopyAndHash(const char* from, std::size_t size, char* to, bool& changed) {
    std::uint64_t hash = kHashSeed ^ size;
    std::uint64_t differ = 0;
    std::size_t at = 0;
    do {
        std::array<std::uint64_t, kHashBlock / 8> words{};
        const std::size_t bytes = std::min(kHashBlock, size - at);
        std::memcpy(words.data(), from + at, bytes);
        for (std::uint64_t& word : words) {
            if (to != nullptr) {
                const std::uint64_t lower = LowerAsciiWord(word);
                differ |= lower ^ word;
                word = lower;
            }
            hash = FoldWord(hash, word);
        }
        if (to != nullptr) {
            std::memcpy(to + at, words.data(), bytes);
        }
        at += bytes;
    } while (at < size);
    changed = differ != 0;
    return FinishHash(hash);
}

std::uint64_t KeyHash(std::string_view key) {
    bool changed = false;
    return CopyAndHash(key.data(), key.size(), nullptr, changed);
}

// The same for a key of at most `kHashBlock` bytes, in one pass without a branch: `from` may be
// read and `to` written `kHashBlock` bytes from their starts, whatever the key's size.
inline std::uint64_t CopyAndHashShort(const char* from, std::size_t size, char* to, bool& changed) {
#if defined(__SSE2__) && defined(__x86_64__)
    static_assert(kHashBlock == 32);
    const __m128i count = _mm_set1_epi8(static_cast<char>(size));
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    low =
        _mm_and_si128(low, _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), count));
    high = _mm_and_si128(
        high, _mm_cmplt_epi8(_mm_setr_epi8(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31), count));
    __m128i lowUpper, highUpper;
    low = LowerAscii16(low, lowUpper);
    high = LowerAscii16(high, highUpper);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), high);
    changed = _mm_movemask_epi8(_mm_or_si128(lowUpper, highUpper)) != 0;
    std::uint64_t hash = kHashSeed ^ size;
    hash = FoldWord(hash, static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)));
    hash = FoldWord(hash, static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(low, low))));
    hash = FoldWord(hash, static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)));
    hash = FoldWord(hash, static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(high, high))));
    return FinishHash(hash);
#else
    return CopyAndHash(from, size, to, changed);
#endif
}

// Memory from `AllocateBuffer`, given back when it goes.
struct Slab {
    char* bytes = nullptr;
    std::size_t size = 0;
    Slab() = default;
    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;
    ~Slab() {
        if (bytes != nullptr) {
            ReleaseBuffer(bytes, size);
        }
    }
};

// The keys seen, spread by hash over many small open-addressing tables, each with its keys in
// blocks of its own. A table slot is four bytes: the key's place in its table's blocks and
// eight bits of its hash, so that most probes of other keys never touch the blocks. Small
// tables grow by half at a time and re-hash from their own blocks, in cache; the memory stays
// near the keys' own bytes, and every byte is counted against the budget as it is taken.
class KeySet {
public:
    enum class Added { New, Seen, NoRoom };

    // `expectedBytes`: about the most the keys will take; it sets how many tables they share.
    explicit KeySet(std::uint64_t expectedBytes) {
        std::size_t parts = 1;
        while (parts < kMaxParts && parts * kPartBytes < expectedBytes) {
            parts *= 2;
        }
        m_parts.resize(parts);
        m_bytes = parts * sizeof(Part);
        m_inBlocks = expectedBytes >= kBlocksFrom;
    }

    // Asks the processor for the slot where `Insert` with `hash` starts looking.
    void Prefetch(std::uint64_t hash) const {
        const Part& part = PartOf(hash);
        PrefetchToRead(part.slots + SlotOf(hash, part.size));
        if (!part.chunks.empty()) {
            PrefetchToWrite(part.chunks.back() + part.used);  // where a new key goes
        }
    }

    // Once the slot that `Prefetch(hash)` asked for has arrived: asks for the key that `Insert`
    // with `hash` will compare first, if a slot of its probe carries the hash's tag. Without
    // this, every later occurrence of a key waits for memory a second time.
    void PrefetchKey(std::uint64_t hash) const {
        const Part& part = PartOf(hash);
        if (part.size == 0) {
            return;
        }
        const auto tag = static_cast<std::uint32_t>(hash) & kTagMask;
        std::size_t i = SlotOf(hash, part.size);
        for (std::size_t probe = 0; probe < kKeyPrefetchProbes && part.slots[i] != 0; ++probe) {
            const std::uint32_t slot = part.slots[i];
            if ((slot & kTagMask) == tag) {
                const std::uint32_t place = (slot >> kTagBits) - 1;
                if (place < kBigBase) {
                    PrefetchToRead(part.chunks[place / kChunk] + place % kChunk);
                }
                return;
            }
            i = i + 1 == part.size ? 0 : i + 1;
        }
    }

    // Adds `key` (with `hash`) unless it is in the set; `NoRoom` leaves it out where the set
    // would take more than `limit` bytes with it (or more than a table can address).
    // `padded`: `key` may be read `kHashBlock` bytes from its start, as a batch's keys may.
    Added Insert(std::string_view key, std::uint64_t hash, std::uint64_t limit, bool padded = false) {
        Part& part = PartOf(hash);
        if (part.count >= part.limit && !Grow(part, limit, part.size == 0 ? kFirstSlots : part.size + part.size / 2)) {
            return Added::NoRoom;
        }
        const auto tag = static_cast<std::uint32_t>(hash) & kTagMask;
        std::uint32_t* const slots = part.slots;
        std::size_t i = SlotOf(hash, part.size);
        for (; slots[i] != 0; i = i + 1 == part.size ? 0 : i + 1) {
            if ((slots[i] & kTagMask) == tag && SameKey(part, (slots[i] >> kTagBits) - 1, key, padded)) {
                return Added::Seen;
            }
        }
        std::uint32_t place = 0;
        if (!Store(part, key, limit, place, padded)) {
            return Added::NoRoom;
        }
        slots[i] = ((place + 1) << kTagBits) | tag;
        ++part.count;
        return Added::New;
    }

    // Makes room for about `keys` keys at once, unless the slots for them would take the set
    // past `limit` bytes: growing a table step by step costs more than the adding itself.
    void Reserve(std::uint64_t keys, std::uint64_t limit) {
        const std::uint64_t slots = keys / m_parts.size() * 5 / 4 + kFirstSlots;
        const std::uint64_t bytes = slots * m_parts.size() * sizeof(std::uint32_t);
        if (m_slab.bytes != nullptr || slots > kMaxPlace || m_bytes + bytes > limit) {
            return;
        }
        // All tables in one block of memory, in huge pages where the system has them: with a
        // page of its own for every few thousand slots, each lookup would also miss the
        // processor's table of pages.
        m_slab.bytes = AllocateBuffer(bytes);  // zeroed: every slot empty
        m_slab.size = bytes;
        m_bytes += bytes;
        auto* const all = reinterpret_cast<std::uint32_t*>(m_slab.bytes);
        for (std::size_t p = 0; p < m_parts.size(); ++p) {
            if (m_parts[p].size < slots) {
                Grow(m_parts[p], limit, static_cast<std::uint32_t>(slots), all + p * slots);
            }
        }
    }

    // The bytes the set holds.
    std::uint64_t Bytes() const { return m_bytes; }

    // A zeroed block of many for `GiveBlock`, made where the set is not in the way.
    static std::unique_ptr<Slab> NewBlock() {
        auto block = std::make_unique<Slab>();
        block->bytes = AllocateBuffer(kBlock);  // zeroed, as a block must be
        block->size = kBlock;
        return block;
    }
    // Whether the set will soon take a new block of many and holds none given.
    bool WantsBlock() const { return m_inBlocks && !m_spare && m_blockLeft < kBlock / 4; }
    // The next block of many the set takes (once it needs one, and counted then), made by
    // another thread meanwhile, so that the thread of the set need not wait for its pages.
    void GiveBlock(std::unique_ptr<Slab> block) { m_spare = std::move(block); }

    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (const Part& part : m_parts) {
            ForEachIn(part, visit);
        }
    }

private:
    static constexpr unsigned kTagBits = 8;
    static constexpr std::uint32_t kTagMask = (1U << kTagBits) - 1;
    static constexpr std::size_t kChunk = 16 * 1024;  // a block of keys
    static constexpr std::size_t kChunksPerPart = 512;
    // Places from here on are keys too long for a block, each held on its own.
    static constexpr std::uint32_t kBigBase = kChunk * kChunksPerPart;
    static constexpr std::uint32_t kMaxPlace = (1U << (32 - kTagBits)) - 2;
    static constexpr std::size_t kBigKey = 1024;
    static constexpr std::uint64_t kPartBytes = 2 << 20;  // a quarter of what a table can address
    static constexpr std::size_t kMaxParts = 1 << 16;
    static constexpr std::uint32_t kFirstSlots = 16;
    static constexpr std::size_t kKeyPrefetchProbes = 4;     // slots `PrefetchKey` looks at, at most
    static constexpr std::size_t kBlock = 4 << 20;           // of blocks of keys
    static constexpr std::uint64_t kBlocksFrom = 256 << 20;  // for sets expected this big

    // What every lookup reads comes first, on one cache line of its own.
    struct alignas(64) Part {
        std::uint32_t* slots = nullptr;  // in `own` or in the set's slab
        std::uint32_t size = 0;          // slots
        std::uint32_t limit = 0;         // keys before it grows
        std::uint32_t count = 0;
        std::uint32_t used = 0;     // bytes of the last block
        std::vector<char*> chunks;  // held by the set
        std::unique_ptr<std::uint32_t[]> own;
        std::vector<std::string> big;
    };

    const Part& PartOf(std::uint64_t hash) const { return m_parts[((hash >> 32) * m_parts.size()) >> 32]; }
    Part& PartOf(std::uint64_t hash) { return m_parts[((hash >> 32) * m_parts.size()) >> 32]; }
    static std::size_t SlotOf(std::uint64_t hash, std::uint32_t size) {
        return static_cast<std::size_t>(((hash >> kTagBits) & 0xFFFFFFFFU) * size >> 32);
    }

    // A key in a block: its length in one byte (255: two more bytes follow), then its bytes.
    static std::string_view KeyInChunk(const char* at) {
        std::size_t length = static_cast<unsigned char>(at[0]);
        if (length < 255) {
            return {at + 1, length};
        }
        length = static_cast<unsigned char>(at[1]) | static_cast<std::size_t>(static_cast<unsigned char>(at[2])) << 8;
        return {at + 3, length};
    }
    static std::size_t StoredSize(std::string_view key) { return (key.size() < 255 ? 1 : 3) + key.size(); }

    // Whether the key at `place` is `key`; `padded` as for `Insert`.
    static bool SameKey(const Part& part, std::uint32_t place, std::string_view key, bool padded) {
#if defined(__SSE2__) && defined(__x86_64__)
        // A short key in a block may be read `kHashBlock` bytes on: each block keeps that many
        // bytes free at its end.
        if (padded && key.size() <= kHashBlock && place < kBigBase) {
            const char* const at = part.chunks[place / kChunk] + place % kChunk;
            if (static_cast<unsigned char>(at[0]) != key.size()) {
                return false;
            }
            const auto load = [](const char* bytes) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
            };
            const auto equal =
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(at + 1), load(key.data())))) |
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(at + 17), load(key.data() + 16))))
                    << 16;
            const std::uint64_t wanted = (std::uint64_t{1} << key.size()) - 1;
            return (~std::uint64_t{equal} & wanted) == 0;
        }
#endif
        (void)padded;
        return KeyAt(part, place) == key;
    }

    static std::string_view KeyAt(const Part& part, std::uint32_t place) {
        if (place >= kBigBase) {
            return part.big[place - kBigBase];
        }
        return KeyInChunk(part.chunks[place / kChunk] + place % kChunk);
    }

    template <class Visit>
    static void ForEachIn(const Part& part, Visit& visit) {
        for (std::size_t c = 0; c < part.chunks.size(); ++c) {
            const char* const chunk = part.chunks[c];
            const std::size_t end = c + 1 == part.chunks.size() ? part.used : kChunk;
            // A full block ends at a zero length (no key is empty) or at its end.
            for (std::size_t at = 0; at < end && chunk[at] != 0;) {
                const std::string_view key = KeyInChunk(chunk + at);
                visit(key);
                at += StoredSize(key);
            }
        }
        for (const std::string& key : part.big) {
            visit(std::string_view(key));
        }
    }

    bool Store(Part& part, std::string_view key, std::uint64_t limit, std::uint32_t& place, bool padded) {
        if (key.size() >= kBigKey) {
            const std::uint64_t cost = key.size() + sizeof(std::string) + 16;
            if (kBigBase + part.big.size() > kMaxPlace || m_bytes + cost > limit) {
                return false;
            }
            place = static_cast<std::uint32_t>(kBigBase + part.big.size());
            part.big.emplace_back(key);
            m_bytes += cost;
            return true;
        }
        const std::size_t need = StoredSize(key);
        // The room past the last key holds the end mark, and lets a short key be read and
        // written in whole blocks.
        if (part.chunks.empty() || part.used + need + kHashBlock > kChunk) {
            char* const chunk = part.chunks.size() == kChunksPerPart ? nullptr : NewChunk(limit);
            if (chunk == nullptr) {
                return false;
            }
            if (!part.chunks.empty()) {
                part.chunks.back()[part.used] = 0;
            }
            part.chunks.push_back(chunk);
            part.used = 0;
        }
        place = static_cast<std::uint32_t>((part.chunks.size() - 1) * kChunk + part.used);
        char* const at = part.chunks.back() + part.used;
        if (padded && key.size() <= kHashBlock) {
            at[0] = static_cast<char>(key.size());
            std::memcpy(at + 1, key.data(), kHashBlock);  // a fixed size: no call, no branch
        } else if (key.size() < 255) {
            at[0] = static_cast<char>(key.size());
            std::memcpy(at + 1, key.data(), key.size());
        } else {
            at[0] = static_cast<char>(255);
            at[1] = static_cast<char>(key.size() & 0xFF);
            at[2] = static_cast<char>(key.size() >> 8);
            std::memcpy(at + 3, key.data(), key.size());
        }
        part.used += static_cast<std::uint32_t>(need);
        return true;
    }

    // `size` slots (half as many again, as a rule), the keys placed anew from the table's own
    // blocks, in `into` (already counted) or in slots of its own; false when the old and the
    // new slots together would pass `limit`.
    bool Grow(Part& part, std::uint64_t limit, std::uint32_t size, std::uint32_t* into = nullptr) {
        const std::uint64_t cost = into == nullptr ? std::uint64_t{size} * sizeof(std::uint32_t) : 0;
        if (m_bytes + cost > limit) {
            return false;
        }
        std::unique_ptr<std::uint32_t[]> own;
        if (into == nullptr) {
            own = std::make_unique<std::uint32_t[]>(size);
            into = own.get();
        }
        std::uint32_t* const slots = into;
        const auto place = [&](std::string_view key, std::uint32_t at) {
            const std::uint64_t hash = KeyHash(key);
            std::size_t i = SlotOf(hash, size);
            while (slots[i] != 0) {
                i = i + 1 == size ? 0 : i + 1;
            }
            slots[i] = ((at + 1) << kTagBits) | (static_cast<std::uint32_t>(hash) & kTagMask);
        };
        for (std::size_t c = 0; c < part.chunks.size(); ++c) {
            const char* const chunk = part.chunks[c];
            const std::size_t end = c + 1 == part.chunks.size() ? part.used : kChunk;
            for (std::size_t at = 0; at < end && chunk[at] != 0;) {
                const std::string_view key = KeyInChunk(chunk + at);
                place(key, static_cast<std::uint32_t>(c * kChunk + at));
                at += StoredSize(key);
            }
        }
        for (std::size_t b = 0; b < part.big.size(); ++b) {
            place(part.big[b], static_cast<std::uint32_t>(kBigBase + b));
        }
        if (part.own) {
            m_bytes -= std::uint64_t{part.size} * sizeof(std::uint32_t);
        }
        m_bytes += cost;
        part.own = std::move(own);
        part.slots = slots;
        part.size = size;
        part.limit = size / 5 * 4;
        return true;
    }

    // A zeroed block of keys, counted; null when it would take
    // the set past `limit`.
    char* NewChunk(std::uint64_t limit) {
        if (!m_inBlocks) {
            if (m_bytes + kChunk > limit) {
                return nullptr;
            }
            m_looseChunks.push_back(std::make_unique<char[]>(kChunk));
            m_bytes += kChunk;
            return m_looseChunks.back().get();
        }
        if (m_blockLeft < kChunk) {
            // Blocks of many, in huge pages where the system has them, for the same reason as
            // the tables' slab.
            if (m_bytes + kBlock > limit) {
                return nullptr;
            }
            m_blocks.push_back(m_spare ? std::move(m_spare) : NewBlock());
            m_blockAt = m_blocks.back()->bytes;
            m_blockLeft = kBlock;
            m_bytes += kBlock;
        }
        char* const chunk = m_blockAt;
        m_blockAt += kChunk;
        m_blockLeft -= kChunk;
        return chunk;
    }

    std::vector<Part> m_parts;
    Slab m_slab;
    bool m_inBlocks = false;  // blocks of keys carved from `m_blocks`, not allocated one by one
    std::vector<std::unique_ptr<Slab>> m_blocks;
    std::unique_ptr<Slab> m_spare;  // given, not yet taken
    char* m_blockAt = nullptr;
    std::size_t m_blockLeft = 0;
    std::vector<std::unique_ptr<char[]>> m_looseChunks;
    std::uint64_t m_bytes = 0;
};

// Lines read ahead, with their keys and hashes. On one thread a batch is a few lines, so that
// the table slots of all of them are on their way from memory before the first is looked up;
// on two it is a block of many, keyed on one thread while the other decides the block before.
struct LineBatch {
    static constexpr std::size_t kLines = 16;         // on one thread
    static constexpr std::size_t kBlockLines = 4096;  // on two
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    static constexpr std::size_t kPadding = 32;  // for the last block of a key
    std::unique_ptr<char[]> lines, keys;
    std::size_t capacity = 0;
    // Where each line and key starts; a line that is its own key (most are) is not copied.
    std::vector<std::size_t> lineAt{0}, keyAt{0};
    std::vector<char> lineIsKey;
    std::vector<std::uint64_t> hashes;
    std::size_t count = 0;

    std::string_view Line(std::size_t i) const {
        return lineIsKey[i] != 0 ? Key(i) : std::string_view(lines.get() + lineAt[i], lineAt[i + 1] - lineAt[i]);
    }
    std::string_view Key(std::size_t i) const { return {keys.get() + keyAt[i], keyAt[i + 1] - keyAt[i]}; }
    // The bytes of the lines, as read.
    std::size_t LineBytes() const {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i) {
            bytes += Line(i).size();
        }
        return bytes;
    }

    // Reads up to `most` lines of `input`, and no more once the lines and keys copied take
    // `mostBytes` (at least one line is read); false when none was left. `seen`, when given, is
    // asked for the slot of each key (only where no other thread uses it meanwhile).
    bool Fill(LineReader& input, const KeySet* seen, KeyKind kind, std::size_t most, std::size_t mostBytes) {
        if (hashes.size() < most) {
            lineAt.resize(most + 1);
            keyAt.resize(most + 1);
            lineIsKey.resize(most);
            hashes.resize(most);
        }
        // Kept in locals while the bytes go in: a store through a char pointer might change
        // any member, so the compiler would read them all again after each one.
        std::size_t n = 0, lineEnd = 0, keyEnd = 0;
        char* keyBytes = keys.get();
        char* lineBytes = lines.get();
        std::size_t* const lineStarts = lineAt.data();
        std::size_t* const keyStarts = keyAt.data();
        char* const isKeys = lineIsKey.data();
        std::uint64_t* const lineHashes = hashes.data();
        for (; n < most && (n == 0 || lineEnd + keyEnd < mostBytes) && !input.AtEnd(); ++n) {
            const std::string_view line = input.ReadLine();
            if (std::max(lineEnd, keyEnd) + line.size() + kPadding > capacity) {
                Grow(std::max(lineEnd, keyEnd) + line.size() + kPadding);
                keyBytes = keys.get();
                lineBytes = lines.get();
            }
            std::size_t first = 0, last = line.size();
            const auto blank = [&](std::size_t i) { return static_cast<unsigned char>(line[i]) <= 32; };
            if (last > 0 && (blank(0) || blank(last - 1))) {
                while (first < last && blank(first)) {
                    ++first;
                }
                while (last > first && blank(last - 1)) {
                    --last;
                }
            }
            bool changed = false;
            std::size_t keySize = last - first;
            // The line reader's buffer may be read past the line, and the keys' past the key.
            static_assert(LineReader::kReadablePastLine >= kHashBlock && kPadding >= kHashBlock);
            std::uint64_t hash = keySize <= kHashBlock
                                     ? CopyAndHashShort(line.data() + first, keySize, keyBytes + keyEnd, changed)
                                     : CopyAndHash(line.data() + first, keySize, keyBytes + keyEnd, changed);
            // Most lines are of no provider's: their mailbox key is the address key just made.
            if (kind == KeyKind::Mailbox && HasMailboxRule({keyBytes + keyEnd, keySize})) {
                keySize = KeyByMailbox(line.substr(first, last - first), std::max(lineEnd, keyEnd) + line.size(),
                                       keyEnd, hash);
                keyBytes = keys.get();
                lineBytes = lines.get();
                changed = true;
            }
            if (seen != nullptr) {
                seen->Prefetch(hash);
            }
            lineHashes[n] = hash;
            keyStarts[n] = keyEnd;
            keyEnd += keySize;
            const bool isKey = !changed && first == 0 && last == line.size();
            isKeys[n] = static_cast<char>(isKey);
            lineStarts[n] = lineEnd;
            if (!isKey) {
                std::memcpy(lineBytes + lineEnd, line.data(), line.size());
                lineEnd += line.size();
            }
        }
        keyStarts[n] = keyEnd;
        lineStarts[n] = lineEnd;
        count = n;
        return n > 0;
    }

private:
    std::string m_mailbox;  // reused: a line's mailbox key before it is copied in

    static bool HasMailboxRule(std::string_view key) {
        const std::size_t at = key.rfind('@');
        return at != std::string_view::npos && at > 0 && MailboxRuleOf(key.substr(at + 1)) != nullptr;
    }

    // Puts the mailbox key of the trimmed line `address` at `keyEnd` of the keys, and its hash
    // in `hash`; gives its size. `used`: the most either buffer needs with the line as read.
    std::size_t KeyByMailbox(std::string_view address, std::size_t used, std::size_t keyEnd, std::uint64_t& hash) {
        MailboxKey(address, m_mailbox);
        // Longer than the line where the provider's one domain is ("a@me.com" is "a@icloud.com").
        const std::size_t need = std::max(used, keyEnd + m_mailbox.size()) + kPadding;
        if (need > capacity) {
            Grow(need);
        }
        std::memcpy(keys.get() + keyEnd, m_mailbox.data(), m_mailbox.size());
        hash = KeyHash(m_mailbox);
        return m_mailbox.size();
    }

    void Grow(std::size_t need) {
        const std::size_t size = std::max(need, 2 * capacity + 4096);
        for (std::unique_ptr<char[]>* buffer : {&lines, &keys}) {
            auto grown = std::make_unique<char[]>(size);
            if (capacity > 0) {
                std::memcpy(grown.get(), buffer->get(), capacity);
            }
            *buffer = std::move(grown);
        }
        capacity = size;
    }
};

// Three batches in turn. On one thread: the one being decided; the next, whose slots have
// arrived and whose keys to compare are asked for before the first is decided; and the one
// after, read and its slots asked for. So each of the two waits for memory has had a whole
// batch's time. On two: the one the worker decides, the one read meanwhile and the one
// before, written meanwhile.
struct ReadAhead {
    static constexpr std::size_t kBatches = 3;
    std::array<LineBatch, kBatches> batches;
    std::size_t current = 0;
    std::size_t pending = 0;  // after a stop for room: the first line of the current batch not decided

    // The current batch (0) and those after it (1 and 2).
    LineBatch& At(std::size_t ahead) { return batches[(current + ahead) % kBatches]; }
    const LineBatch& At(std::size_t ahead) const { return batches[(current + ahead) % kBatches]; }
    LineBatch& Current() { return At(0); }
    void Advance() { current = (current + 1) % kBatches; }
};

// A line of a spill: its number (0 for a key seen before the spill), whether it is a later
// occurrence (once decided) and its bytes as read. In a scratch file: the number as the
// difference to the record before it, then the length and the mark, then the bytes.
struct Record {
    std::uint64_t line = 0;
    bool duplicate = false;
    std::string bytes;
};

void PutNumber(std::string& out, std::uint64_t value) {
    for (; value >= 0x80; value >>= 7) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    }
    out.push_back(static_cast<char>(value));
}

// Writes the records of one scratch file, in line order.
class RecordWriter {
public:
    explicit RecordWriter(ScratchFile& file) : m_file(file) {}
    void Write(std::uint64_t line, bool duplicate, std::string_view bytes) {
        m_header.clear();
        PutNumber(m_header, line - m_line);
        PutNumber(m_header, bytes.size() * 2 + (duplicate ? 1 : 0));
        m_file.Write(m_header.data(), m_header.size());
        m_file.Write(bytes.data(), bytes.size());
        m_line = line;
    }

private:
    ScratchFile& m_file;
    std::string m_header;
    std::uint64_t m_line = 0;
};

// Reads them back.
class RecordReader {
public:
    explicit RecordReader(ScratchFile& file) : m_file(file) { m_file.StartReading(); }
    ~RecordReader() { m_file.EndReading(); }
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    bool Read(Record& record) {
        std::uint64_t step = 0, size = 0;
        if (!m_file.ReadNumber(step)) {
            return false;
        }
        if (!m_file.ReadNumber(size)) {
            m_file.ThrowEndedEarly();
        }
        m_line += step;
        record.line = m_line;
        record.duplicate = (size & 1) != 0;
        record.bytes.resize(size / 2);
        if (size / 2 > 0 && !m_file.Read(record.bytes.data(), size / 2)) {
            m_file.ThrowEndedEarly();
        }
        return true;
    }

private:
    ScratchFile& m_file;
    std::uint64_t m_line = 0;
};

constexpr std::size_t kFanOut = 16;  // partitions a spill or a partition splits into
constexpr int kMaxDepth = 15;        // 4 bits of the hash each

// The partition of a key at `depth`: 4 bits of a mix of its hash, unrelated to the bits the
// tables of a `KeySet` use, so that the keys of one partition still spread over them.
std::size_t PartitionOf(std::uint64_t hash, int depth) {
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash >> (60 - 4 * depth)) & (kFanOut - 1);
}

// A scratch file of spilled records whose keys share their partitions down to `depth`.
struct Partition {
    std::unique_ptr<ScratchFile> file;
    int depth = 0;
};

// `kFanOut` new partitions at `depth`, open for writing, each with its writer.
class PartitionSet {
public:
    PartitionSet(const std::string& besides, int depth, KeyKind kind) : m_depth(depth), m_kind(kind) {
        for (std::size_t p = 0; p < kFanOut; ++p) {
            m_parts.push_back({std::make_unique<ScratchFile>(besides), depth});
            m_writers.emplace_back(*m_parts.back().file);
        }
    }
    void Place(std::uint64_t line, std::string_view bytes, std::string& key) {
        KeyOf(m_kind, bytes, key);
        m_writers[PartitionOf(KeyHash(key), m_depth)].Write(line, false, bytes);
    }
    // The partitions, written and closed.
    std::vector<Partition> Finish() {
        for (Partition& part : m_parts) {
            part.file->EndWriting();
        }
        m_writers.clear();
        return std::move(m_parts);
    }

private:
    int m_depth;
    KeyKind m_kind;
    std::vector<Partition> m_parts;
    std::vector<RecordWriter> m_writers;
};

// Merges the decided records of `files` (each in line order) in line order, calling
// `take(record)` for each.
template <class Take>
void MergeByLine(const std::vector<std::unique_ptr<ScratchFile>>& files, Take&& take) {
    std::vector<std::unique_ptr<RecordReader>> readers;
    std::vector<Record> current(files.size());
    using Head = std::pair<std::uint64_t, std::size_t>;
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    for (std::size_t f = 0; f < files.size(); ++f) {
        readers.push_back(std::make_unique<RecordReader>(*files[f]));
        if (readers[f]->Read(current[f])) {
            heads.emplace(current[f].line, f);
        }
    }
    while (!heads.empty()) {
        const std::size_t f = heads.top().second;
        heads.pop();
        take(current[f]);
        if (readers[f]->Read(current[f])) {
            heads.emplace(current[f].line, f);
        }
    }
}

// Decides spilled partitions: the first occurrence of each key is kept, later ones marked.
// A partition too big for the budget is split again by more bits of the hash; the decisions
// of its pieces are merged back into one file. So at most `kFanOut` + 1 scratch files are open
// at a time, and the partitions on disk together stay near the size of the spilled lines.
class SpillDecider {
public:
    SpillDecider(const std::string& besides, std::uint64_t budget, KeyKind kind)
        : m_besides(besides), m_leafBytes(budget / 2), m_kind(kind) {}

    // The decided lines of `part` (no longer needed), in line order, in a closed scratch file.
    std::unique_ptr<ScratchFile> Decide(Partition part) {
        if (part.file->Size() <= m_leafBytes || part.depth + 1 >= kMaxDepth) {
            return DecideLeaf(*part.file);
        }
        PartitionSet pieces(m_besides, part.depth + 1, m_kind);
        {
            RecordReader reader(*part.file);
            Record record;
            std::string key;
            while (reader.Read(record)) {
                pieces.Place(record.line, record.bytes, key);
            }
        }
        part.file.reset();
        std::vector<Partition> parts = pieces.Finish();
        std::vector<std::unique_ptr<ScratchFile>> decided;
        // All in one piece: their keys agree in every bit tried, so they are most likely one
        // key, which splitting again would not change.
        const bool oneKey = std::count_if(parts.begin(), parts.end(),
                                          [](const Partition& piece) { return piece.file->Size() > 0; }) == 1;
        decided.reserve(parts.size());
        for (Partition& piece : parts) {
            if (oneKey) {
                decided.push_back(DecideLeaf(*piece.file));
                piece.file.reset();  // decided: its scratch space is free again
            } else {
                decided.push_back(Decide(std::move(piece)));
            }
        }
        auto merged = std::make_unique<ScratchFile>(m_besides);
        RecordWriter writer(*merged);
        MergeByLine(decided, [&](const Record& record) { writer.Write(record.line, record.duplicate, record.bytes); });
        merged->EndWriting();
        return merged;
    }

private:
    std::unique_ptr<ScratchFile> DecideLeaf(ScratchFile& part) const {
        auto out = std::make_unique<ScratchFile>(m_besides);
        RecordWriter writer(*out);
        KeySet keys(part.Size());
        RecordReader reader(part);
        Record record;
        std::string key;
        while (reader.Read(record)) {
            // The keys seen before the spill come as records of line 0: keying a key again
            // leaves it as it is.
            KeyOf(m_kind, record.bytes, key);
            bool first = false;
            if (!key.empty()) {
                const KeySet::Added added = keys.Insert(key, KeyHash(key), std::numeric_limits<std::uint64_t>::max());
                if (added == KeySet::Added::NoRoom) {
                    throw Error("dedup: a part of the spill holds more keys than a table can address");
                }
                first = added == KeySet::Added::New;
            }
            if (record.line != 0) {
                writer.Write(record.line, !first, record.bytes);
            }
        }
        out->EndWriting();
        return out;
    }

    const std::string& m_besides;
    std::uint64_t m_leafBytes;
    KeyKind m_kind;
};

// The files and counts of one run: the input, the kept and the removed lines.
class DedupRun {
public:
    DedupRun(const PassFiles& files, const DedupOptions& options)
        : m_input(files.input, LineRule::AnyBreak),
          m_kept(m_outputs, files.match),
          m_removed(m_outputs, files.reject),
          m_besides(files.match),
          m_budget(options.memoryBudget),
          m_kind(options.key) {
        FileFacts facts;
        if (FactsOfPath(files.input, facts) && facts.kind == FileKind::Regular) {
            m_inputSize = facts.size;
        }
    }

    // Decides lines in memory while the keys seen fit the budget; false when the input ended
    // so. Otherwise the current batch of `ahead` holds the line that did not fit at `pending`.
    bool InMemory(KeySet& seen, ReadAhead& ahead) {
        // Counted here and the budget copied, so that they stay in registers.
        std::int64_t total = 0, kept = 0;
        const std::uint64_t budget = m_budget;
        bool spill = false;
        const auto fill = [&](LineBatch& batch) {
            return batch.Fill(m_input, &seen, m_kind, LineBatch::kLines, kAnyBytes);
        };
        if (fill(ahead.Current())) {
            Reserve(seen, ahead.Current());
        }
        fill(ahead.At(1));
        while (!spill && ahead.Current().count > 0) {
            const LineBatch& batch = ahead.Current();
            fill(ahead.At(2));
            const LineBatch& next = ahead.At(1);
            for (std::size_t i = 0; i < next.count; ++i) {
                seen.PrefetchKey(next.hashes[i]);
            }
            for (std::size_t i = 0; i < batch.count; ++i) {
                const std::string_view key = batch.Key(i);
                const KeySet::Added added =
                    key.empty() ? KeySet::Added::Seen : seen.Insert(key, batch.hashes[i], budget, true);
                if (added == KeySet::Added::NoRoom) {
                    spill = true;  // this line goes with the rest
                    ahead.pending = i;
                    break;
                }
                ++total;
                if (added == KeySet::Added::New) {
                    m_kept.WriteLine(batch.Line(i));
                    ++kept;
                } else {
                    m_removed.WriteLine(batch.Line(i));
                }
            }
            if (!spill) {
                ahead.Advance();
            }
        }
        Count(total, kept);
        return spill;
    }

    // The same on two threads, where it leaves `ahead` as `InMemory` does. A worker decides a
    // block of lines against the keys seen (they are its own while it has a block) while this
    // thread writes out the block before and reads, keys and hashes the block after. A block
    // of `blockBytes` (0: the usual) is not read past once its lines take that many.
    bool InMemoryOnTwoThreads(KeySet& seen, ReadAhead& ahead, std::size_t blockBytes) {
        struct Block : PoolJob {
            const LineBatch* batch = nullptr;
            std::vector<char> first;  // of each line: whether its key was new
            std::size_t end = 0;      // the first line not decided: the one that did not fit, if any
        };
        std::array<Block, ReadAhead::kBatches> blocks;
        // Declared after the blocks, so that a failure here waits for the worker's block before
        // they go.
        WorkerPool pool(1, [&](PoolJob& job, unsigned) {
            auto& block = static_cast<Block&>(job);
            block.first.resize(block.batch->count);
            block.end = Decide(*block.batch, seen, block.first);
        });
        if (pool.Threads() == 0) {
            return InMemory(seen, ahead);
        }
        const std::size_t mostBytes = blockBytes == 0 ? LineBatch::kBlockBytes : blockBytes;
        const auto fill = [&](std::size_t b) {
            return ahead.batches[b].Fill(m_input, nullptr, m_kind, LineBatch::kBlockLines, mostBytes);
        };
        if (fill(0)) {
            Reserve(seen, ahead.batches[0]);
        }
        const Block* decided = nullptr;  // the block before, decided in full and not yet written
        // The memory for keys is made ready here: waiting for its pages would hold up the worker.
        std::unique_ptr<Slab> spare;
        bool wantsBlock = false;
        for (std::size_t at = 0; ahead.batches[at].count > 0;) {
            Block& block = blocks[at];
            block.batch = &ahead.batches[at];
            pool.Submit(block);
            if (decided != nullptr) {
                Write(*decided->batch, decided->first, decided->end);
            }
            const std::size_t following = (at + 1) % blocks.size();
            fill(following);
            if (wantsBlock && !spare) {
                spare = KeySet::NewBlock();
            }
            pool.WaitFor(block);
            if (block.failure) {
                std::rethrow_exception(block.failure);
            }
            wantsBlock = seen.WantsBlock();  // the worker is idle: the set is this thread's
            if (wantsBlock && spare) {
                seen.GiveBlock(std::move(spare));
                wantsBlock = false;
            }
            decided = &block;
            if (block.end < block.batch->count) {
                // Left as `InMemory` leaves it: this block from the line that did not fit, then
                // the one read after it; the one before is written.
                Write(*block.batch, block.first, block.end);
                ahead.current = at;
                ahead.pending = block.end;
                ahead.At(2).count = 0;
                return true;
            }
            at = following;
        }
        if (decided != nullptr) {
            Write(*decided->batch, decided->first, decided->end);
        }
        return false;
    }

    // Partitions the keys seen, the lines read ahead from the one that did not fit on and the
    // rest of the input by key hash.
    std::vector<Partition> PartitionRest(std::unique_ptr<KeySet> seen, const ReadAhead& ahead) {
        PartitionSet parts(m_besides, 0, m_kind);
        std::string key;
        seen->ForEach([&](std::string_view seenKey) { parts.Place(0, seenKey, key); });
        seen.reset();
        std::uint64_t lineNumber = 0;
        for (std::size_t b = 0; b < ReadAhead::kBatches; ++b) {
            const LineBatch& batch = ahead.At(b);
            for (std::size_t i = b == 0 ? ahead.pending : 0; i < batch.count; ++i) {
                parts.Place(++lineNumber, batch.Line(i), key);
            }
        }
        while (!m_input.AtEnd()) {
            parts.Place(++lineNumber, m_input.ReadLine(), key);
        }
        m_counts.total += static_cast<std::int64_t>(lineNumber);
        return parts.Finish();
    }

    // Decides every partition and writes the spilled lines to the kept and the removed lines,
    // merged back in line order.
    void DecideAndMerge(std::vector<Partition> parts) {
        SpillDecider decider(m_besides, m_budget, m_kind);
        std::vector<std::unique_ptr<ScratchFile>> decided;
        decided.reserve(parts.size());
        for (Partition& part : parts) {
            decided.push_back(decider.Decide(std::move(part)));
        }
        parts.clear();
        MergeByLine(decided, [&](const Record& record) {
            if (record.duplicate) {
                m_removed.WriteLine(record.bytes);
                ++m_counts.unmatched;
            } else {
                m_kept.WriteLine(record.bytes);
                ++m_counts.matched;
            }
        });
    }

    // Closes the input and the outputs and puts the outputs in place; gives the counts.
    PassCounts Close() {
        m_counts.endedAtCtrlZ = m_input.StoppedAtCtrlZ();
        m_input.Close();
        m_kept.Close();
        m_removed.Close();
        m_outputs.Commit();
        return m_counts;
    }

private:
    static constexpr std::size_t kAnyBytes = std::numeric_limits<std::size_t>::max();

    // Makes room in `seen` for the lines the input will have, as far as its `first` few tell,
    // each a new key.
    void Reserve(KeySet& seen, const LineBatch& first) const {
        const std::uint64_t bytes = first.LineBytes() + 2 * first.count;
        seen.Reserve(m_inputSize / std::max<std::uint64_t>(bytes / first.count, 1), m_budget / 4);
    }

    // Decides the lines of `batch` while their keys fit the budget, setting `first` of each to
    // whether its key was new; gives the first line not decided (the batch's count when all
    // fit). The slots, then the keys to compare, are asked for a few lines ahead.
    std::size_t Decide(const LineBatch& batch, KeySet& seen, std::vector<char>& first) const {
        constexpr std::size_t kSlotsAhead = 16, kKeysAhead = 8;
        const std::uint64_t budget = m_budget;  // copied, so that it stays in a register
        for (std::size_t i = 0; i < std::min(kSlotsAhead, batch.count); ++i) {
            seen.Prefetch(batch.hashes[i]);
        }
        for (std::size_t i = 0; i < batch.count; ++i) {
            if (i + kSlotsAhead < batch.count) {
                seen.Prefetch(batch.hashes[i + kSlotsAhead]);
            }
            if (i + kKeysAhead < batch.count) {
                seen.PrefetchKey(batch.hashes[i + kKeysAhead]);
            }
            const std::string_view key = batch.Key(i);
            const KeySet::Added added =
                key.empty() ? KeySet::Added::Seen : seen.Insert(key, batch.hashes[i], budget, true);
            if (added == KeySet::Added::NoRoom) {
                return i;
            }
            first[i] = static_cast<char>(added == KeySet::Added::New);
        }
        return batch.count;
    }

    // Writes the first `end` lines of `batch` to the kept or the removed lines by `first`.
    void Write(const LineBatch& batch, const std::vector<char>& first, std::size_t end) {
        std::int64_t kept = 0;
        for (std::size_t i = 0; i < end; ++i) {
            if (first[i] != 0) {
                m_kept.WriteLine(batch.Line(i));
                ++kept;
            } else {
                m_removed.WriteLine(batch.Line(i));
            }
        }
        Count(static_cast<std::int64_t>(end), kept);
    }

    void Count(std::int64_t decided, std::int64_t kept) {
        m_counts.total += decided;
        m_counts.matched += kept;
        m_counts.unmatched += decided - kept;
    }

    LineReader m_input;
    OutputSet m_outputs;
    LineWriter m_kept;
    LineWriter m_removed;
    const std::string& m_besides;  // the kept file, beside which the scratch files go
    std::uint64_t m_budget;
    KeyKind m_kind;
    std::uint64_t m_inputSize = 0;  // 0 when not known
    PassCounts m_counts;
};

}  // namespace

std::uint64_t ParseMemorySize(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    bool tooBig = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        tooBig = tooBig || value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10;
        value = value * 10 + digit;
    }
    const std::string_view unit = text.substr(i);
    const std::uint64_t scale = unit.empty() || unit == "B"  ? 1
                                : unit == "K" || unit == "k" ? 1ULL << 10
                                : unit == "M" || unit == "m" ? 1ULL << 20
                                : unit == "G" || unit == "g" ? 1ULL << 30
                                                             : 0;
    if (i == 0 || scale == 0 || (value == 0 && !tooBig)) {
        throw Error("'" + std::string(text) + "' is no memory size (such as 64M or 2G)");
    }
    if (tooBig || value > std::numeric_limits<std::uint64_t>::max() / scale) {
        throw Error("'" + std::string(text) + "' is more memory than can be addressed");
    }
    if (value * scale < kSmallestMemoryBudget) {
        throw Error("'" + std::string(text) + "' is less than the smallest memory size, 1M");
    }
    return value * scale;
}

PassCounts Dedup(const PassFiles& files, const DedupOptions& options) {
    RemoveStaleScratchFiles(files.match);
    DedupRun run(files, options);
    auto seen = std::make_unique<KeySet>(options.memoryBudget);
    ReadAhead ahead;
    const unsigned threads = options.threads != 0 ? options.threads : std::min(UsableCores(), 2U);
    if (threads >= 2 ? run.InMemoryOnTwoThreads(*seen, ahead, options.blockBytes) : run.InMemory(*seen, ahead)) {
        // Spill: the keys seen so far and every further line go to partitions by key hash.
        run.DecideAndMerge(run.PartitionRest(std::move(seen), ahead));
    }
    return run.Close();
}

}  // namespace quillmere
