// The scratch files of a spilled dedup: named beside its kept file for the process that made
// them, so that a run which was killed leaves files the next run can recognise as its own kind
// and remove once that process is gone. A scratch file holds a descriptor only while it is
// being written or read, so that a spill of any size keeps a fixed number of them open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "processing/files/file_handle.h"

namespace quillmere {

class ScratchFile {
public:
    // Creates a new scratch file beside `besides` (the kept file, which errors name), open for
    // writing. Throws `IoError`.
    explicit ScratchFile(const std::string& besides);
    // Closes the file and removes it.
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Appends `size` bytes. Throws `IoError`, or `Stopped` when a stop was asked for.
    void Write(const void* data, std::size_t size);
    // Writes what is buffered and closes the descriptor until `StartReading`.
    void EndWriting();
    // Opens the written file again, from its start.
    void StartReading();
    // Reads exactly `size` bytes; false when the file ended before the first of them. A file
    // that ends inside them throws `IoError`.
    bool Read(void* data, std::size_t size);
    // Reads an unsigned number written in 7-bit groups, lowest first (the low group's top bit
    // set when more follow); false at the end of the file.
    bool ReadNumber(std::uint64_t& value) {
        if (m_readAt + 10 <= m_readEnd) {  // the common case: the whole number is buffered
            value = 0;
            for (unsigned shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(m_buffer[m_readAt++]);
                value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
                if (byte < 0x80 || shift >= 63) {
                    return true;
                }
            }
        }
        return ReadNumberSlowly(value);
    }
    // For a record cut short: throws the `IoError` of a file that shrank while it was read.
    [[noreturn]] void ThrowEndedEarly() const;
    // Closes the descriptor; the file stays until this object goes.
    void EndReading();
    // The bytes written so far.
    std::uint64_t Size() const { return m_size; }

private:
    void Flush();
    void Refill();
    bool ReadNumberSlowly(std::uint64_t& value);

    static constexpr std::size_t kBuffer = 64 * 1024;
    FileHandle m_file;
    std::string m_path, m_name, m_buffer;
    std::size_t m_readAt = 0, m_readEnd = 0;
    std::uint64_t m_size = 0;
};

// Removes the scratch files that dedup runs now gone left beside `besides`; gives how many.
// Files of a process that still runs, and files it cannot read the name of, stay.
std::size_t RemoveStaleScratchFiles(const std::string& besides);

}  // namespace quillmere
