// LineReader against a model of its rules that reads the whole text at once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "line_file.h"
#include "primitives.h"

namespace {

using namespace quillmere;

// A source that hands its bytes out in small pieces, so that lines and CR LF pairs straddle reads.
class PieceSource : public ByteSource {
public:
    PieceSource(std::string bytes, std::size_t piece) : m_bytes(std::move(bytes)), m_piece(piece) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, m_piece, m_bytes.size() - m_at});
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }

private:
    std::string m_bytes;
    std::size_t m_piece;
    std::size_t m_at = 0;
};

// Lines end at LF; a CR before the LF belongs to the break; every other CR is dropped; a Ctrl-Z
// where a line begins ends the input.
std::vector<std::string> Model(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] != '\x1A') {
        std::size_t lf = bytes.find('\n', i);
        if (lf == std::string::npos) {
            lf = bytes.size();
        }
        std::string line = bytes.substr(i, lf - i);
        std::string kept;
        for (const char c : line) {
            if (c != '\r') {
                kept += c;
            }
        }
        lines.push_back(kept);
        i = lf + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t bufferSize = 1 + data[0] % 64;
    const std::size_t piece = 1 + data[1] % 17;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::vector<std::string> expected = Model(bytes);

    for (const ReadCase readCase : {ReadCase::AsIs, ReadCase::LowerAscii}) {
        LineReader reader(std::make_unique<PieceSource>(bytes, piece), readCase, bufferSize);
        std::vector<std::string> lines;
        while (!reader.AtEnd()) {
            lines.emplace_back(reader.ReadLine());
        }
        FUZZ_CHECK(lines.size() == expected.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            FUZZ_CHECK(lines[k] == (readCase == ReadCase::AsIs ? expected[k] : LowerAscii(expected[k])));
        }
        FUZZ_CHECK(reader.ReadLine().empty());
    }
    return 0;
}
