// Fast scans over byte buffers for the hot loops: sixteen bytes at a time where the
// processor allows, one at a time otherwise.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmere {

// The last `c` in [p, end), or null. Blocks are cut at their last line break, which is
// mostly near the end, so the scan from the end is short.
inline const char* FindLastByte(const char* p, const char* end, char c) {
#if defined(__GLIBC__)
    return static_cast<const char*>(::memrchr(p, c, static_cast<std::size_t>(end - p)));
#else
    while (end != p) {
        if (*--end == c) {
            return end;
        }
    }
    return nullptr;
#endif
}

// The first byte of [p, end) that is `first` or one of `rest`, or `end`: sixteen bytes a step
// where the processor allows. The bytes are constants at every call, so that the compiler
// keeps their patterns in registers.
template <class... Rest>
inline const char* FindFirstOf(const char* p, const char* end, char first, Rest... rest) {
#if defined(__SSE2__)
    const __m128i firstPattern = _mm_set1_epi8(first);
    const __m128i restPatterns[] = {_mm_set1_epi8(static_cast<char>(rest))..., firstPattern};
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_cmpeq_epi8(bytes, firstPattern);
        for (std::size_t i = 0; i < sizeof...(Rest); ++i) {
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, restPatterns[i]));
        }
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return p + std::countr_zero(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (p < end && *p != first && ((*p != static_cast<char>(rest)) && ...)) {
        ++p;
    }
    return p;
}

// The places in [data, data + size) of three bytes, asked for one after another: the sixteen bytes
// looked at last are remembered, so that the next ask from a place inside them costs no new load.
// For the short fields of a table's record, which mostly lie in the same sixteen bytes.
class ThreeByteScan {
public:
    ThreeByteScan(const char* data, std::size_t size, char a, char b, char c)
        : m_data(data),
          m_size(size)
#if defined(__SSE2__)
          ,
          m_a(_mm_set1_epi8(a)),
          m_b(_mm_set1_epi8(b)),
          m_c(_mm_set1_epi8(c))
#endif
    {
        m_bytes = {a, b, c};
    }

    // The first of the three bytes at or after `i`, or the size.
    std::size_t From(std::size_t i) {
#if defined(__SSE2__)
        for (;;) {
            if (i >= m_base && i < m_base + 16) {
                const unsigned hits = m_hits >> (i - m_base);
                if (hits != 0) {
                    return i + static_cast<std::size_t>(std::countr_zero(hits));
                }
                i = m_base + 16;
            }
            if (i >= m_size || m_size - i < 16) {
                break;
            }
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + i));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, m_a), _mm_cmpeq_epi8(bytes, m_b)),
                                              _mm_cmpeq_epi8(bytes, m_c));
            m_base = i;
            m_hits = static_cast<unsigned>(_mm_movemask_epi8(hits));
        }
#endif
        while (i < m_size && m_data[i] != m_bytes[0] && m_data[i] != m_bytes[1] && m_data[i] != m_bytes[2]) {
            ++i;
        }
        return i < m_size ? i : m_size;
    }

private:
    const char* m_data;
    std::size_t m_size;
    std::array<char, 3> m_bytes{};
#if defined(__SSE2__)
    __m128i m_a;
    __m128i m_b;
    __m128i m_c;
    std::size_t m_base = SIZE_MAX - 16;  // the sixteen bytes remembered start here; none yet
    unsigned m_hits = 0;                 // which of them are one of the three
#endif
};

// The first CR or LF in [p, end), or `end`.
inline const char* FindLineBreak(const char* p, const char* end) {
    return FindFirstOf(p, end, '\r', '\n');
}

// The first `c` in [p, end), or `end`: memchr without the cost of a call, for short texts.
inline const char* FindByte(const char* p, const char* end, char c) {
    return FindFirstOf(p, end, c);
}

// The first CR, LF or "@" in [p, end), or `end`.
inline const char* FindLineBreakOrAt(const char* p, const char* end) {
    return FindFirstOf(p, end, '\r', '\n', '@');
}

// A list line ends at CR LF, a lone CR or a lone LF. Given `stop`, where `FindLineBreak` stopped
// in [.., end), gives where the next line begins: past the break; at `end` (a last line without
// one), one past `end`, which ends a loop over [.., end) with no test of its own in the hot
// loops. The buffer must reach that byte (the split's blocks keep room to spare); elsewhere test
// `stop == end` first.
inline const char* PastListLineBreak(const char* stop, const char* end) {
    return (stop + 1 < end && stop[0] == '\r' && stop[1] == '\n') ? stop + 2 : stop + 1;
}

// True when the list line break at `stop` may not be complete: a CR that ends what was read so
// far may be the first half of a CR LF.
inline bool MayBeHalfALineBreak(const char* stop, const char* end) {
    return stop + 1 == end && *stop == '\r';
}

// A line as `LineReader` reads it ends at LF or CR LF (a lone CR is no break). Gives the length
// of such a break at `stop`, where `FindLineBreak` stopped in [.., end): 1 for LF, 2 for CR LF,
// 0 for a lone CR or `end`.
inline std::size_t ReaderLineBreakLength(const char* stop, const char* end) {
    if (stop == end) {
        return 0;
    }
    if (*stop == '\n') {
        return 1;
    }
    return stop + 1 < end && stop[1] == '\n' ? 2 : 0;
}

