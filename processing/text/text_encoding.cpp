#include "processing/text/text_encoding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif
#include <algorithm>
#include <cerrno>
#include <optional>

#include "processing/platform/errors.h"

namespace quillmere {

namespace {

constexpr char32_t kEscapeBase = 0xF700;
constexpr char32_t kFirstEscape = kEscapeBase + 0x80;
constexpr char32_t kLastEscape = kEscapeBase + 0xFF;

bool IsEscape(char32_t codePoint) {
    return codePoint >= kFirstEscape && codePoint <= kLastEscape;
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence at `at` (shortest form, no surrogates, at most
// U+10FFFF), with its code point in `codePoint`; 0 when the bytes there are no such sequence.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (s.size() - at < length || !InRange(byte(at + 1), low, high)) {
        return 0;
    }
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (!InRange(byte(at + i), 0x80, 0xBF)) {
            return 0;
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    codePoint = value;
    return length;
}

// Appends the UTF-8 form of the escape code point for `byte`.
void AppendEscape(std::string& out, unsigned char byte) {
    const char32_t codePoint = kEscapeBase + byte;
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
}

// The UTF-8 form of the escape code points: a three-byte sequence with one lead byte and a
// second byte in a short range (EF 9E xx and EF 9F xx).
static_assert(kFirstEscape >> 12 == kLastEscape >> 12 && kLastEscape < 0x10000);
constexpr char kEscapeLead = static_cast<char>(0xE0 | (kFirstEscape >> 12));
constexpr unsigned char kEscapeSecondLow = 0x80 | ((kFirstEscape >> 6) & 0x3F);
constexpr unsigned char kEscapeSecondHigh = 0x80 | ((kLastEscape >> 6) & 0x3F);

// True when the valid UTF-8 text `utf8` holds an escape code point.
bool HasEscape(std::string_view utf8) {
    for (std::size_t at = utf8.find(kEscapeLead); at != std::string_view::npos; at = utf8.find(kEscapeLead, at + 1)) {
        if (at + 1 < utf8.size() &&
            InRange(static_cast<unsigned char>(utf8[at + 1]), kEscapeSecondLow, kEscapeSecondHigh)) {
            return true;
        }
    }
    return false;
}

#ifdef _WIN32

// One direction between UTF-8 and GB18030, through the system's code page 54936 (where a
// system lacks it, as Wine does, its two-byte part, GBK, code page 936; other bytes then stay
// as they are through the escapes). A whole run is converted at once; only a run that fails
// is gone through one character at a time, so that a conversion stops exactly where a
// character cannot be converted, as iconv does.
class Converter {
public:
    Converter(const char* to, const char*) : m_toGb(std::string_view(to) == "GB18030") {}

    // Appends the conversion of `in` to `out`. On a sequence that is invalid, incomplete or
    // cannot be converted it stops there, with `converted` bytes of `in` done, and gives false.
    bool Convert(std::string_view in, std::string& out, std::size_t& converted) {
        if (ConvertRun(in, out)) {
            converted = in.size();
            return true;
        }
        std::size_t at = 0;
        while (at < in.size()) {
            const std::size_t length = m_toGb ? Utf8Length(in, at) : GbLength(in, at);
            if (length == 0 || !ConvertRun(in.substr(at, length), out)) {
                converted = at;
                return false;
            }
            at += length;
        }
        converted = in.size();
        return true;
    }

private:
    static UINT GbCodePage() {
        static const UINT codePage = ::IsValidCodePage(54936) ? 54936 : 936;
        return codePage;
    }

    // Converts the whole of `in` or nothing.
    bool ConvertRun(std::string_view in, std::string& out) const {
        if (in.empty()) {
            return true;
        }
        const UINT from = m_toGb ? CP_UTF8 : GbCodePage();
        const UINT to = m_toGb ? GbCodePage() : CP_UTF8;
        const int units =
            ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), nullptr, 0);
        if (units <= 0) {
            return false;
        }
        std::wstring wide(static_cast<std::size_t>(units), L'\0');
        ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), wide.data(), units);
        // Code page 54936 takes no default character; every other code page says when it used one.
        BOOL usedDefault = FALSE;
        BOOL* const askUsed = to == 54936 || to == CP_UTF8 ? nullptr : &usedDefault;
        const int size = ::WideCharToMultiByte(to, 0, wide.data(), units, nullptr, 0, nullptr, askUsed);
        if (size <= 0 || usedDefault) {
            return false;
        }
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(size));
        ::WideCharToMultiByte(to, 0, wide.data(), units, out.data() + start, size, nullptr, nullptr);
        return true;
    }

    static std::size_t Utf8Length(std::string_view in, std::size_t at) {
        char32_t ignored = 0;
        return Utf8SequenceAt(in, at, ignored);
    }
    // A GB18030 character is one byte below 0x80, else two or four; the system says which.
    std::size_t GbLength(std::string_view in, std::size_t at) const {
        if (static_cast<unsigned char>(in[at]) < 0x80) {
            return 1;
        }
        for (const std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
            wchar_t wide[4];
            if (at + length <= in.size() && ::MultiByteToWideChar(GbCodePage(), MB_ERR_INVALID_CHARS, in.data() + at,
                                                                  static_cast<int>(length), wide, 4) > 0) {
                return length;
            }
        }
        return 0;
    }

    bool m_toGb;
};

