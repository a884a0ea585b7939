#include "processing/platform/open_files.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillmere {

namespace {

std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

struct IdentityHash {
    std::size_t operator()(const FileIdentity& id) const noexcept {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.inode) * 0x9e3779b97f4a7c15ULL ^
                                          static_cast<std::uint64_t>(id.device));
    }
};

// How often each file is registered; a split can hold tens of thousands of outputs at once,
// so a look-up must not walk them all.
std::unordered_map<FileIdentity, int, IdentityHash>& Registry() {
    static std::unordered_map<FileIdentity, int, IdentityHash> open;
    return open;
}

std::unordered_set<std::string>& ClaimedNames() {
    static std::unordered_set<std::string> names;
    return names;
}

}  // namespace

const std::string* ClaimOutputName(const std::string& canonicalName) {
    std::lock_guard lock(RegistryMutex());
    const auto [it, fresh] = ClaimedNames().insert(canonicalName);
    return fresh ? &*it : nullptr;  // the set's elements stay where they are until erased
}

void ReleaseOutputName(const std::string* claimed) {
    std::lock_guard lock(RegistryMutex());
    auto& names = ClaimedNames();
    names.erase(names.find(*claimed));
}

void RegisterOpenFile(FileIdentity id) {
    std::lock_guard lock(RegistryMutex());
    ++Registry()[id];
}

void UnregisterOpenFile(FileIdentity id) {
    std::lock_guard lock(RegistryMutex());
    auto& open = Registry();
    const auto it = open.find(id);
    if (it != open.end() && --it->second == 0) {
        open.erase(it);
    }
}

bool IsFileOpen(FileIdentity id) {
    std::lock_guard lock(RegistryMutex());
    return Registry().count(id) != 0;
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
