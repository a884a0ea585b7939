// Profile files: INI files of "[section]" lines and "key=value" lines, read and written one
// key at a time. Writing changes only the line of the key (or adds one), so every other line
// of a file that a user or another program keeps beside ours stays byte for byte.
//
// How a file is read:
// - lines end at LF or CR LF; blanks (spaces, tabs, CR and other white space) at either end
//   of a line do not count;
// - a line that begins with "[" and holds a "]" opens a section; its name is what stands
//   between them, without blanks at either end;
// - in a section, a line that holds "=" is a key: its name is what stands before the first
//   "=", without blanks; other lines (comments, empty lines) are kept but mean nothing;
// - section and key names are found without regard to ASCII case; where a name occurs twice,
//   the first section of that name and the first key of that name in it count;
// - a value is what follows the first "=", without blanks at either end and then without one
//   pair of matching quotes (" or ') around it; of that, at most the first 2047 bytes are read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

inline constexpr std::size_t kProfileValueLimit = 2047;

// The value of `key` in `section` of the profile text `text`, or nullopt when the section or
// the key is missing. A key with nothing after its "=" gives the empty text.
std::optional<std::string> ProfileValue(std::string_view text, std::string_view section, std::string_view key);

// `text` with `key` in `section` set to `value`. An existing key keeps its line up to the "="
// and gets the new value there; a missing key is added after the last non-empty line of its
// section; a missing section is added at the end. Every line written ends in `lineBreak`;
// all other bytes stay as they are.
std::string ProfileWithValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value, std::string_view lineBreak = "\r\n");

// The value of `key` in `section` of the file `path`, or `defaultValue` when the file, the
// section or the key is missing or the file cannot be read. Never creates or changes the file.
std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue);

// Sets `key` in `section` of the file `path` to `value`, creating the file when it is missing.
// On any failure the file keeps its content and `Error` "Unable to write to <path>" is thrown.
void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace quillmere
