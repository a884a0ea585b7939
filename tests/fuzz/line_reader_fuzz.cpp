// LineReader by either line rule against a model of that rule that reads the whole text at once.
#include <cstdint>
#include <string>
#include <vector>

#include "processing/files/line_file.h"
#include "processing/text/primitives.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/text_models.h"

using namespace quillmere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t bufferSize = 1 + data[0] % 64;
    const std::size_t piece = 1 + data[1] % 17;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    for (const LineRule rule : {LineRule::DosText, LineRule::AnyBreak}) {
        const fuzz::ReaderOutput expected =
            rule == LineRule::DosText ? fuzz::ReaderLines(bytes) : fuzz::AnyBreakLines(bytes);
        for (const ReadCase readCase : {ReadCase::AsIs, ReadCase::LowerAscii}) {
            LineReader reader(std::make_unique<fuzz::PieceSource>(bytes, piece), rule, readCase, bufferSize);
            std::vector<std::string> lines;
            while (!reader.AtEnd()) {
                lines.emplace_back(reader.ReadLine());
            }
            FUZZ_CHECK(lines.size() == expected.lines.size());
            for (std::size_t k = 0; k < lines.size(); ++k) {
                FUZZ_CHECK(lines[k] ==
                           (readCase == ReadCase::AsIs ? expected.lines[k] : LowerAscii(expected.lines[k])));
            }
            FUZZ_CHECK(reader.StoppedAtCtrlZ() == expected.stop);
            FUZZ_CHECK(reader.LoneCrsDropped() == expected.loneCrs);
            FUZZ_CHECK(reader.ReadLine().empty());
        }
    }
    return 0;
}
