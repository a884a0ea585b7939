// The cleaning pass on one line: a clean address is one "@" between a local part and a domain
// within the limits, lower-case ASCII letters, no blank; and it is a fixed point: cleaning the
// address again gives the same address with nothing done.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "processing/commands/clean.h"
#include "processing/settings/builtin_lists.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmere;
    if (size < 1) {
        return 0;
    }
    static AddressCleaner cleaners[] = {AddressCleaner(BuiltinCommonDomains(), true),
                                        AddressCleaner(BuiltinCommonDomains(), false),
                                        AddressCleaner({"example.com", "EXAMPLE.org", "", "a.b.cn"}, true)};
    AddressCleaner& cleaner = cleaners[data[0] % 3];

    // A line as the reader hands it out: no LF, no CR.
    std::string line;
    for (std::size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c != '\r' && c != '\n') {
            line += c;
        }
    }
    const CleanedLine& first = cleaner.CleanLine(line);
    FUZZ_CHECK(first.clean == !first.address.empty());
    FUZZ_CHECK(!first.clean || !first.reason.empty() || first.address == line);
    if (!first.clean) {
        return 0;
    }
    const std::string address = first.address;
    const std::size_t at = address.find('@');
    FUZZ_CHECK(at != std::string::npos && address.find('@', at + 1) == std::string::npos);
    FUZZ_CHECK(at >= 1 && at <= 64 && address.size() <= 254);
    for (const char c : address) {
        FUZZ_CHECK(static_cast<unsigned char>(c) > 32 && !(c >= 'A' && c <= 'Z'));
    }
    const CleanedLine& again = cleaner.CleanLine(address);
    FUZZ_CHECK(again.clean && again.address == address && again.reason.empty() && !again.typo);
    return 0;
}
