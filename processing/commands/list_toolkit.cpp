#include "processing/commands/list_toolkit.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "processing/commands/mailbox_domains.h"
#include "processing/files/line_file.h"
#include "processing/files/output_set.h"

#include "processing/files/list_file.h"
#include "processing/text/primitives.h"

namespace quillmere {

void AddressKey(std::string_view line, std::string& key) {
    key.assign(TrimText(line));
    LowerAsciiInPlace(key);
}

std::string_view KeyDomain(std::string_view key) {
    const std::size_t at = key.rfind('@');
    return at == std::string_view::npos ? std::string_view() : key.substr(at + 1);
}

bool SuppressionList::RemovesDomain(std::string_view key) const {
    const std::size_t at = key.rfind('@');
    if (at == std::string_view::npos || domains.empty()) {
        return false;
    }
    // Heterogeneous look-up needs C++20 transparent hashing; a reused string keeps it simple.
    thread_local std::string probe;
    std::string_view domain = key.substr(at + 1);
    for (;;) {
        probe.assign(domain);
        if (domains.count(probe) != 0) {
            return true;
        }
        const std::size_t dot = domain.find('.');
        if (!options.subdomains || dot == std::string_view::npos) {
            return false;
        }
        domain.remove_prefix(dot + 1);
    }
}

bool SuppressionList::Removes(std::string_view key, std::string_view mailboxKey) const {
    const bool byMailbox = options.key == KeyKind::Mailbox;
    // The plain entries are keyed as the lines are; a digest was made of an address as its
    // sharer wrote it, so both of a line's keys are tried against the digests.
    thread_local std::string probe;
    probe.assign(byMailbox ? mailboxKey : key);
    if (addresses.count(probe) != 0 || RemovesDomain(key) || (byMailbox && RemovesDomain(mailboxKey))) {
        return true;
    }
    return !digests.empty() && (digests.Contains(key) || (byMailbox && digests.Contains(mailboxKey)));
}

SuppressionList LoadSuppressionLists(const std::vector<std::string>& files, OpenFileHold& hold,
                                     const SuppressOptions& options) {
    SuppressionList list;
    list.options = options;
    std::string key;
    for (const std::string& file : files) {
        const LoadedFile loaded(file, FileRole::SuppressionList);
        hold.Hold(loaded.Identity());
        ForEachListLine(loaded.Text(), [&](std::string_view line) {
            AddressKey(line, key);
            if (key.empty() || list.digests.AddEntry(key)) {
                return;
            }
            if (key.front() == '@') {
                list.domains.insert(key.substr(1));
                // "@googlemail.com" is "@gmail.com" to one who asked for mailboxes.
                const MailboxRule* rule = options.key == KeyKind::Mailbox ? MailboxRuleOf(key.substr(1)) : nullptr;
                if (rule != nullptr && !rule->canonicalDomain.empty()) {
                    list.domains.emplace(rule->canonicalDomain);
                }
            } else {
                KeyOf(options.key, line, key);
                list.addresses.insert(key);
            }
        });
    }
    list.digests.Seal();
    return list;
}

PassCounts Suppress(const PassFiles& files, const SuppressionList& list) {
    std::string key, mailboxKey;
    const bool byMailbox = list.options.key == KeyKind::Mailbox;
    return BatchPass(
        files,
        [&](std::string_view line) {
            AddressKey(line, key);
            if (byMailbox) {
                MailboxKey(line, mailboxKey);
            }
            return StepResult{list.Removes(key, mailboxKey) ? Verdict::Rejected : Verdict::Accepted, line};
        },
        LineRule::AnyBreak, LoopForm::TestFirst);
}

DomainCounts CountDomains(const std::string& input) {
    DomainCounts counts;
    std::unordered_map<std::string, std::int64_t> byDomain;
    std::string key, domain;
    LineReader reader(input, LineRule::AnyBreak, ReadCase::LowerAscii);
    while (!reader.AtEnd()) {
        const std::string_view line = reader.ReadLine();
        ++counts.total;
        const std::string_view trimmed = TrimText(line);
        const std::size_t at = trimmed.rfind('@');
        if (at == std::string_view::npos || at + 1 == trimmed.size()) {
            ++counts.withoutAddress;
            continue;
        }
        domain.assign(trimmed.substr(at + 1));
        ++byDomain[domain];
    }
    counts.endedAtCtrlZ = reader.StoppedAtCtrlZ();
    reader.Close();
    counts.domains.assign(byDomain.begin(), byDomain.end());
    std::sort(counts.domains.begin(), counts.domains.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return counts;
}

}  // namespace quillmere

namespace quillmere {

namespace {

constexpr bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The bytes of a local part: letters, digits and !#$%&'*+/=?^_`{|}~.- (a table, since the
// recogniser asks for every byte before an "@").
constexpr std::array<bool, 256> kLocalBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = IsAsciiLetterOrDigit(static_cast<unsigned char>(c)) ||
                   std::string_view("!#$%&'*+/=?^_`{|}~.-").find(static_cast<char>(c)) != std::string_view::npos;
    }
    return table;
}();

bool IsLocalByte(unsigned char c) {
    return kLocalBytes[c];
}

// What an ASCII byte is in a domain label.
enum class ByteKind : unsigned char { Other, Letter, DigitOrHyphen };
constexpr std::array<ByteKind, 256> kDomainBytes = [] {
    std::array<ByteKind, 256> table{};
    for (int c = 0; c < 128; ++c) {
        const bool digit = c >= '0' && c <= '9';
        table[c] = digit || c == '-'                                     ? ByteKind::DigitOrHyphen
                   : IsAsciiLetterOrDigit(static_cast<unsigned char>(c)) ? ByteKind::Letter
                                                                         : ByteKind::Other;
    }
    return table;
}();

// Punctuation and spaces of the scripts a list is written in (Latin-1 signs, general
// punctuation, CJK and full-width punctuation), which end a domain as ASCII punctuation does.
bool IsPunctuation(char32_t c) {
    return (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF0F) ||
           (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
}

// The valid UTF-8 sequence (of two bytes or more) at `at` when it is a letter of some script
// (no punctuation, see above): its length and code point; length 0 otherwise.
struct Utf8Letter {
    std::size_t length = 0;
    char32_t code = 0;
};
Utf8Letter Utf8CodeAt(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                               : lead >= 0xE0                ? 3
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                                                             : 0;
    if (length == 0 || at + length > s.size()) {
        return {};
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {};
        }
        c = (c << 6) | (next & 0x3F);
    }
    return Utf8Letter{length, c};
}
Utf8Letter Utf8LetterAt(std::string_view s, std::size_t at) {
    const Utf8Letter decoded = Utf8CodeAt(s, at);
    return IsPunctuation(decoded.code) ? Utf8Letter{} : decoded;
}

// Letters of the alphabets that are written mixed with ASCII letters in one label (Latin with
// diacritics, Greek, Cyrillic: "münchen"). Other scripts form labels of their own, so that
// text in Chinese that follows an address without a blank ("abc@qq.com欢迎") is not taken
// into its domain.
bool MixesWithAscii(char32_t c) {
    return c >= 0xC0 && c <= 0x52F && c != 0xD7 && c != 0xF7;
}

// The domain that begins at `begin`: the longest run of valid labels, each of ASCII letters,
// digits, "-" and the letters that mix with them, or wholly of letters of other scripts, joined
// by single dots; its length, 0 when it has fewer than two labels or its last one is no word of
// two letters or more (or a label in its "xn--" form).
struct DomainEnd {
    std::size_t length = 0;     // 0: no domain
    std::size_t lastLabel = 0;  // where its last label begins in the text
};
DomainEnd DomainLength(std::string_view text, std::size_t begin) {
    std::size_t at = begin;
    std::size_t lastLabel = begin;
    std::size_t end = begin;  // after the last label that was valid
    int labels = 0;
    bool lastIsWord = false;
    for (;;) {
        const std::size_t labelStart = at;
        bool ascii = false, unicode = false;  // ASCII (with mixing letters) / other scripts
        std::size_t letters = 0;
        bool digits = false;  // a digit or "-" in an ASCII label
        while (at < text.size()) {
            const auto c = static_cast<unsigned char>(text[at]);
            const ByteKind kind = kDomainBytes[c];
            if (kind == ByteKind::Letter && !unicode) {
                ascii = true;
                ++letters;
                ++at;
            } else if (kind == ByteKind::DigitOrHyphen && !unicode) {
                ascii = true;
                digits = true;
                ++at;
            } else if (c >= 0x80) {
                const Utf8Letter letter = Utf8LetterAt(text, at);
                if (letter.length == 0) {
                    break;
                }
                if (MixesWithAscii(letter.code) && !unicode) {
                    ascii = true;
                    ++letters;
                } else if (!ascii) {
                    unicode = true;
                } else {
                    break;
                }
                at += letter.length;
            } else {
                break;
            }
        }
        if (at == labelStart || text[labelStart] == '-' || text[at - 1] == '-') {
            break;  // an empty label, or one that starts or ends with "-", ends the domain
        }
        ++labels;
        end = at;
        lastLabel = labelStart;
        // The last label is a word: two letters or more and no digits, or wholly UTF-8 text,
        // or a label in its ASCII-compatible form ("xn--p1ai").
        const bool aceForm = at - labelStart > 4 && (text[labelStart] | 0x20) == 'x' &&
                             (text[labelStart + 1] | 0x20) == 'n' && text[labelStart + 2] == '-' &&
                             text[labelStart + 3] == '-';
        lastIsWord = unicode || aceForm || (letters >= 2 && !digits);
        if (at + 1 < text.size() && text[at] == '.' &&
            (IsAsciiLetterOrDigit(static_cast<unsigned char>(text[at + 1])) ||
             static_cast<unsigned char>(text[at + 1]) >= 0x80)) {
            ++at;  // on to the next label
            continue;
        }
        break;
    }
    return labels >= 2 && lastIsWord ? DomainEnd{end - begin, lastLabel} : DomainEnd{};
}

// The code point of the valid UTF-8 sequence that ends right before `end`; 0 for none.
char32_t Utf8Before(std::string_view text, std::size_t end) {
    for (std::size_t length = 2; length <= 4 && length <= end; ++length) {
        const auto lead = static_cast<unsigned char>(text[end - length]);
        if ((lead & 0xC0) == 0x80) {
            continue;
        }
        const Utf8Letter decoded = Utf8CodeAt(text, end - length);
        return decoded.length == length ? decoded.code : 0;
    }
    return 0;
}

// Letters of the scripts written with spaces between words (Latin with its accents, Greek,
// Cyrillic, Armenian, Hebrew, Arabic, the scripts of India, Georgian, ...): one right before a
// local part is more of it. Chinese, Japanese, Korean, Thai and their kin are written without
// spaces, so their text ends an address as a blank does ("张三zhangsan@qq.com").
bool ContinuesAWord(char32_t c) {
    const bool spaced = (c >= 0xC0 && c < 0xE00) || (c >= 0x10A0 && c < 0x1100) || (c >= 0x1200 && c < 0x1780) ||
                        (c >= 0x1800 && c < 0x2000) || (c >= 0x2C00 && c < 0x2E00) || (c >= 0xA640 && c < 0xA900);
    return spaced && c != 0xD7 && c != 0xF7;
}

// What the byte before a local part that begins at `start` makes of it.
AddressFault FaultBefore(std::string_view text, std::size_t start) {
    if (start == 0) {
        return AddressFault::None;
    }
    const char c = text[start - 1];
    if (c == '"') {
        // A quote right after a word closes a quoted string that the local part goes on from;
        // one after a blank or a sign opens the quoted address
        // ("value=\"jane@example.org\"" is an attribute's quote, opening).
        const bool closing = start >= 2 && (IsAsciiLetterOrDigit(static_cast<unsigned char>(text[start - 2])) ||
                                            static_cast<unsigned char>(text[start - 2]) >= 0x80);
        return closing ? AddressFault::QuotedLocal : AddressFault::None;
    }
    if (c == '\\') {
        return AddressFault::QuotedLocal;
    }
    if (c == ')') {
        return AddressFault::Comment;
    }

    if (static_cast<unsigned char>(c) >= 0x80 && ContinuesAWord(Utf8Before(text, start))) {
        return AddressFault::LocalNotAscii;
    }
    return AddressFault::None;
}

// The fault of an "@" at `at` with nothing of a local part right before it.
AddressFault FaultOfNoLocal(std::string_view text, std::size_t at) {
    if (at == 0) {
        return AddressFault::NothingBefore;
    }
    if (text[at - 1] == '.') {
        return at >= 2 && text[at - 2] == '.' ? AddressFault::Truncated : AddressFault::DotBeforeAt;
    }
    if (at >= 3 && text.substr(at - 3, 3) == "\xE2\x80\xA6") {
        return AddressFault::Truncated;  // "…"
    }
    if (static_cast<unsigned char>(text[at - 1]) >= 0x80) {
        // Any text but punctuation right before the "@" is the local part ("张三@163.com"),
        // in UTF-8 or in another encoding.
        const char32_t c = Utf8Before(text, at);
        return c != 0 && IsPunctuation(c) ? AddressFault::NothingBefore : AddressFault::LocalNotAscii;
    }
    const AddressFault before = FaultBefore(text, at);
    if (before != AddressFault::None) {
        return before;
    }
    return text[at - 1] == '"' ? AddressFault::QuotedLocal : AddressFault::NothingBefore;
}

bool IsAsciiLetter(char c) {
    return kDomainBytes[static_cast<unsigned char>(c)] == ByteKind::Letter;
}

// True when the domain that ends at `end`, whose last label begins at `lastLabel`, goes on
// past a blank or a comma: a word of letters that makes an ending with the last label
// ("invalid.co m") or, after a comma, is one ("sub.do,com").
bool DomainRunsOn(std::string_view text, std::size_t lastLabel, std::size_t end) {
    if (end + 1 >= text.size() || (text[end] != ' ' && text[end] != ',') || !IsAsciiLetter(text[end + 1])) {
        return false;
    }
    std::size_t fragmentEnd = end + 1;
    while (fragmentEnd < text.size() && IsAsciiLetter(text[fragmentEnd])) {
        ++fragmentEnd;
    }
    if (fragmentEnd < text.size() &&
        (IsLocalByte(static_cast<unsigned char>(text[fragmentEnd])) || text[fragmentEnd] == '@' ||
         static_cast<unsigned char>(text[fragmentEnd]) >= 0x80)) {
        return false;  // a word that goes on is the text's next word, or another address
    }
    const std::string_view fragment = text.substr(end + 1, fragmentEnd - end - 1);
    if (fragment.size() > 24) {
        return false;
    }
    std::string joined(text.substr(lastLabel, end - lastLabel));
    joined += fragment;
    return IsKnownTopLevelDomain(joined) || (text[end] == ',' && IsKnownTopLevelDomain(fragment));
}

// The top-level labels, lower case, for look-up by view.
const std::unordered_set<std::string_view>& TopLevelDomains() {
    static const std::unordered_set<std::string_view> labels(KnownTopLevelDomains().begin(),
                                                             KnownTopLevelDomains().end());
    return labels;
}

}  // namespace

