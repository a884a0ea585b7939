// Files for the fuzz targets that go through the file system: one scratch folder per process,
// in memory (/dev/shm) where possible so that an iteration stays fast (an output set flushes
// the file system of its folder on every commit), emptied by the targets at the start of an
// iteration and removed when the process exits.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/fuzz/fuzz_check.h"

namespace quillmere::fuzz {

class ScratchFolder {
public:
    // The folder of this process, made on first use.
    static const std::filesystem::path& Path() {
        static const std::filesystem::path path = Make();
        // Registered once the path is made, so that it runs before the path is destroyed.
        [[maybe_unused]] static const bool removedAtExit = std::atexit([] {
                                                               std::error_code ignored;
                                                               const std::filesystem::path link = Path();
                                                               const std::filesystem::path real =
                                                                   std::filesystem::read_symlink(link, ignored);
                                                               std::filesystem::remove_all(link, ignored);
                                                               if (!real.empty()) {
                                                                   std::filesystem::remove_all(real, ignored);
                                                               }
                                                           }) == 0;
        return path;
    }

    // An empty folder `name` in the scratch folder, whatever an earlier iteration left there.
    static std::filesystem::path Fresh(const std::string& name) {
        const std::filesystem::path folder = Path() / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        return folder;
    }

private:
    // The files live in /dev/shm when there is one, but are named through a symbolic link in the
    // temporary folder: an output set writes a name under /dev directly, as a special file,
    // where the targets want the staged outputs that every other folder gets.
    static std::filesystem::path Make() {
        const std::string leaf = "quillmere-fuzz-" + std::to_string(::getpid());
        const std::filesystem::path path = std::filesystem::temp_directory_path() / leaf;
        std::filesystem::remove_all(path);
        const std::filesystem::path memory = std::filesystem::path("/dev/shm") / leaf;
        struct stat info {};
        if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0) {
            std::filesystem::remove_all(memory);
            std::filesystem::create_directory(memory);
            std::filesystem::create_directory_symlink(memory, path);
        } else {
            std::filesystem::create_directory(path);
        }
        return path;
    }
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    FUZZ_CHECK(file.good());
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    FUZZ_CHECK(file.good());
    std::string bytes(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(file.good());
    return bytes;
}

// Every plain file of a folder (not below it) by name, with its bytes.
inline std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().filename().string()] = ReadFile(entry.path());
        }
    }
    return files;
}

// True when a folder holds a file under an output's temporary name.
inline bool HoldsTemporaryFile(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().ends_with(".quillmere-tmp")) {
            return true;
        }
    }
    return false;
}

}  // namespace quillmere::fuzz
