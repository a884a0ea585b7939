// The frame of the line-by-line commands: read the input line by line, hand each line to
// the command's per-line step, and write the text it gives to the match or reject file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "line_file.h"

namespace quillmere {

// The three files of a pass, by full name.
struct PassFiles {
    std::string input;   // InputList
    std::string match;   // MatchFile
    std::string reject;  // RejectFile
};

// Lines read, lines written to the match file, lines written to the reject file; and where
// a Ctrl-Z at the start of a line ended the input early, if one did (the front ends warn).
struct PassCounts {
    std::int64_t total = 0;
    std::int64_t matched = 0;
    std::int64_t unmatched = 0;
    std::optional<CtrlZStop> endedAtCtrlZ;
    friend bool operator==(const PassCounts&, const PassCounts&) = default;
};

// Test and debug output: "total matched unmatched".
inline std::ostream& operator<<(std::ostream& out, const PassCounts& counts) {
    return out << counts.total << ' ' << counts.matched << ' ' << counts.unmatched;
}

enum class Verdict { Accepted, Rejected };

// What a per-line step gives: its verdict and the text to write, which may view the
// step's own scratch buffer and must stay valid until the step runs again.
struct StepResult {
    Verdict verdict;
    std::string_view text;
};

// Test-first: the end of the input is tested before each line, so an empty input gives no
// line. Read-first: a line is read and handled before the end is tested, so an empty input
// gives one empty line.
enum class LoopForm { TestFirst, ReadFirst };

// Opens the input, creates the match file, then the reject file, and runs `step` on every
// line. `afterOpen` runs once the three files are open and the counters are 0. With
// `ReadCase::LowerAscii` the step receives its lines lower-cased. Every file failure ends the
// pass at once with `IoError` naming the file, and leaves both outputs as they were; only a
// pass that reaches its end replaces them. The counts are given only on success.
template <class Step>
PassCounts BatchPass(const PassFiles& files, Step&& step, LoopForm form, const std::function<void()>& afterOpen = {},
                     ReadCase readCase = ReadCase::AsIs) {
    LineReader input(files.input, readCase);
    OutputSet outputs;
    LineWriter match(outputs, files.match);
    LineWriter reject(outputs, files.reject);
    PassCounts counts;
    if (afterOpen) {
        afterOpen();
    }
    const auto handleOneLine = [&] {
        const std::string_view line = input.ReadLine();
        ++counts.total;
        const StepResult result = step(line);
        if (result.verdict == Verdict::Accepted) {
            match.WriteLine(result.text);
            ++counts.matched;
        } else {
            reject.WriteLine(result.text);
            ++counts.unmatched;
        }
    };
    if (form == LoopForm::TestFirst) {
        while (!input.AtEnd()) {
            handleOneLine();
        }
    } else {
        do {
            handleOneLine();
        } while (!input.AtEnd());
    }
    counts.endedAtCtrlZ = input.StoppedAtCtrlZ();
    input.Close();
    match.Close();
    reject.Close();
    outputs.Commit();
    return counts;
}

}  // namespace quillmere
