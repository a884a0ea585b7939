// The searches of the hot loops against a plain byte-by-byte search: every place of the first
// wanted byte, before, across and after the sixteen-byte steps, with unwanted bytes around it;
// and the lowering in blocks and words against a byte-by-byte one.
#include "processing/text/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace quillmere {
namespace {

TEST(ByteScan, SearchesFindTheFirstWantedByteAtEveryPlace) {
    struct Row {
        const char* name;
        std::string_view wanted;
        const char* (*search)(const char*, const char*);
    };
    const Row rows[] = {
        {"FindLineBreak", "\r\n", FindLineBreak},
        {"FindLineBreakOrAt", "\r\n@", FindLineBreakOrAt},
        {"FindByte", "@", [](const char* p, const char* end) { return FindByte(p, end, '@'); }},
        {"FindFirstOf high byte", "\xD6", [](const char* p, const char* end) { return FindFirstOf(p, end, '\xD6'); }},
    };
    // Bytes next to the wanted ones in value, and the other wanted bytes of other rows.
    const std::string filler = "ab\x0c\x0e?A\x0b\x1a\xd5\xd7";
    for (const Row& row : rows) {
        for (const char wanted : row.wanted) {
            for (std::size_t size = 0; size <= 49; ++size) {
                std::string text;
                for (std::size_t i = 0; i < size; ++i) {
                    const char c = filler[i % filler.size()];
                    text += row.wanted.find(c) == std::string_view::npos ? c : 'x';
                }
                for (std::size_t at = 0; at <= size; ++at) {
                    std::string probe = text;
                    if (at < size) {
                        probe[at] = wanted;
                        probe.back() = row.wanted.front();  // a later hit must not win
                        if (at == size - 1) {
                            probe[at] = wanted;
                        }
                    }
                    SCOPED_TRACE(std::string(row.name) + " size " + std::to_string(size) + " at " + std::to_string(at));
                    const char* const begin = probe.data();
                    const char* const end = begin + probe.size();
                    const char* const expected =
                        std::find_if(begin, end, [&](char c) { return row.wanted.find(c) != std::string_view::npos; });
                    EXPECT_EQ(row.search(begin, end) - begin, expected - begin);
                }
            }
        }
    }
}

// Every byte value at every place of texts across the block and word steps, lowered in place and
// in a copy: A-Z become a-z, every other byte (the ones beside them, '@', '[', '`', '{', bytes
// past ASCII whose low bits are capitals) stays.
TEST(ByteScan, LoweringChangesOnlyCapitals) {
    const auto lowered = [](std::string text) {
        for (char& c : text) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
        return text;
    };
    for (std::size_t size = 1; size <= 40; ++size) {
        for (int value = 0; value < 256; ++value) {
            std::string text(size, 'Q');
            for (std::size_t i = 0; i < size; i += 3) {
                text[i] = '\xC1';  // 'A' with the top bit set
            }
            const std::size_t at = static_cast<std::size_t>(value) % size;
            text[at] = static_cast<char>(value);
            SCOPED_TRACE("size " + std::to_string(size) + ", byte " + std::to_string(value));
            std::string inPlace = text;
            LowerAsciiBytes(inPlace.data(), inPlace.size());
            EXPECT_EQ(inPlace, lowered(text));
            std::string copy(size, '\0');
            CopyLowerAscii(text.data(), text.size(), copy.data());
            EXPECT_EQ(copy, lowered(text));
        }
    }
}

// Asked again and again from past its last answer, as a record's fields are cut, and from any
// place, a `ThreeByteScan` gives every place of the three bytes, within and across its steps.
TEST(ByteScan, ThreeByteScanFindsEveryHitAskedInTurnOrFromAnywhere) {
    for (std::size_t size = 0; size <= 70; ++size) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) {
            text += "ab,c\ndef\rgh\xD6ijk,,lmno\"pqrs"[(i * 7 + size) % 25];
        }
        const auto plain = [&](std::size_t from) {
            const std::size_t at = text.find_first_of(std::string_view(",\n\r"), from);
            return at == std::string::npos ? text.size() : at;
        };
        SCOPED_TRACE("size " + std::to_string(size));
        ThreeByteScan inTurn(text.data(), text.size(), ',', '\n', '\r');
        for (std::size_t from = 0; from <= text.size();) {
            const std::size_t hit = inTurn.From(from);
            ASSERT_EQ(hit, plain(from)) << "in turn from " << from;
            from = hit + 1;
        }
        for (std::size_t from = 0; from <= text.size() + 1; ++from) {
            ThreeByteScan fresh(text.data(), text.size(), ',', '\n', '\r');
            EXPECT_EQ(fresh.From(from), std::min(plain(from), text.size())) << "from " << from;
            // Asked again from further back than its last answer, it still finds the first hit.
            EXPECT_EQ(fresh.From(from / 2), plain(from / 2)) << "back to " << from / 2;
        }
    }
}

}  // namespace
}  // namespace quillmere
