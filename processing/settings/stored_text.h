// How a small text file is spelled on disk, so that the program can write it back the way it
// was read: with or without a byte-order mark, in UTF-16 of either byte order or in bytes, and
// with CR LF, LF or CR line breaks. Used for the settings and domain-list files.
#pragma once

#include <string>
#include <string_view>

namespace quillmere {

enum class LineBreak { CrLf, Lf, Cr };
enum class Utf16Order { None, Little, Big };

struct FileForm {
    Utf16Order utf16 = Utf16Order::None;
    bool byteOrderMark = false;
    LineBreak lineBreak = LineBreak::CrLf;  // the first kind the file uses; CR LF when it has none
    friend bool operator==(const FileForm&, const FileForm&) = default;
};

// A file's text and its form: the bytes without a byte-order mark, UTF-16 converted to UTF-8
// (an unpaired surrogate or an odd last byte as U+FFFD).
struct StoredText {
    FileForm form;
    std::string text;
};

StoredText FromFileBytes(std::string_view bytes);

// The bytes of a file of form `form` holding `text` (whose line breaks are already those of
// the form): the byte-order mark when the form has one, UTF-16 when the form is UTF-16.
std::string ToFileBytes(std::string_view text, const FileForm& form);

// The line break of `lineBreak` as text.
std::string_view LineBreakText(LineBreak lineBreak);

// `text` with every CR LF made `lineBreak`.
std::string WithLineBreaks(std::string_view text, LineBreak lineBreak);

}  // namespace quillmere
