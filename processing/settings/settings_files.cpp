/*
 * Loads and stores the suffix texts and the domain list, in two ways. The free functions work
 * directly on a given path and keep nothing between calls. SettingsFiles remembers what it loaded,
 * so that a store can skip unchanged content and write changed content back in the form it was
 * read in; its loads must therefore come before its stores. It reads from the per-user folder or,
 * failing that, the program's folder, and writes to just one place.
 */
#include "processing/settings/settings_files.h"

#include "processing/files/file_replace.h"
#include "processing/files/list_file.h"
#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"
#include "processing/settings/profile_file.h"

namespace quillmere {

namespace {

constexpr std::string_view kTwoNameKey = "twoname";
constexpr std::string_view kThreeNameKey = "threename";
constexpr std::string_view kFourNameKey = "fourname";

}  // namespace

std::string ProgramFolder() {
    const std::string exe = ProgramPath();
    if (exe.empty()) {
        throw Error("Cannot find the program folder");
    }
    // Cutting off the base name leaves the final slash: "/opt/q/app" becomes "/opt/q/", so file
    // names can be appended directly.
    return exe.substr(0, exe.size() - BaseNameOfPath(exe).size());
}

SuffixTexts LoadSuffixTexts(const std::string& settingsPath) {
    SuffixTexts texts;
    std::optional<std::string> file;
    try {
        file = ReadExistingFile(settingsPath, settingsPath);
    } catch (const Error&) {
        // An unreadable settings file counts as a missing one: the built-in texts apply.
    }
    if (!file) {
        return texts;
    }
    // A key that is present but empty gives an empty string, not nullopt, so it replaces the
    // built-in text; a user can thus clear a list for good.
    if (auto value = ProfileValue(*file, kSettingsSection, kTwoNameKey)) {
        texts.two = std::move(*value);
    }
    if (auto value = ProfileValue(*file, kSettingsSection, kThreeNameKey)) {
        texts.three = std::move(*value);
    }
    if (auto value = ProfileValue(*file, kSettingsSection, kFourNameKey)) {
        texts.four = std::move(*value);
    }
    return texts;
}

void StoreSuffixTexts(const std::string& settingsPath, const SuffixTexts& texts) {
    // Each call reads and replaces the whole file, so when a later key fails, the earlier ones
    // stay written.
    WriteProfileString(settingsPath, kSettingsSection, kTwoNameKey, texts.two);
    WriteProfileString(settingsPath, kSettingsSection, kThreeNameKey, texts.three);
    WriteProfileString(settingsPath, kSettingsSection, kFourNameKey, texts.four);
}

std::optional<std::string> LoadDomainListText(const std::string& domainListPath) {
    FileFacts info;
    // The folder test comes first so that a folder of this name counts as no list, instead of
    // being opened as a file.
    if (!FactsOfPath(domainListPath, info) || info.kind == FileKind::Folder) {
        return std::nullopt;
    }
    const LoadedFile file(domainListPath);
    return MemoTextFromBytes(file.Text());
}

void StoreDomainListText(const std::string& domainListPath, std::string_view text) {
    ReplaceFileContent(domainListPath, text, "Cannot create file " + domainListPath, "Stream write error");
}

namespace {

std::string UserConfigFolder() {
    return UserSettingsBase() + "quillmere/";
}

bool IsFile(const std::string& path) {
    FileFacts info;
    return FactsOfPath(path, info) && info.kind != FileKind::Folder;
}

// Makes `folder` and the folders above it, private to the user as configuration folders are.
void MakeFolders(const std::string& folder) {
    // The search starts at 1 to pass over the root slash. "/a/b/" makes "/a" and then "/a/b"; the
    // last folder is made only because the path ends in "/".
    for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
        MakeFolder(folder.substr(0, at));
    }
}

}  // namespace

SettingsPlace LocateSettings(const std::string& programFolder) {
    // An empty `startingFolder` marks the portable case; ReadPath and the stores test it to tell
    // the two layouts apart.
    if (CanCreateFilesIn(programFolder)) {
        return {programFolder, {}};
    }
    return {UserConfigFolder(), programFolder};
}

SettingsFiles::SettingsFiles(SettingsPlace place) : m_place(std::move(place)) {}

std::string SettingsFiles::ReadPath(std::string_view name) const {
    std::string own = m_place.folder + std::string(name);  // not const: returned, it is moved
    if (m_place.startingFolder.empty() || IsFile(own)) {
        return own;
    }
    const std::string starting = m_place.startingFolder + std::string(name);
    // With neither file present the per-user path is returned, so callers still get a path and
    // find the file missing there.
    return IsFile(starting) ? starting : own;
}

std::string SettingsFiles::WritePath(std::string_view name) const {
    // Ignores `startingFolder`: a list read from beside the program is saved in the user's folder,
    // and ReadPath finds it there from then on.
    return m_place.folder + std::string(name);
}

std::string SettingsFiles::SettingsPath() const {
    return WritePath(kSettingsFileName);
}

