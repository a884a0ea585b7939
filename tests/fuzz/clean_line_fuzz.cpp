// The cleaning pass on one line: each clean address (a line may give several, CR LF between
// them) is one "@" between a local part and a domain within the limits, lower-case ASCII
// letters, no blank; and it is a fixed point: cleaning it again gives it with nothing done.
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
    // Each address of the line, on a line of its own, is clean and cleans to itself.
    const std::string written = first.address;
    int count = 0;
    for (std::size_t from = 0; from <= written.size(); ++count) {
        const std::size_t crlf = written.find("\r\n", from);
        const std::string address = written.substr(from, crlf == std::string::npos ? std::string::npos : crlf - from);
        from = crlf == std::string::npos ? written.size() + 1 : crlf + 2;
        const std::size_t at = address.find('@');
        FUZZ_CHECK(at != std::string::npos && address.find('@', at + 1) == std::string::npos);
        FUZZ_CHECK(at >= 1 && at <= 64 && address.size() <= 254);
        for (const char c : address) {
            FUZZ_CHECK(static_cast<unsigned char>(c) > 32 && !(c >= 'A' && c <= 'Z'));
        }
        const CleanedLine& again = cleaner.CleanLine(address);
        FUZZ_CHECK(again.clean && again.address == address && again.reason.empty() && !again.typo);
    }
    FUZZ_CHECK(count == cleaner.CleanLine(line).addresses);
    return 0;
}