bool IsKnownTopLevelDomain(std::string_view label) {
    constexpr std::size_t kLongest = 64;
    if (label.empty() || label.size() > kLongest) {
        return false;
    }
    std::array<char, kLongest> lower{};
    std::transform(label.begin(), label.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return TopLevelDomains().count(std::string_view(lower.data(), label.size())) != 0;
}

void ScanAddresses(std::string_view text, const std::function<void(const AddressSpan&)>& visit) {
    std::size_t from = 0;  // bytes before it belong to an address found already, or to nothing
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        // The local part: back from the "@" over its bytes, but not into what was used.
        std::size_t walked = at;
        while (walked > from && IsLocalByte(static_cast<unsigned char>(text[walked - 1]))) {
            --walked;
        }
        std::size_t start = walked;
        while (start < at && (text[start] == '.' || text[start] == '\'' || text[start] == '`')) {
            ++start;  // no leading dot; a quote mark before it quotes the address
        }
        AddressSpan span{at, at, at + 1, AddressFault::None};
        if (start == at || text[at - 1] == '.') {
            span.fault = FaultOfNoLocal(text, at);
        } else if (walked > from || from == 0) {
            span.fault = FaultBefore(text, walked);
            if (span.fault == AddressFault::None &&
                text.substr(walked, start - walked).find('.') != std::string_view::npos) {
                span.fault = AddressFault::DotAtStart;
            }
        }
        const DomainEnd domain = DomainLength(text, at + 1);
        if (span.fault == AddressFault::None && domain.length == 0) {
            span.fault = AddressFault::NoDomain;
        }
        if (domain.length != 0) {
            from = at + 1 + domain.length;
            if (span.fault == AddressFault::None && DomainRunsOn(text, domain.lastLabel, from)) {
                span.fault = AddressFault::DomainBroken;
            }
        }
        if (span.fault == AddressFault::None) {
            span.begin = start;
            span.end = from;
        }
        visit(span);
    }
}

void FindAddresses(std::string_view text, const std::function<void(std::string_view)>& found) {
    ScanAddresses(text, [&](const AddressSpan& span) {
        if (span.fault != AddressFault::None) {
            return;
        }
        const std::string_view address = text.substr(span.begin, span.end - span.begin);
        if (IsKnownTopLevelDomain(address.substr(address.rfind('.') + 1))) {
            found(address);
        }
    });
}

ExtractCounts Extract(const std::string& input, const std::string& output) {
    ExtractCounts counts;
    std::unordered_set<std::string> seen;
    std::string key;
    LineReader reader(input, LineRule::AnyBreak);
    OutputSet outputs;
    LineWriter writer(outputs, output);
    while (!reader.AtEnd()) {
        FindAddresses(reader.ReadLine(), [&](std::string_view address) {
            ++counts.found;
            AddressKey(address, key);
            if (seen.insert(key).second) {
                writer.WriteLine(address);
                ++counts.distinct;
            }
        });
    }
    reader.Close();
    writer.Close();
    outputs.Commit();
    return counts;
}

}  // namespace quillmere