std::string SettingsFiles::DomainListPath() const {
    return WritePath(kDomainListFileName);
}

SuffixTexts SettingsFiles::LoadSuffixTexts() {
    SuffixTexts texts;
    std::optional<std::string> bytes;
    try {
        bytes = ReadExistingFile(ReadPath(kSettingsFileName), {});
    } catch (const Error&) {
        // An unreadable settings file counts as a missing one: the built-in texts apply.
    }
    if (!bytes) {
        return texts;
    }
    // Keeps the whole text, not just the three values, because StoreSuffixTexts edits this copy
    // and so preserves the file's other lines.
    m_settings = FromFileBytes(*bytes);
    m_settingsEncoding = DetectEncoding(m_settings->text);
    std::string* targets[] = {&texts.two, &texts.three, &texts.four};
    const std::string_view keys[] = {kTwoNameKey, kThreeNameKey, kFourNameKey};
    for (int i = 0; i < 3; ++i) {
        // A missing key stays nullopt here, apart from the built-in text given to the caller, so
        // that StoreSuffixTexts can see that it has to be written.
        m_values[i] = ProfileValue(m_settings->text, kSettingsSection, keys[i]);
        if (m_values[i]) {
            *targets[i] = *m_values[i];
        }
    }
    return texts;
}

std::optional<std::string> SettingsFiles::LoadDomainListText() {
    const std::string path = ReadPath(kDomainListFileName);
    if (!IsFile(path)) {
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    try {
        bytes = ReadExistingFile(path, "Cannot open file " + path);
    } catch (Error& error) {
        error.NameFile(FileRole::Settings, path);
        throw;
    }
    // The file can vanish between the IsFile test and the read; that too counts as no list.
    if (!bytes) {
        return std::nullopt;
    }
    m_domainList = FromFileBytes(*bytes);
    m_domainListEncoding = DetectEncoding(m_domainList->text);
    // The window's form is kept beside the file's text because a later store compares against it.
    // Comparing with the file's text would take converted line breaks for an edit.
    m_domainListMemo = MemoTextFromBytes(m_domainList->text);
    return m_domainListMemo;
}

void SettingsFiles::StoreSuffixTexts(const SuffixTexts& texts) {
    const std::string* values[] = {&texts.two, &texts.three, &texts.four};
    // Without a loaded file there is nothing to compare with, so the keys are written even when
    // they equal the built-in texts.
    bool changed = !m_settings;
    for (int i = 0; i < 3; ++i) {
        changed = changed || !m_values[i] || *m_values[i] != *values[i];
    }
    if (!changed) {
        return;
    }
    const std::string path = SettingsPath();
    const std::string failure = "Unable to write to " + path;
    const FileForm form = m_settings ? m_settings->form : FileForm{};
    std::string text = m_settings ? m_settings->text : std::string();
    const std::string_view keys[] = {kTwoNameKey, kThreeNameKey, kFourNameKey};
    for (int i = 0; i < 3; ++i) {
        // Each pass edits the result of the one before, so all three keys reach the file in one
        // replacement, in the file's own line breaks.
        text = ProfileWithValue(text, kSettingsSection, keys[i], *values[i], LineBreakText(form.lineBreak));
    }
    if (!m_place.startingFolder.empty()) {
        MakeFolders(m_place.folder);
    }
    try {
        ReplaceFileContent(path, ToFileBytes(text, form), failure, failure);
    } catch (Error& error) {
        error.NameFile(FileRole::Settings, path);
        throw;
    }
    // Remembered only after the write succeeded: after a failure the old state stays, and calling
    // again with the same texts tries again.
    m_settings = StoredText{form, text};
    for (int i = 0; i < 3; ++i) {
        m_values[i] = *values[i];
    }
}

void SettingsFiles::StoreDomainListText(std::string_view text) {
    if (m_domainList && text == m_domainListMemo) {
        return;
    }
    const std::string path = DomainListPath();
    const FileForm form = m_domainList ? m_domainList->form : FileForm{};
    // The window's text has CR LF; this turns it back to the file's own breaks before the hidden
    // tail is added, which is left unconverted.
    std::string content = WithLineBreaks(text, form.lineBreak);
    if (m_domainList) {
        // What a NUL byte hid from the window stays in the file, after the list.
        const std::size_t nul = m_domainList->text.find('\0');
        if (nul != std::string::npos) {
            // The NUL itself is taken along, so the next load cuts at the same place: a file
            // "a\0b" whose list is changed to "c" becomes "c\0b".
            content += m_domainList->text.substr(nul);
        }
    }
    if (!m_place.startingFolder.empty()) {
        MakeFolders(m_place.folder);
    }
    try {
        ReplaceFileContent(path, ToFileBytes(content, form), "Cannot create file " + path, "Stream write error");
    } catch (Error& error) {
        error.NameFile(FileRole::Settings, path);
        throw;
    }
    m_domainList = StoredText{form, content};
    m_domainListMemo = std::string(text);
}

}  // namespace quillmere