#else

// One direction of glibc's iconv between UTF-8 and GB18030.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            throw Error("This system cannot convert GB18030 text");
        }
    }
    ~Converter() { ::iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Appends the conversion of `in` to `out`. On a sequence that is invalid, incomplete or
    // cannot be converted it stops there, with `converted` bytes of `in` done, and gives false.
    bool Convert(std::string_view in, std::string& out, std::size_t& converted) {
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());  // iconv does not write its input
        std::size_t inLeft = in.size();
        char buffer[4096];
        for (;;) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = ::iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (result != static_cast<std::size_t>(-1)) {
                converted = in.size();
                return true;
            }
            if (errno != E2BIG) {
                converted = in.size() - inLeft;
                return false;
            }
        }
    }

private:
    iconv_t m_cd;
};

#endif

// The length of the GB18030 character that `bytes` would hold at `at` by its byte ranges
// (2 or 4), or 0 when the lead byte there begins none.
std::size_t Gb18030LengthAt(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (!InRange(byte(at), 0x81, 0xFE) || at + 1 >= bytes.size()) {
        return 0;
    }
    const unsigned char second = byte(at + 1);
    if (InRange(second, 0x30, 0x39)) {
        const bool four =
            at + 3 < bytes.size() && InRange(byte(at + 2), 0x81, 0xFE) && InRange(byte(at + 3), 0x30, 0x39);
        return four ? 4 : 0;
    }
    return (InRange(second, 0x40, 0x7E) || InRange(second, 0x80, 0xFE)) ? 2 : 0;
}

std::string DecodeUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8SequenceAt(bytes, at, codePoint);
        if (length == 0 || IsEscape(codePoint)) {
            AppendEscape(text, static_cast<unsigned char>(bytes[at]));
            ++at;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

std::string DecodeGb18030(std::string_view bytes) {
    Converter toUtf8("UTF-8", "GB18030");
    Converter toGb("GB18030", "UTF-8");
    std::string text;
    std::string back;
    std::size_t converted = 0;

    // Usually the whole text converts, and converts back to the very same bytes.
    if (toUtf8.Convert(bytes, text, converted) && !HasEscape(text) && toGb.Convert(text, back, converted) &&
        back == bytes) {
        return text;
    }

    // Otherwise character by character: whatever does not convert back to its own bytes
    // gives up its lead byte as an escape, and decoding goes on at the next byte.
    text.clear();
    std::string decoded;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            text += bytes[at++];
            continue;
        }
        if (const std::size_t length = Gb18030LengthAt(bytes, at)) {
            const std::string_view candidate = bytes.substr(at, length);
            decoded.clear();
            back.clear();
            if (toUtf8.Convert(candidate, decoded, converted) && !HasEscape(decoded) &&
                toGb.Convert(decoded, back, converted) && back == candidate) {
                text += decoded;
                at += length;
                continue;
            }
        }
        AppendEscape(text, lead);
        ++at;
    }
    return text;
}

// East Asian wide and full-width characters, which a terminal shows two columns wide (the
// ranges of Unicode's East Asian Width W and F that hold assigned characters).
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Marks that combine with the character before them and take no column of their own.
bool IsCombining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200C || c == 0x200D;
}

}  // namespace

TextEncoding DetectEncoding(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8SequenceAt(bytes, at, codePoint);
        if (length == 0) {
            return TextEncoding::Gb18030;
        }
        at += length;
    }
    return TextEncoding::Utf8;
}

std::string DecodeToUtf8(std::string_view bytes, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? DecodeUtf8(bytes) : DecodeGb18030(bytes);
}

std::string EncodeFromUtf8(std::string_view utf8, TextEncoding encoding) {
    std::optional<Converter> toGb;
    if (encoding == TextEncoding::Gb18030) {
        toGb.emplace("GB18030", "UTF-8");
    }
    std::string bytes;
    bytes.reserve(utf8.size());
    // Plain characters are gathered into runs and converted a run at a time.
    std::size_t runStart = 0;
    const auto flushRun = [&](std::size_t runEnd) {
        std::string_view run = utf8.substr(runStart, runEnd - runStart);
        if (!toGb) {
            bytes.append(run);
            return;
        }
        std::size_t converted = 0;
        while (!toGb->Convert(run, bytes, converted)) {
            // A character GB18030 has no spelling for.
            bytes += '?';
            char32_t codePoint = 0;
            run.remove_prefix(converted + std::max<std::size_t>(1, Utf8SequenceAt(run, converted, codePoint)));
        }
    };
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8SequenceAt(utf8, at, codePoint);
        if (length != 0 && !IsEscape(codePoint)) {
            at += length;
            continue;
        }
        flushRun(at);
        bytes += length == 0 ? utf8[at] : static_cast<char>(codePoint - kEscapeBase);
        at += length == 0 ? 1 : length;
        runStart = at;
    }
    flushRun(utf8.size());
    return bytes;
}

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8SequenceAt(text, at, codePoint);
        if (length == 0) {
            // Another encoding: GBK's two bytes take their character's two columns on its terminal.
            return text.size();
        }
        width += IsWide(codePoint) ? 2 : IsCombining(codePoint) ? 0 : 1;
        at += length;
    }
    return width;
}

}  // namespace quillmere
