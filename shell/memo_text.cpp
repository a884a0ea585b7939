#include "shell/memo_text.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace mirevant {

namespace {

// The characters a memo does not hold as themselves: it breaks lines at U+2029 as at CR and
// LF, and drops U+FDD0 and U+FDD1 (its frame marks).
bool MemoAltersCharacter(QChar c) {
    return c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

}  // namespace

void SetMemoText(QPlainTextEdit& memo, const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    memo.setPlainText(lines);
}

// The raw text keeps what the plain text would change: a no-break space stays one (not a
// blank), and U+2028 stays itself (not a line break).
QString MemoText(const QPlainTextEdit& memo) {
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text;
}

QString DecodedText(std::string_view bytes, quillmere::TextEncoding encoding) {
    const std::string utf8 = quillmere::DecodeToUtf8(bytes, encoding);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string EncodedText(const QString& text, quillmere::TextEncoding encoding) {
    const QByteArray utf8 = text.toUtf8();
    return quillmere::EncodeFromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                     encoding);
}

QString MemoTextOfFile(std::string_view bytes, quillmere::TextEncoding encoding) {
    const QString text = DecodedText(bytes, encoding);
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (!MemoAltersCharacter(c)) {
            shown += c;
            continue;
        }
        // A lone byte from 0x80 up is no UTF-8 character: the core decodes it to its escape
        // code point, which encoding turns back into the byte.
        for (const char byte : EncodedText(QString(c), encoding)) {
            shown += DecodedText(std::string_view(&byte, 1), quillmere::TextEncoding::Utf8);
        }
    }
    return shown;
}

}  // namespace mirevant
