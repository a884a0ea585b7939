// The decoding source in front of the line reader. Whatever the sizes of the reads it gets and
// makes, it hands out exactly the decoded text the whole-file loader gives for the same bytes,
// and skipping the rest counts the decoded bytes left. Line readers over it give the same lines
// and the same Ctrl-Z stop and lone CRs whatever their buffer size and line rule, the same as a
// reader over the decoded text held in memory and as one over the file itself. By
// `LineRule::AnyBreak` they are the list lines of the text, but for a last Ctrl-Z.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "processing/files/line_file.h"
#include "processing/files/list_file.h"
#include "processing/text/primitives.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/text_models.h"

namespace {

using namespace quillmere;

fuzz::ReaderOutput ReadAll(LineReader& reader) {
    fuzz::ReaderOutput out;
    while (!reader.AtEnd()) {
        out.lines.emplace_back(reader.ReadLine());
    }
    FUZZ_CHECK(reader.ReadLine().empty());
    out.stop = reader.StoppedAtCtrlZ();
    out.loneCrs = reader.LoneCrsDropped();
    reader.Close();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const ReadCase readCase = data[1] & 1 ? ReadCase::LowerAscii : ReadCase::AsIs;
    const LineRule rule = data[0] & 0x80 ? LineRule::AnyBreak : LineRule::DosText;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    // The underlying source hands out at most `piece` bytes a read. The source converts UTF-16
    // in blocks, one block per read it makes, so the pieces are kept few enough to stay fast.
    std::size_t piece = 1 + data[0] % 19;
    piece = std::max(piece, bytes.size() / 128 + 1);
    const auto source = [&] { return TextSource(std::make_unique<fuzz::PieceSource>(bytes, piece)); };

    const std::string file = (fuzz::ScratchFolder::Fresh("text") / "input.txt").string();
    fuzz::WriteFile(file, bytes);
    std::string text;
    {
        const LoadedFile loaded(file);
        text = std::string(loaded.Text());
    }
    FUZZ_CHECK(text == fuzz::DecodedText(bytes));

    // Read in pieces of changing sizes, it gives the text.
    {
        static constexpr std::size_t kReadSizes[] = {1, 2, 3, 7, 64, 4096};
        const auto decoding = source();
        std::string got;
        char buffer[4096];
        for (std::size_t k = data[1] / 2;; ++k) {
            const std::size_t n = decoding->Read(buffer, kReadSizes[k % std::size(kReadSizes)]);
            if (n == 0) {
                break;
            }
            got.append(buffer, n);
        }
        FUZZ_CHECK(got == text);
        FUZZ_CHECK(decoding->Read(buffer, sizeof buffer) == 0);
    }
    // Skipping after a few bytes counts the text bytes that are left.
    {
        const auto decoding = source();
        const std::size_t before = std::min<std::size_t>(data[1] / 2 % 8, text.size());
        char buffer[8];
        std::size_t got = 0;
        while (got < before) {
            got += decoding->Read(buffer, before - got);
        }
        FUZZ_CHECK(decoding->SkipRest() == text.size() - before);
        FUZZ_CHECK(decoding->Read(buffer, sizeof buffer) == 0);
    }

    // Line readers over the decoding source, over the text in memory and over the file.
    fuzz::ReaderOutput expected = rule == LineRule::DosText ? fuzz::ReaderLines(text) : fuzz::AnyBreakLines(text);
    if (readCase == ReadCase::LowerAscii) {
        for (auto& line : expected.lines) {
            line = LowerAscii(line);
        }
    }
    {
        LineReader reader(MemorySource(text), rule, readCase);
        FUZZ_CHECK(ReadAll(reader) == expected);
    }
    for (const std::size_t bufferSize : {1, 2, 3, 7, 64, 256 * 1024}) {
        LineReader reader(TextSource(MemorySource(bytes)), rule, readCase, bufferSize);
        FUZZ_CHECK(ReadAll(reader) == expected);
    }
    {
        LineReader reader(source(), rule, readCase, 1 + data[0] % 13);
        FUZZ_CHECK(ReadAll(reader) == expected);
    }
    {
        LineReader reader(file, rule, readCase);
        FUZZ_CHECK(ReadAll(reader) == expected);
    }

    if (readCase == ReadCase::AsIs && rule == LineRule::AnyBreak) {
        std::vector<std::string> listLines;
        std::string_view listText = text;
        if (!listText.empty() && listText.back() == '\x1A') {
            listText.remove_suffix(1);
        }
        ForEachListLine(listText, [&](std::string_view line) { listLines.emplace_back(line); });
        FUZZ_CHECK(listLines == expected.lines);
    }
    return 0;
}
