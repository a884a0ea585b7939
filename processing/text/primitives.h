// Text and list primitives on byte strings. Positions are 1-based and count bytes;
// every function accepts any argument value and has no failure, except `DecimalValue`.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// Positions and counts. Wider than 32 bits so that a line of any length keeps exact positions.
using TextPos = std::int64_t;

// The part of `s` from position `start`, at most `count` bytes. A start below 1 counts as 1
// without shortening `count`; a start past the end or a count below 1 gives the empty text.
// The result is a view into `s`.
inline std::string_view SubText(std::string_view s, TextPos start, TextPos count) {
    const auto length = static_cast<TextPos>(s.size());
    if (start < 1) {
        start = 1;
    } else if (start > length) {
        return {};
    }
    if (count <= 0 || s.empty()) {
        return {};
    }
    const TextPos available = length - start + 1;
    return s.substr(static_cast<std::size_t>(start - 1),
                    static_cast<std::size_t>(count < available ? count : available));
}

// 1-based position of the first occurrence of `needle` in `haystack` (exact bytes);
// 0 when there is none or either text is empty.
inline TextPos FindText(std::string_view needle, std::string_view haystack) {
    if (needle.empty() || needle.size() > haystack.size()) {
        return 0;
    }
    const char* h = haystack.data();
    if (needle.size() == 1) {
        const void* at = std::memchr(h, needle[0], haystack.size());
        return at == nullptr ? 0 : static_cast<const char*>(at) - h + 1;
    }
    if (haystack.size() > 64) {
        const auto at = haystack.find(needle);
        return at == std::string_view::npos ? 0 : static_cast<TextPos>(at) + 1;
    }
    // Addresses are short: a plain loop costs less than the library's set-up.
    const std::size_t last = haystack.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (h[i] == needle[0]) {
            std::size_t k = 1;
            while (k < needle.size() && h[i + k] == needle[k]) {
                ++k;
            }
            if (k == needle.size()) {
                return static_cast<TextPos>(i) + 1;
            }
        }
    }
    return 0;
}

// `s` with the bytes A-Z made a-z; all other bytes stay.
std::string LowerAscii(std::string_view s);
void LowerAsciiInPlace(std::string& s);
void LowerAsciiInPlace(char* bytes, std::size_t size);
inline char LowerAsciiByte(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// `s` without leading and trailing bytes 0 to 32.
std::string_view TrimText(std::string_view s);

// `s` with every occurrence of `pattern` replaced by `replacement`, matched without regard
// to ASCII case, left to right, without overlap; replaced text is never searched again.
// An empty pattern leaves `s` unchanged.
std::string ReplaceAll(std::string_view s, std::string_view pattern, std::string_view replacement);
// The same, written into `out` (cleared first) so that a loop can reuse its buffer.
// `out` must not share storage with `s`.
void ReplaceAllInto(std::string_view s, std::string_view pattern, std::string_view replacement, std::string& out);

// Equality without regard to ASCII case; all other bytes compare by value.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// 0-based index of the first entry equal to `key` without regard to ASCII case; -1 if none.
template <class List>
int ListIndexOf(const List& list, std::string_view key) {
    int index = 0;
    for (const auto& entry : list) {
        if (EqualIgnoringAsciiCase(entry, key)) {
            return index;
        }
        ++index;
    }
    return -1;
}

// Decimal digits of `value`, with a leading minus sign when negative.
std::string DecimalText(std::int64_t value);

// The integer a decimal text stands for. Throws `Error` "'%s' is not a valid integer value"
// for anything that is not a 32-bit signed integer.
std::int32_t DecimalValue(std::string_view text);

// The CSV field for `text` (RFC 4180): quoted, with quotes doubled, when it holds a comma,
// a quote, CR or LF; else as it is.
std::string CsvField(std::string_view text);

}  // namespace quillmere
