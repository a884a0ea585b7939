// The profile-file writer and reader: a value written reads back the same, and the other
// keys keep their values.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmere;
    if (size < 1) {
        return 0;
    }
    const std::size_t split = 1 + (size > 1 ? data[0] % (size - 1) : 0);
    const std::string text(reinterpret_cast<const char*>(data) + 1, split - 1);
    // A value the program can store: one line, no blanks or quotes around it, at most 2047 bytes.
    std::string value;
    for (std::size_t i = split; i < size && value.size() < kProfileValueLimit; ++i) {
        const unsigned char c = data[i];
        if (c > 32 && c != 127 && c != '"' && c != '\'') {
            value += static_cast<char>(c);
        }
    }
    const auto otherBefore = ProfileValue(text, "config", "threename");
    const std::string written = ProfileWithValue(text, "config", "twoname", value);
    FUZZ_CHECK(ProfileValue(written, "CONFIG", "TwoName") == value);
    FUZZ_CHECK(ProfileValue(written, "config", "threename") == otherBefore);
    // Writing the same value again changes nothing.
    FUZZ_CHECK(ProfileWithValue(written, "config", "twoname", value) == written);
    return 0;
}
