// The texts of the window's edits and memos as bytes and back: what the commands and the
// settings files see of a control's text, and what a control shows of a file's bytes. The
// bytes are in the encoding the file was read in; decoding and encoding again gives back
// every byte (the core's lossless rule, text_encoding.h).
#pragma once

#include <string>
#include <string_view>

#include <QString>

#include "processing/text/text_encoding.h"

class QPlainTextEdit;

namespace mirevant {

// Sets a memo's text; CR LF, lone CR and lone LF all break lines.
void SetMemoText(QPlainTextEdit& memo, const QString& text);

// A memo's whole text with its lines separated by CR LF and a line break at the end only
// where the memo has one; every other character as the memo holds it.
QString MemoText(const QPlainTextEdit& memo);

// The text of `bytes` in `encoding`, by the lossless rule.
QString DecodedText(std::string_view bytes, quillmere::TextEncoding encoding);

// The bytes of `text` in `encoding`: the reverse of `DecodedText`.
std::string EncodedText(const QString& text, quillmere::TextEncoding encoding);

// The text of a file's `bytes` as a memo shows it: `DecodedText`, except that a character a
// memo would break a line at (U+2029) or drop (U+FDD0, U+FDD1) is shown as its bytes in the
// file, each byte from 0x80 up as the code point the lossless rule decodes a lone byte to.
// Encoding the memo's text gives back the file's bytes.
QString MemoTextOfFile(std::string_view bytes, quillmere::TextEncoding encoding);

}  // namespace mirevant
