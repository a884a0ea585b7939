#include "shell/tool_choice.h"

#include "processing/files/file_replace.h"
#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"
#include "processing/settings/profile_file.h"
#include "processing/settings/stored_text.h"

namespace mirevant {

namespace {

bool IsFile(const std::string& path) {
    quillmere::FileFacts facts;
    return quillmere::FactsOfPath(path, facts) && facts.kind != quillmere::FileKind::Folder;
}

// Makes `folder` and the folders above it, private to the user as configuration folders are.
void MakeFolders(const std::string& folder) {
    // The search begins at 1 to pass over the root slash, and each later slash closes one folder:
    // "/a/b/" makes "/a", then "/a/b". What follows the last slash is not made, so `folder` has to
    // end in one.
    for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
        quillmere::MakeFolder(folder.substr(0, at));
    }
}

std::optional<quillmere::StoredText> ReadStored(const std::string& path) {
    std::optional<std::string> bytes;
    try {
        bytes = quillmere::ReadExistingFile(path, path);
    } catch (const quillmere::Error&) {
        return std::nullopt;
    }
    if (!bytes) {
        return std::nullopt;
    }
    return quillmere::FromFileBytes(*bytes);
}

std::string SettingsPath(const quillmere::SettingsPlace& place) {
    return place.folder + std::string(quillmere::kSettingsFileName);
}

// Where the settings file is read: the own one, or the one of the starting folder while
// there is no own one yet.
std::string SettingsReadPath(const quillmere::SettingsPlace& place) {
    std::string own = SettingsPath(place);  // not const: returned, it is moved
    if (place.startingFolder.empty() || IsFile(own)) {
        return own;
    }
    const std::string starting = place.startingFolder + std::string(quillmere::kSettingsFileName);
    return IsFile(starting) ? starting : own;
}

// Sets `values` in `section` of the settings file: read now, not when loaded, as the settings
// store has just written its keys; a file that is there but cannot be read is not overwritten
// with this section alone. Throws `Error` "Unable to write to <path>" naming the file.
void StoreSection(const quillmere::SettingsPlace& place, std::string_view section,
                  const std::map<std::string, std::string>& values) {
    const std::string path = SettingsPath(place);
    const std::string failure = "Unable to write to " + path;
    std::optional<quillmere::StoredText> stored;
    try {
        if (const auto bytes = quillmere::ReadExistingFile(SettingsReadPath(place), failure)) {
            stored = quillmere::FromFileBytes(*bytes);
        }
    } catch (quillmere::Error& error) {
        error.NameFile(quillmere::FileRole::Settings, path);
        throw;
    }
    const quillmere::FileForm form = stored ? stored->form : quillmere::FileForm{};
    std::string text = stored ? stored->text : std::string();
    for (const auto& [key, value] : values) {
        text = quillmere::ProfileWithValue(text, section, key, value, quillmere::LineBreakText(form.lineBreak));
    }
    if (!place.startingFolder.empty()) {
        MakeFolders(place.folder);
    }
    try {
        quillmere::ReplaceFileContent(path, quillmere::ToFileBytes(text, form), failure, failure);
    } catch (quillmere::Error& error) {
        error.NameFile(quillmere::FileRole::Settings, path);
        throw;
    }
}

}  // namespace

ToolChoiceStore::ToolChoiceStore(quillmere::SettingsPlace place) : m_place(std::move(place)) {}

std::string ToolChoiceStore::ReadPath() const {
    return SettingsReadPath(m_place);
}

std::string ToolChoiceStore::WritePath() const {
    return SettingsPath(m_place);
}

std::string ToolChoiceStore::Load() {
    m_loaded.reset();
    if (const auto stored = ReadStored(ReadPath())) {
        m_loaded = quillmere::ProfileValue(stored->text, kToolsSection, kLastToolKey);
    }
    return m_loaded.value_or(std::string());
}

void ToolChoiceStore::Store(const std::string& choice) {
    if (m_loaded ? *m_loaded == choice : choice.empty()) {
        return;
    }
    StoreSection(m_place, kToolsSection, {{std::string(kLastToolKey), choice}});
    m_loaded = choice;
}

FolderStore::FolderStore(quillmere::SettingsPlace place, std::string_view section)
    : m_place(std::move(place)), m_section(section) {}

std::string FolderStore::Load(std::string_view key) {
    if (!m_text) {
        const auto stored = ReadStored(SettingsReadPath(m_place));
        m_text = stored ? stored->text : std::string();
    }
    return quillmere::ProfileValue(*m_text, m_section, key).value_or(std::string());
}

void FolderStore::Store(const std::map<std::string, std::string>& folders) {
    std::map<std::string, std::string> changed;
    for (const auto& [key, folder] : folders) {
        if (!folder.empty() && Load(key) != folder) {
            changed.emplace(key, folder);
        }
    }
    if (changed.empty()) {
        return;
    }
    StoreSection(m_place, m_section, changed);
    for (const auto& [key, folder] : changed) {
        *m_text = quillmere::ProfileWithValue(*m_text, m_section, key, folder);
    }
}

}  // namespace mirevant
