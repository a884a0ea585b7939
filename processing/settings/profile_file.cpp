/*
 * Finds and sets single values in INI text without parsing the file into a model. SplitLines
 * records byte offsets, FindKey uses them to locate the section and key, and ProfileValue and
 * ProfileWithValue cut the original text at those offsets, which is how untouched lines keep their
 * bytes. The two file functions wrap these: reading falls back to a default on failure, while
 * writing reads the whole file, changes it in memory and replaces it.
 */
#include "processing/settings/profile_file.h"

#include <vector>

#include "processing/files/file_replace.h"
#include "processing/platform/errors.h"
#include "processing/text/primitives.h"

namespace quillmere {

namespace {

// One line of a profile text: its content runs from `begin` to `contentEnd` (without the LF
// or CR LF that ends it), and the next line begins at `next`.
struct Line {
    std::size_t begin;
    std::size_t contentEnd;
    std::size_t next;
};

// Offsets rather than copies, so callers can cut the text around a line. "a\r\nb" gives {0, 1, 3}
// and {3, 4, 4}: a last line without LF has `next` equal to the text's size. A final LF opens no
// further empty line.
std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t lf = text.find('\n', begin);
        if (lf == std::string_view::npos) {
            lines.push_back({begin, text.size(), text.size()});
            break;
        }
        // The test `lf > begin` keeps an empty line from looking at a byte before its own start,
        // which at offset 0 would be outside the text.
        const std::size_t end = (lf > begin && text[lf - 1] == '\r') ? lf - 1 : lf;
        lines.push_back({begin, end, lf + 1});
        begin = lf + 1;
    }
    return lines;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The name of the section that a (trimmed) line opens, or nullopt when it opens none.
std::optional<std::string_view> SectionName(std::string_view trimmed) {
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    const std::size_t close = trimmed.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    // `close` is at least 1 because the line begins with "[", so the length cannot wrap; "[]"
    // gives an empty name. Text after the "]" is ignored.
    return TrimBlanks(trimmed.substr(1, close - 1));
}

// Where a key stands in a profile text: the line of its section, its own line, and the last
// non-empty line of the section (where a missing key is added). Indexes into the lines.
struct KeyPlace {
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t lastFilledLine = 0;
};

// Stops at the first matching key or at the next section line. When the key is missing, the places
// found so far tell ProfileWithValue where to add it.
KeyPlace FindKey(std::string_view text, const std::vector<Line>& lines, std::string_view section,
                 std::string_view key) {
    KeyPlace place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view trimmed = TrimBlanks(text.substr(lines[i].begin, lines[i].contentEnd - lines[i].begin));
        // Tested before "=", so a line such as "[a]=1" opens a section and is never taken as a
        // key.
        if (const auto name = SectionName(trimmed)) {
            if (place.sectionLine) {
                break;  // the section has ended
            }
            if (EqualIgnoringAsciiCase(*name, section)) {
                place.sectionLine = i;
                // The section line itself is the first candidate, so a key added to an empty
                // section lands right below its header.
                place.lastFilledLine = i;
            }
            continue;
        }
        if (!place.sectionLine || trimmed.empty()) {
            continue;
        }
        // Empty lines do not move this mark, so a new key goes above the blank lines that separate
        // this section from the next.
        place.lastFilledLine = i;
        const std::size_t equals = trimmed.find('=');
        if (equals != std::string_view::npos && EqualIgnoringAsciiCase(TrimBlanks(trimmed.substr(0, equals)), key)) {
            place.keyLine = i;
            break;
        }
    }
    return place;
}

std::string_view WithoutQuotes(std::string_view value) {
    // The size test keeps a lone quote, which would otherwise count as both ends of a pair. Just
    // the outer pair goes: "'a'" in double quotes keeps its single ones.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string KeyLine(std::string_view key, std::string_view value, std::string_view lineBreak) {
    std::string line;
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append("=").append(value).append(lineBreak);
    return line;
}

}  // namespace

std::optional<std::string> ProfileValue(std::string_view text, std::string_view section, std::string_view key) {
    const auto lines = SplitLines(text);
    const KeyPlace place = FindKey(text, lines, section, key);
    if (!place.keyLine) {
        return std::nullopt;
    }
    const Line& line = lines[*place.keyLine];
    const std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
    // The quotes come off after the outer blanks, so blanks inside quotes survive: `k = " x "`
    // gives " x " with both spaces.
    const std::string_view value = WithoutQuotes(TrimBlanks(content.substr(content.find('=') + 1)));
    return std::string(value.substr(0, kProfileValueLimit));
}

std::string ProfileWithValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value, std::string_view lineBreak) {
    const auto lines = SplitLines(text);
    const KeyPlace place = FindKey(text, lines, section, key);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (place.keyLine) {
        const Line& line = lines[*place.keyLine];
        // FindKey matched this line by its first "=", so the search cannot run on into a later
        // line. The key's spelling and the blanks before "=" stay; everything after it, old line
        // break included, is replaced.
        const std::size_t equals = text.find('=', line.begin);
        result.append(text.substr(0, equals + 1)).append(value).append(lineBreak).append(text.substr(line.next));
    } else if (place.sectionLine) {
        const Line& last = lines[place.lastFilledLine];
        result.append(text.substr(0, last.next));
        // True just when the section's last filled line is also the end of the text without an LF;
        // without the added break the new key would be glued to that line.
        if (text[last.next - 1] != '\n') {
            result.append(lineBreak);
        }
        result.append(KeyLine(key, value, lineBreak)).append(text.substr(last.next));
    } else {
        result.append(text);
        if (!text.empty() && text.back() != '\n') {
            result.append(lineBreak);
        }
        result.append("[").append(section).append("]").append(lineBreak).append(KeyLine(key, value, lineBreak));
    }
    return result;
}

std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue) {
    std::optional<std::string> text;
    try {
        text = ReadExistingFile(path, path);
    } catch (const Error&) {
        // An unreadable file is treated like a missing one: reading settings never fails.
    }
    if (text) {
        if (auto value = ProfileValue(*text, section, key)) {
            return std::move(*value);
        }
    }
    return std::string(defaultValue);
}

void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    const std::string failure = "Unable to write to " + path;
    // A failed read throws here, before anything is written, so an existing file is not replaced
    // by one holding a single key. A missing file counts as empty text and becomes the section
    // line and the key line.
    const std::optional<std::string> text = ReadExistingFile(path, failure);
    ReplaceFileContent(path, ProfileWithValue(text.value_or(std::string()), section, key, value), failure, failure);
}

}  // namespace quillmere
