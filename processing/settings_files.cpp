/*
 * Finds the executable's folder and moves the user's lists between memory and two files whose
 * paths the callers pass in. Loading suffix texts starts from the built-in set and overwrites it
 * key by key, so every outcome of the read gives a full set. The domain list instead travels as
 * one whole text, and an error in opening or reading it reaches the caller.
 */
#include "settings_files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include "errors.h"
#include "file_replace.h"
#include "list_file.h"
#include "profile_file.h"

namespace quillmere {

namespace {

constexpr std::string_view kTwoNameKey = "twoname";
constexpr std::string_view kThreeNameKey = "threename";
constexpr std::string_view kFourNameKey = "fourname";

}  // namespace

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no NUL and cuts a long path silently, so a result that fills the buffer may be
    // incomplete and counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof path) {
        throw Error("Cannot find the program folder");
    }
    const std::string_view exe(path, static_cast<std::size_t>(length));
    // The + 1 keeps the slash: "/opt/app/run" gives "/opt/app/".
    return std::string(exe.substr(0, exe.rfind('/') + 1));
}

SuffixTexts LoadSuffixTexts(const std::string& settingsPath) {
    SuffixTexts texts;
    std::optional<std::string> file;
    try {
        file = ReadExistingFile(settingsPath, settingsPath);
    } catch (const Error&) {
        // An unreadable settings file counts as a missing one: the built-in texts apply.
    }
    // Also empty after a caught error, because the assignment never took place.
    if (!file) {
        return texts;
    }
    // Each key is tested by itself: a file with only "threename" changes `three` and leaves the
    // other two built-in.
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
    WriteProfileString(settingsPath, kSettingsSection, kTwoNameKey, texts.two);
    WriteProfileString(settingsPath, kSettingsSection, kThreeNameKey, texts.three);
    WriteProfileString(settingsPath, kSettingsSection, kFourNameKey, texts.four);
}

std::optional<std::string> LoadDomainListText(const std::string& domainListPath) {
    struct stat info {};
    // Any stat failure gives nullopt, including a parent folder that may not be searched.
    if (::stat(domainListPath.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    const LoadedFile file(domainListPath);
    return MemoTextFromBytes(file.Text());
}

// Does not undo the line-break change made on loading: a file holding "a\nb", loaded and stored
// again, becomes "a\r\nb".
void StoreDomainListText(const std::string& domainListPath, std::string_view text) {
    ReplaceFileContent(domainListPath, text, "Cannot create file " + domainListPath, "Stream write error");
}

}  // namespace quillmere
