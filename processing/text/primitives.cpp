/*
 * Implements case folding, trimming, replacing, number conversion and CSV quoting on plain bytes.
 * Only ASCII letters are folded, so bytes from 128 up never change or match another value.
 * Replacing runs from `ReplaceAll` through `ReplaceAllInto` to a search that picks exact or
 * case-blind matching. Nothing is kept between calls.
 */
#include "processing/text/primitives.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "processing/platform/errors.h"
#include "processing/text/byte_scan.h"

namespace quillmere {

std::string LowerAscii(std::string_view s) {
    std::string result(s);
    LowerAsciiInPlace(result);
    return result;
}

void LowerAsciiInPlace(std::string& s) {
    LowerAsciiInPlace(s.data(), s.size());
}

void LowerAsciiInPlace(char* bytes, std::size_t size) {
    LowerAsciiBytes(bytes, size);
}

std::string_view TrimText(std::string_view s) {
    // Without the cast, bytes from 128 up would be negative where char is signed, and the ends of
    // UTF-8 text would be trimmed as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t first = 0;
    while (first < s.size() && blank(s[first])) {
        ++first;
    }
    std::size_t last = s.size();
    // The bound on `first` stops an all-blank text at an empty view instead of running below its
    // start.
    while (last > first && blank(s[last - 1])) {
        --last;
    }
    return s.substr(first, last - first);
}

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// First occurrence of `pattern` in `s` from `from` on, without regard to ASCII case.
std::size_t FindIgnoringCase(std::string_view s, std::string_view pattern, std::size_t from, bool patternHasLetters) {
    if (!patternHasLetters) {
        // Without letters in the pattern, case-blind matching is exact matching.
        return s.find(pattern, from);
    }
    // Needs a non-empty pattern, which `ReplaceAllInto` ensures by returning early. The folded
    // first byte rules out most positions before the full comparison.
    const char first = LowerAsciiByte(pattern[0]);
    // Adding on the left, rather than subtracting the pattern's size from that of `s`, avoids
    // unsigned wrap-around when the pattern is longer.
    for (std::size_t i = from; i + pattern.size() <= s.size(); ++i) {
        if (LowerAsciiByte(s[i]) == first && EqualIgnoringAsciiCase(s.substr(i, pattern.size()), pattern)) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

void ReplaceAllInto(std::string_view s, std::string_view pattern, std::string_view replacement, std::string& out) {
    out.clear();
    // An empty pattern would match at `from` without moving it on, and the loop below would never
    // end.
    if (pattern.empty()) {
        out.append(s);
        return;
    }
    const bool hasLetters = std::any_of(pattern.begin(), pattern.end(), IsAsciiLetter);
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = FindIgnoringCase(s, pattern, from, hasLetters);
        if (at == std::string_view::npos) {
            // After a match at the very end `from` equals the size of `s`, which substr accepts,
            // giving an empty rest.
            out.append(s.substr(from));
            return;
        }
        out.append(s.substr(from, at - from));
        out.append(replacement);
        // Continues behind the match: "aaa" with "aa" replaced by "b" gives "ba".
        from = at + pattern.size();
    }
}

std::string ReplaceAll(std::string_view s, std::string_view pattern, std::string_view replacement) {
    std::string out;
    ReplaceAllInto(s, pattern, replacement, out);
    return out;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && LowerAsciiByte(a[i]) != LowerAsciiByte(b[i])) {
            return false;
        }
    }
    return true;
}

std::string DecimalText(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room. It writes no NUL, hence the length from `result.ptr`.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::int32_t DecimalValue(std::string_view text) {
    std::int32_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars takes no plus sign; a minus sign is part of the decimal text.
    const auto result = std::from_chars(begin, end, value);
    // The end check rejects "12x", which from_chars would accept as 12; "2147483648" fails through
    // `ec` as out of range.
    if (text.empty() || result.ec != std::errc{} || result.ptr != end) {
        throw Error("'" + std::string(text) + "' is not a valid integer value");
    }
    return value;
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string field = "\"";
    // The text a"b comes out as "a""b"; commas and line breaks stay as they are inside the quotes.
    for (const char c : text) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    field += '"';
    return field;
}

}  // namespace quillmere
