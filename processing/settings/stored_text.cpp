/*
 * Turns a file's bytes into text plus a record of its form (UTF-16 order, byte-order mark, line
 * break), and text back into bytes of that form. UTF-16 is held as UTF-8 in between, so editing
 * code handles one kind of text. FromFileBytes fills the form, which the caller keeps and hands to
 * WithLineBreaks and then ToFileBytes when saving.
 */
#include "processing/settings/stored_text.h"

#include "processing/files/line_file.h"

namespace quillmere {

namespace {

// The first break decides for the whole text: "a\nb\r\n" counts as LF. Text without a break counts
// as CR LF, and a CR at the very end as CR.
LineBreak FirstLineBreak(std::string_view text) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n') {
        return at == std::string_view::npos ? LineBreak::CrLf : LineBreak::Lf;
    }
    return at + 1 < text.size() && text[at + 1] == '\n' ? LineBreak::CrLf : LineBreak::Cr;
}

// Appends the UTF-16 units of the UTF-8 text `utf8`; a byte that begins no valid sequence is
// taken as the Latin-1 character of its value, so every byte gives something.
void AppendUtf16(std::string& out, std::string_view utf8, Utf16Order order) {
    const auto put = [&](char16_t unit) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += order == Utf16Order::Little ? low : high;
        out += order == Utf16Order::Little ? high : low;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Length 0 marks a byte from 0x80 to 0xBF, which can continue a sequence but not begin
        // one.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        bool valid = length != 0 && i + length <= utf8.size();
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Just the one byte is used up, so the bytes after it are tried afresh and a valid
            // character there is not lost.
            put(lead);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // Characters above 0xFFFF need two units. F0 9F 98 80 is 0x1F600; less 0x10000 that is
            // 0xF600, giving 0xD83D and 0xDE00.
            c -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (c >> 10)));
            put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            put(static_cast<char16_t>(c));
        }
        i += length;
    }
}

}  // namespace

StoredText FromFileBytes(std::string_view bytes) {
    StoredText stored;
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        stored.form.utf16 = starts("\xFF\xFE") ? Utf16Order::Little : Utf16Order::Big;
        stored.form.byteOrderMark = true;
        auto source = TextSource(MemorySource(std::string(bytes)));
        char block[16 * 1024];
        while (const std::size_t n = source->Read(block, sizeof block)) {
            stored.text.append(block, n);
        }
    } else if (starts("\xEF\xBB\xBF")) {
        stored.form.byteOrderMark = true;
        // The mark is kept in the form rather than the text, where it would stick to the first
        // line and hide a section name there.
        stored.text = bytes.substr(3);
    } else {
        stored.text = bytes;
    }
    // Taken from the decoded text, since in UTF-16 bytes a CR and its LF are not neighbours.
    stored.form.lineBreak = FirstLineBreak(stored.text);
    return stored;
}

std::string ToFileBytes(std::string_view text, const FileForm& form) {
    if (form.utf16 == Utf16Order::None) {
        return (form.byteOrderMark ? std::string("\xEF\xBB\xBF") : std::string()) + std::string(text);
    }
    std::string bytes;
    // These three bytes decode to the unit 0xFEFF, which comes out as FF FE or FE FF by the order.
    // It is written for UTF-16 whatever `byteOrderMark` says, since FromFileBytes knows UTF-16 by
    // this mark alone.
    AppendUtf16(bytes, "\xEF\xBB\xBF", form.utf16);
    AppendUtf16(bytes, text, form.utf16);
    return bytes;
}

std::string_view LineBreakText(LineBreak lineBreak) {
    switch (lineBreak) {
        case LineBreak::Lf:
            return "\n";
        case LineBreak::Cr:
            return "\r";
        case LineBreak::CrLf:
            break;
    }
    return "\r\n";
}

std::string WithLineBreaks(std::string_view text, LineBreak lineBreak) {
    if (lineBreak == LineBreak::CrLf) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Just whole CR LF pairs are changed; a lone CR or LF is copied as it is. For LF, "a\r\nb"
        // becomes "a\nb".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            result += LineBreakText(lineBreak);
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace quillmere
