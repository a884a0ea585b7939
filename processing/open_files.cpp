#include "open_files.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "errors.h"

namespace quillmere {

namespace {

std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

// A handful of files are open at a time, so a flat list is all it takes.
std::vector<FileIdentity>& Registry() {
    static std::vector<FileIdentity> open;
    return open;
}

std::vector<std::string>& ClaimedNames() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

bool ClaimOutputName(const std::string& canonicalName) {
    std::lock_guard lock(RegistryMutex());
    auto& names = ClaimedNames();
    if (std::find(names.begin(), names.end(), canonicalName) != names.end()) {
        return false;
    }
    names.push_back(canonicalName);
    return true;
}

void ReleaseOutputName(const std::string& canonicalName) {
    std::lock_guard lock(RegistryMutex());
    auto& names = ClaimedNames();
    const auto it = std::find(names.begin(), names.end(), canonicalName);
    if (it != names.end()) {
        names.erase(it);
    }
}

FileIdentity IdentityOf(int fd) {
    FileFacts facts;
    if (!FactsOfOpenFile(fd, facts)) {
        throw IoErrorFromErrno(LastFileError());
    }
    return facts.id;
}

void RegisterOpenFile(FileIdentity id) {
    std::lock_guard lock(RegistryMutex());
    Registry().push_back(id);
}

void UnregisterOpenFile(FileIdentity id) {
    std::lock_guard lock(RegistryMutex());
    auto& open = Registry();
    const auto it = std::find(open.begin(), open.end(), id);
    if (it != open.end()) {
        open.erase(it);
    }
}

bool IsFileOpen(FileIdentity id) {
    std::lock_guard lock(RegistryMutex());
    const auto& open = Registry();
    return std::find(open.begin(), open.end(), id) != open.end();
}

OpenFileHold::~OpenFileHold() {
    for (const FileIdentity& id : m_ids) {
        UnregisterOpenFile(id);
    }
}

void OpenFileHold::HoldPath(const std::string& path) {
    FileFacts facts;
    if (FactsOfPath(path, facts)) {
        Hold(facts.id);
    }
}

void OpenFileHold::Hold(FileIdentity id) {
    RegisterOpenFile(id);
    m_ids.push_back(id);
}

}  // namespace quillmere
