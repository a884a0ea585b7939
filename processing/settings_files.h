// The two files beside the program that carry the user's lists from one run to the next:
// the settings file with the three suffix texts, and the domain-list file with the text of
// the common-domain list. Both hold the texts' bytes as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "address_correction.h"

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

}  // namespace quillmere