// A line as a list reads it ends at CR LF, a lone CR or a lone LF. Gives the length of such a
// break at `stop`, where `FindLineBreak` stopped in [.., end): 1 for LF or a lone CR, 2 for
// CR LF; 0 for `end`, and for a CR that ends [.., end), which may be the first half of a CR LF.
inline std::size_t AnyLineBreakLength(const char* stop, const char* end) {
    if (stop + 1 >= end) {
        return stop != end && *stop == '\n' ? 1 : 0;
    }
    return stop[0] == '\r' && stop[1] == '\n' ? 2 : 1;
}

// The last byte of [p, end) after which a list line may be cut for sure: a LF, or a CR that is
// not the last byte (a CR there may be the first half of a CR LF); null when there is none.
// The LF is looked for first: it is the break of most files, and found near the end.
inline const char* FindLastListLineBreak(const char* p, const char* end) {
    const char* const lf = FindLastByte(p, end, '\n');
    const char* const after = lf != nullptr ? lf + 1 : p;
    if (after == end) {
        return lf;
    }
    const char* const cr = FindLastByte(after, end - 1, '\r');
    return cr != nullptr ? cr : lf;
}

// Removes every CR of the line [line, line + length) in place (a line as `LineReader` reads it
// drops them), and gives the length left.
inline std::size_t DropCarriageReturns(char* line, std::size_t length) {
    char* out = static_cast<char*>(std::memchr(line, '\r', length));
    if (out == nullptr) {
        return length;
    }
    for (const char* in = out; in != line + length; ++in) {
        if (*in != '\r') {
            *out++ = *in;
        }
    }
    return static_cast<std::size_t>(out - line);
}

// The eight bytes of `word` with A-Z made a-z; all other bytes stay.
constexpr std::uint64_t LowerAsciiWord(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const std::uint64_t low7 = word & (0x7F * kOnes);
    const std::uint64_t aboveZ = low7 + (0x7F - 'Z') * kOnes;  // top bit set where the byte's low 7 bits > 'Z'
    const std::uint64_t fromA = low7 + (0x80 - 'A') * kOnes;   // top bit set where they are >= 'A'
    const std::uint64_t capital = (fromA ^ aboveZ) & ~word & (0x80 * kOnes);
    return word | capital >> 2;
}

// Copies the `size` bytes at `from` to `to` (not overlapping) with A-Z made a-z: reading the
// source, not a copy just written, and writing each byte once.
inline void CopyLowerAscii(const char* from, std::size_t size, char* to) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, from + i, 8);
        word = LowerAsciiWord(word);
        std::memcpy(to + i, &word, 8);
    }
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(from[i]);
        to[i] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
    }
}

#if defined(__SSE2__)
// Sixteen bytes with A-Z made a-z; `capitals` is set to 0xFF at each byte that was one.
inline __m128i LowerAscii16(__m128i bytes, __m128i& capitals) {
    // Shifted by 'A' + 128, the capitals are exactly the bytes that compare below -102 as signed.
    capitals =
        _mm_cmplt_epi8(_mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>('A' + 128))), _mm_set1_epi8(-128 + 26));
    return _mm_add_epi8(bytes, _mm_and_si128(capitals, _mm_set1_epi8(0x20)));
}
#endif

// A-Z made a-z in place; all other bytes stay.
inline void LowerAsciiBytes(char* p, std::size_t size) {
    char* const end = p + size;
#if defined(__SSE2__)
    while (end - p >= 16) {
        __m128i capitals;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), LowerAscii16(bytes, capitals));
        p += 16;
    }
#endif
    // The rest (most texts lowered are shorter than 16 bytes) in words, then byte by byte; no
    // word is read over bytes just written, which would wait for the write.
    for (; end - p >= 8; p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        word = LowerAsciiWord(word);
        std::memcpy(p, &word, 8);
    }
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        *p = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
    }
}

// The first eight bytes of `bytes` in one number, the first byte lowest, zeros after a shorter
// text: what an eight-byte load gives on a little-endian processor, so that a test of a few
// bytes is one compare.
constexpr std::uint64_t PackBytes(std::string_view bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) {
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return word;
}

// A text of at most seven bytes as one number, with its length in the top byte, so that texts
// of different lengths (".c" and ".c\0") never pack the same.
constexpr std::uint64_t PackShortText(std::string_view text) {
    return PackBytes(text) | (static_cast<std::uint64_t>(text.size()) << 56);
}

// A hash of a short byte string that reads at most two eight-byte words: good enough to
// spread domain names, and far cheaper than a hash that visits every byte.
inline std::uint64_t ShortTextHash(const char* data, std::size_t size) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (size >= 8) {
        std::memcpy(&a, data, 8);
        std::memcpy(&b, data + size - 8, 8);
    } else if (size >= 4) {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::memcpy(&x, data, 4);
        std::memcpy(&y, data + size - 4, 4);
        a = x;
        b = y;
    } else if (size > 0) {
        a = static_cast<unsigned char>(data[0]) |
            (static_cast<std::uint64_t>(static_cast<unsigned char>(data[size / 2])) << 8) |
            (static_cast<std::uint64_t>(static_cast<unsigned char>(data[size - 1])) << 16);
    }
    std::uint64_t h = (a ^ 0x9e3779b97f4a7c15ULL) * 0xbf58476d1ce4e5b9ULL;
    h ^= (b + size) * 0x94d049bb133111ebULL;
    h ^= h >> 31;
    h *= 0xd6e8feb86659fd93ULL;
    return h ^ (h >> 32);
}

}  // namespace quillmere
