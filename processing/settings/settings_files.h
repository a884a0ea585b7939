// The two files beside the program that carry the user's lists from one run to the next:
// the settings file with the three suffix texts, and the domain-list file with the text of
// the common-domain list. Both hold the texts' bytes as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "processing/settings/stored_text.h"
#include "processing/settings/suffix_texts.h"
#include "processing/text/text_encoding.h"

namespace quillmere {

inline constexpr std::string_view kSettingsFileName = "mirevant.ini";
inline constexpr std::string_view kDomainListFileName = "tolbrick.ini";
inline constexpr std::string_view kSettingsSection = "config";

// The folder of the running executable, ending in "/". Throws `Error` when the system
// cannot tell where the executable is.
std::string ProgramFolder();

// The suffix texts stored in the settings file: keys "twoname", "threename" and "fourname"
// of section "config"; the built-in text for each key that is missing, and for all three
// when the file is missing or unreadable. Never creates or changes the file.
SuffixTexts LoadSuffixTexts(const std::string& settingsPath);

// Writes "twoname", "threename" and "fourname", in this order, creating the file when it
// is missing. The first key that cannot be written throws `Error` "Unable to write to
// <path>", and the keys after it are not written.
void StoreSuffixTexts(const std::string& settingsPath, const SuffixTexts& texts);

// The text of the common-domain list stored in the domain-list file, as a text control
// holds it: every lone CR and lone LF made CR LF, the text cut at its first NUL byte.
// nullopt when no such file exists (a folder of that name does not count). Throws `Error`
// "Cannot open file <path>" when the file exists but cannot be opened, and "Stream read
// error" when it cannot be read. Never creates or changes the file.
std::optional<std::string> LoadDomainListText(const std::string& domainListPath);

// Makes `text` the whole content of the domain-list file, byte for byte. Throws `Error`
// "Cannot create file <path>" when the file cannot be created or is read-only, and
// "Stream write error" when the text cannot be written; in both cases the file keeps its
// old content.
void StoreDomainListText(const std::string& domainListPath, std::string_view text);

// Where the settings files are kept. The program's folder when it can be written (a portable
// install); otherwise the per-user folder `$XDG_CONFIG_HOME/quillmere/` (by default
// `~/.config/quillmere/`), where a file that does not exist yet is read from the program's
// folder as a starting point. Both folders end in "/".
struct SettingsPlace {
    std::string folder;          // read and written
    std::string startingFolder;  // read where `folder` lacks a file; empty when none
};
SettingsPlace LocateSettings(const std::string& programFolder);

// The window's two settings files: read when it opens, written when it closes, each only
// when what the window holds differs from what was read, and then in the encoding, with the
// byte-order mark and with the line breaks it was read in.
class SettingsFiles {
public:
    explicit SettingsFiles(SettingsPlace place);

    // Where the files are written.
    std::string SettingsPath() const;
    std::string DomainListPath() const;
    // Where the domain list is read from (beside the program when the per-user file is missing).
    std::string DomainListReadPath() const { return ReadPath(kDomainListFileName); }

    // The suffix texts stored (the built-in text for what is missing), as bytes of
    // `SettingsEncoding()`. Never fails: an unreadable file counts as a missing one.
    SuffixTexts LoadSuffixTexts();
    TextEncoding SettingsEncoding() const { return m_settingsEncoding; }

    // The stored common-domain list as a text control holds it (see `LoadDomainListText`
    // above), in `DomainListEncoding()`; nullopt when there is no file. Throws `Error` "Cannot
    // open file <path>" naming the file when it exists but cannot be read.
    std::optional<std::string> LoadDomainListText();
    TextEncoding DomainListEncoding() const { return m_domainListEncoding; }

    // Writes the three keys when the file was missing, lacked a key or held other values.
    // Throws `Error` "Unable to write to <path>" naming the file.
    void StoreSuffixTexts(const SuffixTexts& texts);

    // Writes the list (a text control's text, lines separated by CR LF) when it differs from
    // what was read; what stood after a NUL byte in the file is kept after it. Throws `Error`
    // "Cannot create file <path>" or "Stream write error", naming the file.
    void StoreDomainListText(std::string_view text);

private:
    std::string ReadPath(std::string_view name) const;
    std::string WritePath(std::string_view name) const;

    SettingsPlace m_place;
    TextEncoding m_settingsEncoding = TextEncoding::Utf8;
    TextEncoding m_domainListEncoding = TextEncoding::Utf8;
    // What was read: the files' forms and texts (nullopt when missing), and the values.
    std::optional<StoredText> m_settings;
    std::optional<std::string> m_values[3];
    std::optional<StoredText> m_domainList;
    std::string m_domainListMemo;
};

}  // namespace quillmere
