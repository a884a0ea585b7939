/*
 * Keeps one remembered choice as a key of the settings file. `Load` reads it and keeps it in
 * `m_loaded`; `Store` compares with that and writes only a change, so `Load` belongs before
 * `Store`. Reading may fall back to the file in the starting folder, while writing goes to
 * `m_place.folder`, so a first write carries the starting file's other text over. `Load` turns a
 * read error into an empty choice, whereas `Store` names the file in the error and throws it on.
 */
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

}  // namespace

ToolChoiceStore::ToolChoiceStore(quillmere::SettingsPlace place) : m_place(std::move(place)) {}

std::string ToolChoiceStore::ReadPath() const {
    std::string own = WritePath();  // not const: returned, it is moved
    if (m_place.startingFolder.empty() || IsFile(own)) {
        return own;
    }
    const std::string starting = m_place.startingFolder + std::string(quillmere::kSettingsFileName);
    return IsFile(starting) ? starting : own;
}

std::string ToolChoiceStore::WritePath() const {
    return m_place.folder + std::string(quillmere::kSettingsFileName);
}

std::string ToolChoiceStore::Load() {
    m_loaded.reset();
    if (const auto stored = ReadStored(ReadPath())) {
        m_loaded = quillmere::ProfileValue(stored->text, kToolsSection, kLastToolKey);
    }
    return m_loaded.value_or(std::string());
}

void ToolChoiceStore::Store(const std::string& choice) {
    // With nothing loaded an empty choice already matches, so the file is not written just to hold
    // an empty key.
    if (m_loaded ? *m_loaded == choice : choice.empty()) {
        return;
    }
    // Read now, not when loaded: the settings store has just written its keys.
    const std::string path = WritePath();
    const std::string failure = "Unable to write to " + path;
    // A file that is there but cannot be read is not overwritten with this section alone.
    std::optional<quillmere::StoredText> stored;
    try {
        if (const auto bytes = quillmere::ReadExistingFile(ReadPath(), failure)) {
            stored = quillmere::FromFileBytes(*bytes);
        }
    } catch (quillmere::Error& error) {
        error.NameFile(quillmere::FileRole::Settings, path);
        throw;
    }
    const quillmere::FileForm form = stored ? stored->form : quillmere::FileForm{};
    const std::string text =
        quillmere::ProfileWithValue(stored ? stored->text : std::string(), kToolsSection, kLastToolKey, choice,
                                    quillmere::LineBreakText(form.lineBreak));
    if (!m_place.startingFolder.empty()) {
        MakeFolders(m_place.folder);
    }
    try {
        quillmere::ReplaceFileContent(path, quillmere::ToFileBytes(text, form), failure, failure);
    } catch (quillmere::Error& error) {
        error.NameFile(quillmere::FileRole::Settings, path);
        throw;
    }
    // Set only once the write has succeeded: after a throw, the same choice still counts as
    // changed.
    m_loaded = choice;
}

}  // namespace mirevant
