// Plain models of the text rules the fuzz targets check the readers against: how the bytes of
// a file become text, and how a line reader and a list file break that text into lines. Each
// works on the whole text at once, the simplest way the rule can be said. Also a byte source
// that hands out its bytes in small pieces, as a pipe may.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processing/files/line_file.h"

namespace quillmere::fuzz {

// A source that hands its bytes out in pieces of at most `piece` bytes, so that lines, CR LF
// pairs and UTF-16 units straddle reads.
class PieceSource : public ByteSource {
public:
    PieceSource(std::string bytes, std::size_t piece) : m_bytes(std::move(bytes)), m_piece(piece) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, m_piece, m_bytes.size() - m_at});
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }

private:
    std::string m_bytes;
    std::size_t m_piece;
    std::size_t m_at = 0;
};

// A code point as UTF-8.
inline void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text of a file's bytes: a UTF-8 byte-order mark dropped; after a UTF-16 byte-order mark
// (FF FE little endian, FE FF big endian) the units as UTF-8, a surrogate that is not part of
// a pair and an odd last byte each giving U+FFFD; any other bytes as they are.
inline std::string DecodedText(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        return std::string(bytes.substr(3));
    }
    const bool little = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
    const bool big = bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
    if (!little && !big) {
        return std::string(bytes);
    }
    std::vector<std::uint32_t> units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        units.push_back(little ? (byte(i + 1) << 8 | byte(i)) : (byte(i) << 8 | byte(i + 1)));
    }
    const auto high = [](std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto low = [](std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::string text;
    for (std::size_t k = 0; k < units.size(); ++k) {
        const std::uint32_t u = units[k];
        if (high(u) && k + 1 < units.size() && low(units[k + 1])) {
            AppendUtf8(text, 0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00));
            ++k;
        } else if (high(u) || low(u)) {
            AppendUtf8(text, 0xFFFD);
        } else {
            AppendUtf8(text, u);
        }
    }
    if (bytes.size() % 2 == 1) {
        AppendUtf8(text, 0xFFFD);
    }
    return text;
}

// What a line reader hands out for a text by `LineRule::DosText`: lines end at LF, a CR before
// the LF belongs to the break, every other CR is dropped and counted; a Ctrl-Z where a line
// begins ends the input, and where it stands is told (the line it begins, counted from 1, and
// the bytes from it on).
struct ReaderOutput {
    std::vector<std::string> lines;
    std::optional<CtrlZStop> stop;
    std::int64_t loneCrs = 0;
    friend bool operator==(const ReaderOutput&, const ReaderOutput&) = default;
};

inline ReaderOutput ReaderLines(const std::string& text) {
    ReaderOutput out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\x1A') {
            out.stop = CtrlZStop{static_cast<std::int64_t>(out.lines.size()) + 1, text.size() - i};
            break;
        }
        std::size_t lf = text.find('\n', i);
        if (lf == std::string::npos) {
            lf = text.size();
        }
        std::string kept;
        for (std::size_t k = i; k < lf; ++k) {
            if (text[k] != '\r') {
                kept += text[k];
            } else if (k + 1 != lf || lf == text.size()) {
                ++out.loneCrs;
            }
        }
        out.lines.push_back(kept);
        i = lf + 1;
    }
    return out;
}

// The lines of a list text: CR LF, a lone CR and a lone LF each end a line; a break at the very
// end adds no empty line. Every other byte, NUL included, belongs to its line.
inline std::vector<std::string> ListLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // something since the last break
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c;
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
    }
    return lines;
}

// What a line reader hands out for a text by `LineRule::AnyBreak`: the list lines of the text
// without a Ctrl-Z that is its last byte.
inline ReaderOutput AnyBreakLines(std::string_view text) {
    if (!text.empty() && text.back() == '\x1A') {
        text.remove_suffix(1);
    }
    return {ListLines(text), {}, 0};
}

// `text` up to its first NUL byte.
inline std::string_view BeforeNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace quillmere::fuzz
