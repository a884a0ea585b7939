// The 更多工具 menu's last choice, kept from one run to the next in the settings file in a
// section of its own ("[tools]", key "last"), so that the "[config]" section of the suffix
// texts stays byte for byte as the settings store wrote it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "processing/settings/settings_files.h"

namespace mirevant {

inline constexpr std::string_view kToolsSection = "tools";
inline constexpr std::string_view kLastToolKey = "last";

class ToolChoiceStore {
public:
    explicit ToolChoiceStore(quillmere::SettingsPlace place);

    // The choice stored, as written (the caller tells a known one from any other text); empty
    // when there is none. Read where the settings store reads the settings file. Never fails:
    // an unreadable file counts as a missing one.
    std::string Load();

    // Writes `choice` when it differs from what `Load` gave, into the settings file where the
    // settings store writes it (a file missing there starts from the one it was read from),
    // keeping the file's encoding, byte-order mark and line breaks and every other line.
    // Throws `Error` "Unable to write to <path>" naming the file.
    void Store(const std::string& choice);

private:
    std::string ReadPath() const;
    std::string WritePath() const;

    quillmere::SettingsPlace m_place;
    std::optional<std::string> m_loaded;
};

// The folder each file dialog was last used in, kept in the same file in a section of its own
// ("[folders]", one key a dialog), so that a new run's dialogs open where the last run's were.
// The folders are stored as file URLs ("file:///home/%E5%90%8D"), which are ASCII, so that any
// name survives a settings file kept in a legacy encoding.
inline constexpr std::string_view kFoldersSection = "folders";

// The same store keeps the 选择邮箱列 answers too, in "[tables]" (see TableKey).
inline constexpr std::string_view kTablesSection = "tables";

class FolderStore {
public:
    explicit FolderStore(quillmere::SettingsPlace place, std::string_view section = kFoldersSection);

    // The folder stored under `key` as the URL text it was stored as; empty when there is
    // none. Never fails (as ToolChoiceStore::Load).
    std::string Load(std::string_view key);

    // Writes the keys of `folders` whose values differ from what `Load` gave, in one write,
    // as ToolChoiceStore::Store writes its key; nothing when none differs.
    void Store(const std::map<std::string, std::string>& folders);

private:
    quillmere::SettingsPlace m_place;
    std::string m_section;
    std::optional<std::string> m_text;  // the settings text as first loaded
};

}  // namespace mirevant
