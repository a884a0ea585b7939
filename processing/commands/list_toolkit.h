// The jobs that come after cleaning a list: removing the addresses of a suppression list
// (unsubscribes, bounces, complaints) and counting the domains a list holds. Both read lines
// as the format screen does and compare addresses by their key.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "processing/commands/batch_pass.h"
#include "processing/commands/hashed_entries.h"
#include "processing/commands/mailbox_key.h"
#include "processing/platform/open_files.h"

namespace quillmere {

// The key two lines are compared by: the line without bytes of 32 and below at either end,
// with A-Z made a-z. Written into `key`, which is reused.
void AddressKey(std::string_view line, std::string& key);

// The domain of a key: what follows its last "@"; empty when it has none.
std::string_view KeyDomain(std::string_view key);

// How a suppression list's entries match the lines.
struct SuppressOptions {
    // By address, or by the mailbox an address reaches (plain entries and lines alike keyed so;
    // a digest entry matches the digest of a line's address key or of its mailbox key).
    KeyKind key = KeyKind::Address;
    // An "@domain" entry also matches every domain below it ("@example.com":
    // "a@mail.example.com").
    bool subdomains = false;
};

// The addresses, whole domains ("@example.com" entries) and digests (entries of exactly 32, 40
// or 64 hex digits: MD5, SHA-1, SHA-256 of a lower-cased address) of one or more suppression
// lists.
struct SuppressionList {
    std::unordered_set<std::string> addresses;
    std::unordered_set<std::string> domains;
    DigestSet digests;
    SuppressOptions options;
    // True when the line whose address key is `key` is to be removed. With the mailbox key,
    // `mailboxKey` is the line's (KeyOf); otherwise it is not read.
    bool Removes(std::string_view key, std::string_view mailboxKey = {}) const;

private:
    bool RemovesDomain(std::string_view key) const;
};

// Reads the lists: lines end at CR LF, CR or LF; each entry is keyed as a line is; blank
// entries are ignored; an entry that begins with "@" stands for its whole domain; an entry of
// exactly 32, 40 or 64 hex digits is a digest. Every file stays held (protected like an input)
// while `hold` lives. Errors name the file.
SuppressionList LoadSuppressionLists(const std::vector<std::string>& files, OpenFileHold& hold,
                                     const SuppressOptions& options = {});

// Writes every line of the input that the list removes to the reject file and the others to
// the match file (kept), as they were read. Counts: total, kept, removed.
PassCounts Suppress(const PassFiles& files, const SuppressionList& list);

// The lines of each domain of a list.
struct DomainCounts {
    std::int64_t total = 0;           // lines read
    std::int64_t withoutAddress = 0;  // lines without "@", or with nothing after the last one
    // Every domain with its lines, most lines first, ties in byte order.
    std::vector<std::pair<std::string, std::int64_t>> domains;
    std::optional<CtrlZStop> endedAtCtrlZ;
};

// Counts the domains of the input's lines (by key). Memory grows with the distinct domains only.
DomainCounts CountDomains(const std::string& input);

}  // namespace quillmere

namespace quillmere {

// What keeps the text around one "@" from being an address, as the recogniser reads it.
enum class AddressFault : unsigned char {
    None,
    NothingBefore,  // no local part before the "@"
    DotBeforeAt,    // the local part ends with one dot
    DotAtStart,     // the local part begins with a dot (".test@")
    LocalNotAscii,  // letters of a script written with spaces run on before it ("müller@")
    QuotedLocal,    // a quoted string or a backslash runs on before it ("first".last@)
    Comment,        // a comment in brackets runs on before it ("(x)a@")
    Truncated,      // a run of dots or "…" before the "@" ("d...@")
    NoDomain,       // no domain of two labels with a word at its end after the "@"
    DomainBroken,   // the domain runs on past a blank or a comma ("invalid.co m", "sub.do,com")
};

// One "@" of a text and what stands around it: the address is [begin, end) when `fault` is
// None; with a fault, `begin` and `end` are the "@" and the text after it.
struct AddressSpan {
    std::size_t begin = 0;
    std::size_t at = 0;
    std::size_t end = 0;
    AddressFault fault = AddressFault::None;
};

// Calls `visit` for every "@" of `text`, in order, with the address it belongs to or what
// keeps it from being one. A local part is taken whole or not at all. Its domain's ending
// is any word (the caller judges it). One linear pass, as FindAddresses.
void ScanAddresses(std::string_view text, const std::function<void(const AddressSpan&)>& visit);

// True when `label` (any letter case) is a top-level label of the Public Suffix List.
bool IsKnownTopLevelDomain(std::string_view label);

// Calls `found(address)` for every e-mail address in `text`, in order: a local part of
// letters, digits and !#$%&'*+/=?^_`{|}~.- that neither starts nor ends with a dot, "@", and
// a domain of at least two labels of letters, digits and "-" (none starting or ending with
// "-"), whose last label has at least two letters or is in its "xn--" form; a label of an
// internationalised domain may hold Latin, Greek and Cyrillic letters beside ASCII ones
// ("münchen"), or be wholly of letters of another script ("例子"); its last label a top-level
// domain of the Public Suffix List ("icon@2x.png" is none). What stands around an address
// (quotes, brackets, "mailto:", a full stop after it, text in Chinese, Japanese or Korean) is
// left out; a quote mark before the local part is taken as quoting. A local part that runs on
// into more of itself (a letter of a script written with spaces, a quoted string, a comment)
// or a domain that runs on past a blank or comma gives no address rather than a piece of one.
// One linear pass: every byte is looked at a bounded number of times.
void FindAddresses(std::string_view text, const std::function<void(std::string_view)>& found);

struct ExtractCounts {
    std::int64_t found = 0;     // addresses found
    std::int64_t distinct = 0;  // written: each distinct key once
    friend bool operator==(const ExtractCounts&, const ExtractCounts&) = default;
};

// Writes every distinct address (by key) of the input once, as first spelled, in order of
// first appearance, one a line.
ExtractCounts Extract(const std::string& input, const std::string& output);

}  // namespace quillmere
