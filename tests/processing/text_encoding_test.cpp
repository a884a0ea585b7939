/*
 * Checks how an encoding is chosen for raw bytes, how bytes are turned into UTF-8 and back, and
 * how many terminal columns a text takes. Bytes that form valid UTF-8 are taken as such and the
 * rest as GB18030. The central rule is that decoding and then encoding with the same encoding
 * gives back the original bytes, even damaged ones. Bytes that cannot be decoded therefore travel
 * through the UTF-8 text as private-use code points, which encoding turns into bytes again.
 */
#include "processing/text/text_encoding.h"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

// "中文" in UTF-8 and in GBK.
constexpr std::string_view kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
constexpr std::string_view kChineseGbk = "\xD6\xD0\xCE\xC4";

// Used to name the encoding in failure messages.
const char* NameOf(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? "UTF-8" : "GB18030";
}

TEST(TextEncoding, ValidUtf8IsUtf8AndAnythingElseGb18030) {
    struct Row {
        const char* name;
        std::string_view bytes;
        TextEncoding expected;
    };
    // Looking like UTF-8 is not enough. C0 AF would spell the slash in two bytes, ED A0 80 would
    // be U+D800, and F4 90 80 80 would be U+110000, one past the last code point. In the GBK row,
    // D6 opens a two-byte sequence but D0 is no continuation byte.
    const Row rows[] = {
        {"empty", "", TextEncoding::Utf8},
        {"ASCII", "[config]\r\ntwoname=.cn\r\n", TextEncoding::Utf8},
        {"Chinese in UTF-8", kChineseUtf8, TextEncoding::Utf8},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", TextEncoding::Utf8},
        {"Chinese in GBK", kChineseGbk, TextEncoding::Gb18030},
        {"overlong form", "\xC0\xAF", TextEncoding::Gb18030},
        {"surrogate", "\xED\xA0\x80", TextEncoding::Gb18030},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", TextEncoding::Gb18030},
        {"cut-off sequence at the end", "ab\xE4\xB8", TextEncoding::Gb18030},
        {"stray continuation byte", "a\x80", TextEncoding::Gb18030},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DetectEncoding(row.bytes), row.expected);
    }
}

TEST(TextEncoding, Gb18030DecodesToTheCharactersAndBack) {
    const std::string bytes = "; " + std::string(kChineseGbk) + "\r\n";
    EXPECT_EQ(DecodeToUtf8(bytes, TextEncoding::Gb18030), "; " + std::string(kChineseUtf8) + "\r\n");
    EXPECT_EQ(EncodeFromUtf8("; " + std::string(kChineseUtf8) + "\r\n", TextEncoding::Gb18030), bytes);
    EXPECT_EQ(DecodeToUtf8(kChineseUtf8, TextEncoding::Utf8), kChineseUtf8);
    EXPECT_EQ(EncodeFromUtf8(kChineseUtf8, TextEncoding::Utf8), kChineseUtf8);
}

TEST(TextEncoding, AnUndecodableByteBecomesItsPrivateUseCodePoint) {
    // 0xFF is U+F7FF, 0x80 is U+F780.
    EXPECT_EQ(DecodeToUtf8("a\xFF", TextEncoding::Gb18030), "a\xEF\x9F\xBF");
    // The code point is 0xF700 plus the byte, so 0x80 becomes U+F780, which is EF 9E 80 in UTF-8.
    // The rule is the same for both encodings.
    EXPECT_EQ(DecodeToUtf8("a\x80", TextEncoding::Utf8), "a\xEF\x9E\x80");
    EXPECT_EQ(EncodeFromUtf8("a\xEF\x9F\xBF", TextEncoding::Gb18030), "a\xFF");
    EXPECT_EQ(EncodeFromUtf8("a\xEF\x9E\x80", TextEncoding::Utf8), "a\x80");
}

