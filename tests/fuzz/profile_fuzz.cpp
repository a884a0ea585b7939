// The profile-file writer and reader: a value written reads back the same (cut to the value
// limit), whatever the case of the names it is read with; every other key of every section
// keeps its value; and writing the same value again changes nothing. The section and key
// written are "config" and "twoname" or names that the text itself holds.
//
// Input: a byte that says where the text ends, the text, a byte that chooses the names and
// whether the value is made longer than the limit, then the bytes of the value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processing/settings/profile_file.h"
#include "processing/text/primitives.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quillmere;

// Every change of a profile text in this target is made here.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
    return ProfileWithValue(text, section, key, value);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string SwappedCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

// Section and key names that a text holds, as the reader finds them; a key that begins with
// "[" is left out, since a line holding it could open a section once written.
struct Names {
    std::vector<std::string> sections{"config"};
    std::vector<std::string> keys{"twoname", "threename"};
};

Names NamesIn(std::string_view text) {
    constexpr std::size_t kMostEach = 10;
    Names names;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = Trimmed(text.substr(begin, end - begin));
        begin = end + 1;
        const std::size_t close = line.find(']');
        if (!line.empty() && line.front() == '[' && close != std::string_view::npos) {
            if (names.sections.size() < kMostEach) {
                names.sections.emplace_back(Trimmed(line.substr(1, close - 1)));
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        const std::string_view key = Trimmed(line.substr(0, equals));
        if (equals != std::string_view::npos && (key.empty() || key.front() != '[') && names.keys.size() < kMostEach) {
            names.keys.emplace_back(key);
        }
    }
    return names;
}

// A value whose round trip is defined: one line, no blank or quote at either end.
std::string StorableValue(const std::uint8_t* data, std::size_t size, bool longer) {
    std::string value;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '\r' && data[i] != '\n') {
            value += static_cast<char>(data[i]);
        }
    }
    const auto loose = [](char c) { return IsBlank(c) || c == '"' || c == '\''; };
    while (!value.empty() && loose(value.back())) {
        value.pop_back();
    }
    std::size_t first = 0;
    while (first < value.size() && loose(value[first])) {
        ++first;
    }
    value.erase(0, first);
    if (longer && !value.empty()) {
        const std::string once = value;
        while (value.size() <= kProfileValueLimit) {
            value += once;
        }
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::size_t split = 1 + (size > 1 ? data[0] % (size - 1) : 0);
    const std::string text(reinterpret_cast<const char*>(data) + 1, split - 1);
    const std::uint8_t choice = split < size ? data[split] : 0;
    const std::string value = split < size ? StorableValue(data + split + 1, size - split - 1, choice & 128) : "";

    const Names names = NamesIn(text);
    const std::string& section = names.sections[(choice & 15) % names.sections.size()];
    const std::string& key = names.keys[((choice >> 4) & 7) % names.keys.size()];
    const std::string written = WithValue(text, section, key, value);

    const std::string expected = value.substr(0, kProfileValueLimit);
    FUZZ_CHECK(ProfileValue(written, section, key) == expected);
    FUZZ_CHECK(ProfileValue(written, SwappedCase(section), SwappedCase(key)) == expected);
    for (const std::string& otherSection : names.sections) {
        for (const std::string& otherKey : names.keys) {
            if (EqualIgnoringAsciiCase(otherSection, section) && EqualIgnoringAsciiCase(otherKey, key)) {
                continue;
            }
            FUZZ_CHECK(ProfileValue(written, otherSection, otherKey) == ProfileValue(text, otherSection, otherKey));
        }
    }
    // Writing the same value again changes nothing.
    FUZZ_CHECK(WithValue(written, section, key, value) == written);
    return 0;
}
