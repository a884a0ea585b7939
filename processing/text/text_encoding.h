// The character encoding of the settings and domain-list files, for showing their texts in
// the window: the files hold bytes, either UTF-8 or GB18030 (which covers the GBK and GB2312
// text of a Chinese Windows system). Decoding and encoding again gives back every byte, also
// for bytes that are no valid text in the file's encoding.
//
// Lossless rule: a byte from 0x80 up that does not begin a character of the encoding is
// decoded as the private-use code point U+F700 + byte (U+F780 to U+F7FF), and encoding turns
// each of these code points back into its byte. A character that the file itself spells as
// one of these code points is decoded byte by byte the same way, so it comes back as well.
#pragma once

#include <string>
#include <string_view>

namespace quillmere {

enum class TextEncoding { Utf8, Gb18030 };

// Utf8 when `bytes` are valid UTF-8 (so also for pure ASCII and the empty text), else Gb18030.
TextEncoding DetectEncoding(std::string_view bytes);

// The text of `bytes` in `encoding` as UTF-8, by the lossless rule above.
// Throws `Error` when the system offers no GB18030 conversion.
std::string DecodeToUtf8(std::string_view bytes, TextEncoding encoding);

// The bytes of the UTF-8 text `utf8` in `encoding`; the reverse of `DecodeToUtf8`. Bytes of
// `utf8` that are no valid UTF-8 are written as they are. A character that GB18030 cannot
// spell (a few private-use code points) is written as "?".
// Throws `Error` when the system offers no GB18030 conversion.
std::string EncodeFromUtf8(std::string_view utf8, TextEncoding encoding);

// The columns `text` takes on a terminal: for valid UTF-8, two for an East Asian wide or
// full-width character, none for a combining mark and one for any other character; for any
// other text, one a byte (so GBK's two bytes take the two columns of their character, as a GBK
// terminal shows them).
std::size_t DisplayWidth(std::string_view text);

}  // namespace quillmere
