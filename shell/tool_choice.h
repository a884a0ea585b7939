// The 更多工具 menu's last choice, kept from one run to the next in the settings file in a
// section of its own ("[tools]", key "last"), so that the "[config]" section of the suffix
// texts stays byte for byte as the settings store wrote it.
#pragma once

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

}  // namespace mirevant