TEST(TextEncoding, DecodingAndEncodingGivesBackEveryByte) {
    struct Row {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
    };
    std::string everyDoubleByte;  // every two-byte GBK/GB18030 code, user-defined areas included
    // 126 lead bytes with 190 trail bytes each make 23940 codes, or 47880 bytes.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // 0x7F is not a trail byte in GBK, so it would not form a two-byte code.
            if (trail != 0x7F) {
                everyDoubleByte += static_cast<char>(lead);
                everyDoubleByte += static_cast<char>(trail);
            }
        }
    }
    // The bad byte FF among the pairs must not shift the ones after it; the 400 bytes that follow
    // are 200 whole codes. The U+F7A5 rows hold a real character whose code point equals the one
    // that carries an undecodable byte A5. It must come back in its own longer spelling and not as
    // the single byte A5.
    const Row rows[] = {
        {"every two-byte code", everyDoubleByte, TextEncoding::Gb18030},
        {"every two-byte code with a bad byte among them", everyDoubleByte + "\xFF" + everyDoubleByte.substr(0, 400),
         TextEncoding::Gb18030},
        {"GBK settings file", "; \xD6\xD0\xCE\xC4\r\n[config]\r\ntwoname=.cn#\xC4\xE3\r\n", TextEncoding::Gb18030},
        {"four-byte GB18030 (U+20000)", "x\x95\x32\x82\x36y", TextEncoding::Gb18030},
        {"Windows euro byte 0x80", "\x80 5", TextEncoding::Gb18030},
        {"lone lead byte at the end", "abc\xD6", TextEncoding::Gb18030},
        {"lead byte before ASCII", "\xD6\x7F\xD6\x20", TextEncoding::Gb18030},
        {"cut-off four-byte code", "\x81\x30\x81", TextEncoding::Gb18030},
        {"U+F7A5 spelled in GB18030", "\x83\x39\xDC\x34", TextEncoding::Gb18030},
        {"U+F7A5 spelled in UTF-8", "a\xEF\x9E\xA5z", TextEncoding::Utf8},
        {"bad UTF-8 read as UTF-8", "\xC0\xAF\xE4\xB8", TextEncoding::Utf8},
        {"NUL and control bytes", std::string("a\0\x1A\r\n", 5), TextEncoding::Gb18030},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = DecodeToUtf8(row.bytes, row.encoding);
        // This holds for damaged input too, since bad bytes are replaced by proper code points.
        EXPECT_EQ(DetectEncoding(text), TextEncoding::Utf8) << "decoded text is valid UTF-8";
        EXPECT_EQ(EncodeFromUtf8(text, row.encoding), row.bytes) << NameOf(row.encoding);
    }
}

TEST(TextEncoding, BytesThatAreNoUtf8AreEncodedAsTheyAre) {
    // The literal is split because a b directly after \xC0 would be read as one more hex digit of
    // the escape.
    EXPECT_EQ(EncodeFromUtf8("a\xC0"
                             "b",
                             TextEncoding::Gb18030),
              "a\xC0"
              "b");
    EXPECT_EQ(EncodeFromUtf8("a\xC0"
                             "b",
                             TextEncoding::Utf8),
              "a\xC0"
              "b");
}

TEST(TextEncoding, DisplayWidthCountsTheColumnsATerminalGives) {
    // Two Chinese characters and ".com" take 2 + 2 + 4 = 8 columns. Once a text is not valid UTF-8
    // as a whole, its bytes count one each: E4 B8 AD followed by the cut E4 B8 gives 5, although
    // the first three bytes are a complete character. Likewise D6 D0 B9 FA gives 4, although D0 B9
    // alone would be a valid pair.
    const struct {
        const char* name;
        std::string text;
        std::size_t width;
    } rows[] = {
        {"empty", "", 0},
        {"ASCII", "qq.com", 6},
        {"Chinese: two columns each", "\xe4\xb8\xad\xe5\x9b\xbd.com", 8},  // 中国.com
        {"full-width letters and dot", "\xef\xbd\x91\xef\xbc\x8e", 4},     // ｑ．
        {"Hangul", "\xed\x95\x9c", 2},                                     // 한
        {"Latin with accents: one each", "m\xc3\xbcnchen.de", 10},         // münchen.de
        {"a combining mark takes none", "e\xcc\x81", 1},                   // e + U+0301
        {"GBK bytes: one a byte", "\xd6\xd0\xb9\xfa.com", 8},              // 中国 in GBK
        {"GBK bytes that happen to hold a UTF-8 pair: still one a byte", "\xd6\xd0\xb9\xfa", 4},
        {"a cut UTF-8 sequence: one a byte", "\xe4\xb8\xad\xe4\xb8", 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DisplayWidth(row.text), row.width);
    }
}

}  // namespace
}  // namespace quillmere
