// The frame of the line-by-line commands: read the input line by line, hand each line to
// the command's per-line step, and write the text it gives to the match or reject file.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "processing/files/line_file.h"

namespace quillmere {

// The three files of a pass, by full name.
struct PassFiles {
    std::string input;   // InputList
    std::string match;   // MatchFile
    std::string reject;  // RejectFile
};

// Lines read, lines written to the match file, lines written to the reject file; where a
// Ctrl-Z at the start of a line ended the input early, if one did, and how many lone CRs were
// dropped from the lines (both by `LineRule::DosText` only; the front ends warn of either).
struct PassCounts {
    std::int64_t total = 0;
    std::int64_t matched = 0;
    std::int64_t unmatched = 0;
    std::optional<CtrlZStop> endedAtCtrlZ;
    std::int64_t loneCrsDropped = 0;
    friend bool operator==(const PassCounts&, const PassCounts&) = default;
};

// Test and debug output: "total matched unmatched", then what the front ends warn of.
inline std::ostream& operator<<(std::ostream& out, const PassCounts& counts) {
    out << counts.total << ' ' << counts.matched << ' ' << counts.unmatched;
    if (counts.endedAtCtrlZ) {
        out << ", Ctrl-Z at line " << counts.endedAtCtrlZ->line << " (" << counts.endedAtCtrlZ->bytesLeft
            << " bytes left)";
    }
    if (counts.loneCrsDropped != 0) {
        out << ", " << counts.loneCrsDropped << " lone CRs dropped";
    }
    return out;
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

// The files of a pass line by line while it runs: it opens the input, creates the match file,
// then the reject file (a command may add outputs of its own to `Outputs()`), runs a step on
// every line and counts. Every file failure ends the pass at once with `IoError` naming the
// file, and leaves every output as it was; only `Commit` replaces them.
class LinePass {
public:
    LinePass(const PassFiles& files, LineRule rule, ReadCase readCase)
        : m_input(files.input, rule, readCase), m_match(m_outputs, files.match), m_reject(m_outputs, files.reject) {}

    OutputSet& Outputs() { return m_outputs; }
    // The counts so far: while a step runs, `total` is the number of its line.
    const PassCounts& Counts() const { return m_counts; }

    // Runs `step` on every line, in the loop form `form`, and writes the text it gives to the
    // match or reject file by its verdict.
    template <class Step>
    void Run(Step&& step, LoopForm form) {
        const auto handleOneLine = [&] {
            const std::string_view line = m_input.ReadLine();
            ++m_counts.total;
            const StepResult result = step(line);
            if (result.verdict == Verdict::Accepted) {
                m_match.WriteLine(result.text);
                ++m_counts.matched;
            } else {
                m_reject.WriteLine(result.text);
                ++m_counts.unmatched;
            }
        };
        if (form == LoopForm::TestFirst) {
            while (!m_input.AtEnd()) {
                handleOneLine();
            }
        } else {
            do {
                handleOneLine();
            } while (!m_input.AtEnd());
        }
        m_counts.endedAtCtrlZ = m_input.StoppedAtCtrlZ();
        m_counts.loneCrsDropped = m_input.LoneCrsDropped();
    }

    // Closes the input, then the match and the reject file. Throws `IoError`.
    void Close() {
        m_input.Close();
        m_match.Close();
        m_reject.Close();
    }
    // Puts every output in place (all closed) and gives the counts. Throws `IoError`.
    PassCounts Commit() {
        m_outputs.Commit();
        return m_counts;
    }

private:
    LineReader m_input;
    OutputSet m_outputs;
    LineWriter m_match;
    LineWriter m_reject;
    PassCounts m_counts;
};

// Opens the input, creates the match file, then the reject file, and runs `step` on every
// line, as `rule` ends them. `afterOpen` runs once the three files are open and the counters
// are 0. With `ReadCase::LowerAscii` the step receives its lines lower-cased. Errors as
// `LinePass`'s; the counts are given only on success.
template <class Step>
PassCounts BatchPass(const PassFiles& files, Step&& step, LineRule rule, LoopForm form,
                     const std::function<void()>& afterOpen = {}, ReadCase readCase = ReadCase::AsIs) {
    LinePass pass(files, rule, readCase);
    if (afterOpen) {
        afterOpen();
    }
    pass.Run(step, form);
    pass.Close();
    return pass.Commit();
}

// How many threads a pass works with when asked for `requested` (0: every core this process
// may run on).
unsigned PassThreads(unsigned requested);

// The input bytes a block of a threaded pass starts with (1 MiB unless set). Tests make it
// small, so that block edges fall between every kind of byte.
void SetPassBlockSize(std::size_t bytes);

// Bytes a block of lines gives to one output: each text followed by CR LF.
class OutputBytes {
public:
    void AppendLine(std::string_view text) {
        if (m_size + text.size() + 2 > m_capacity) {
            Grow(m_size + text.size() + 2);
        }
        char* to = m_data.get() + m_size;
        if (!text.empty()) {
            std::memcpy(to, text.data(), text.size());
        }
        to[text.size()] = '\r';
        to[text.size() + 1] = '\n';
        m_size += text.size() + 2;
    }
    std::string_view View() const { return {m_data.get(), m_size}; }
    void Clear() { m_size = 0; }

private:
    void Grow(std::size_t needed);
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The rows a block gives to an output whose rows begin with the number of their line in the
// input (an audit): each kept with its line's number within the block and without that number,
// which only the thread that writes the blocks in order can tell.
class NumberedRows {
public:
    // Adds the row of the block's line `lineInBlock` (from 1): `rest` is what follows "number,".
    void Append(std::int64_t lineInBlock, std::string_view rest) {
        m_text.append(rest);
        m_rows.push_back({lineInBlock, m_text.size()});
    }
    // Calls `visit(lineInBlock, rest)` for every row, in the order they were added.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        std::size_t from = 0;
        for (const Row& row : m_rows) {
            visit(row.line, std::string_view(m_text).substr(from, row.end - from));
            from = row.end;
        }
    }
    void Clear() {
        m_text.clear();
        m_rows.clear();
    }

private:
    struct Row {
        std::int64_t line;
        std::size_t end;  // where its text ends in m_text
    };
    std::string m_text;
    std::vector<Row> m_rows;
};

// A block of whole lines of the input, and what the pass made of them. The worker threads fill
// blocks in any order; they are written in input order.
struct PassBlock {
    char* text = nullptr;  // the lines, as `LineReader` reads them (lower-cased when asked)
    std::size_t size = 0;
    LineRule rule = LineRule::DosText;  // the pass's, the same for every block
    OutputBytes match;
    OutputBytes reject;
    std::int64_t lines = 0;
    std::int64_t matched = 0;
    static constexpr std::size_t kNoCtrlZ = SIZE_MAX;
    std::size_t ctrlZAt = kNoCtrlZ;  // where a Ctrl-Z that begins a line ends the input
    std::int64_t loneCrsDropped = 0;
    // What a command gives besides the match and reject text (see `BlockPassExtras`).
    NumberedRows numbered;
    std::array<OutputBytes, 2> side;
    std::array<std::int64_t, 2> tallies{};

    // Calls `visit(line)` for every line as `LineReader` hands it out by the block's rule (by
    // `LineRule::DosText` up to LF, without any CR, until a Ctrl-Z that begins a line, whose
    // place it keeps). Lines may be changed in place.
    template <class Visit>
    void ForEachLine(Visit&& visit) {
        if (rule == LineRule::DosText) {
            ForEachDosLine(visit);
            return;
        }
        char* p = text;
        char* const end = text + size;
        while (p < end) {
            // A block never ends in the first half of a CR LF (see `FindLastListLineBreak`).
            char* const stop = const_cast<char*>(FindLineBreak(p, end));
            ++lines;
            visit(std::string_view(p, static_cast<std::size_t>(stop - p)));
            p = stop == end ? end : const_cast<char*>(PastListLineBreak(stop, end));
        }
    }

private:
    static constexpr char kCtrlZ = 26;

    template <class Visit>
    void ForEachDosLine(Visit& visit) {
        char* p = text;
        char* const end = text + size;
        while (p < end) {
            if (*p == kCtrlZ) {
                ctrlZAt = static_cast<std::size_t>(p - text);
                return;
            }
            char* const stop = const_cast<char*>(FindLineBreak(p, end));
            std::size_t length = static_cast<std::size_t>(stop - p);
            char* next;
            if (const std::size_t breakLength = ReaderLineBreakLength(stop, end); breakLength != 0) {
                next = stop + breakLength;
            } else {
                // A lone CR (dropped, as every CR of the line) or the end of the data.
                auto* lf = static_cast<char*>(std::memchr(stop, '\n', static_cast<std::size_t>(end - stop)));
                next = lf != nullptr ? lf + 1 : end;
                const auto raw = static_cast<std::size_t>((lf != nullptr ? lf : end) - p);
                const bool crLf = lf != nullptr && lf > p && lf[-1] == '\r';
                length = DropCarriageReturns(p, raw);
                loneCrsDropped += static_cast<std::int64_t>(raw - length) - (crLf ? 1 : 0);
            }
            ++lines;
            visit(std::string_view(p, length));
            p = next;
        }
    }
};

// What each worker thread of a pass runs on the blocks it is given.
class BlockWorker {
public:
    virtual ~BlockWorker() = default;
    // Runs the step on every line of the block, filling its outputs and counts.
    virtual void Work(PassBlock& block) = 0;
    // Runs the step on one empty line (the read-first loop on an input without lines).
    virtual void WorkEmptyLine(PassBlock& block) = 0;
};

// What a command's pass on several threads does besides the match and reject file: a third
// output whose rows begin with their line's number (from the blocks' `numbered` rows), outputs
// of lines as the blocks give them (their `side` bytes), and
// counts of its own (the blocks' `tallies`). Both are of the lines the pass writes only: a block
// after a Ctrl-Z that ends the input may be worked, but never counts.
struct BlockPassExtras {
    std::string numberedFile;                       // created after the reject file, closed after it; empty for none
    std::string numberedHeader;                     // its first line
    std::array<std::string, 2> sideFiles;           // created after the numbered file, in order; empty for none
    std::function<void(const PassBlock&)> written;  // told of each block as it is written, in order
};

// The frame of `BatchPass` on several threads: one reads the input in large blocks cut after
// a line break and writes the results in input order; `threads` workers (from `makeWorker`,
// one each) work the blocks. Same files, bytes, counts and errors as `BatchPass`, the line rule
// and stop requests included. Gives nothing, having touched no file, when the system starts no
// thread.
std::optional<PassCounts> RunBlockPass(const PassFiles& files, LoopForm form, const std::function<void()>& afterOpen,
                                       LineRule rule, ReadCase readCase, unsigned threads,
                                       const std::function<std::unique_ptr<BlockWorker>()>& makeWorker,
                                       const BlockPassExtras& extras = {});

template <class Step>
class StepBlockWorker : public BlockWorker {
public:
    explicit StepBlockWorker(Step step) : m_step(std::move(step)) {}
    void Work(PassBlock& block) override {
        if constexpr (requires(Step & step, std::string_view line) { step.Prefetch(line); }) {
            // A step that looks lines up in a large table is told of each line a few lines
            // before it takes it, so that the table's memory is on its way meanwhile.
            std::array<std::string_view, kLookAhead> ahead;
            std::size_t queued = 0;
            block.ForEachLine([&](std::string_view line) {
                m_step.Prefetch(line);
                if (queued >= kLookAhead) {
                    Take(block, ahead[queued % kLookAhead]);
                }
                ahead[queued++ % kLookAhead] = line;
            });
            for (std::size_t i = queued > kLookAhead ? queued - kLookAhead : 0; i < queued; ++i) {
                Take(block, ahead[i % kLookAhead]);
            }
        } else {
            block.ForEachLine([&](std::string_view line) { Take(block, line); });
        }
    }
    void WorkEmptyLine(PassBlock& block) override {
        ++block.lines;
        Take(block, {});
    }

private:
    static constexpr std::size_t kLookAhead = 8;
    void Take(PassBlock& block, std::string_view line) {
        const StepResult result = m_step(line);
        if (result.verdict == Verdict::Accepted) {
            block.match.AppendLine(result.text);
            ++block.matched;
        } else {
            block.reject.AppendLine(result.text);
        }
    }
    Step m_step;
};

// `BatchPass` on `threads` threads (0: every core; 1: `BatchPass` itself). `makeStep()` gives
// the step of one thread, with scratch buffers of its own.
template <class MakeStep>
PassCounts ParallelBatchPass(const PassFiles& files, MakeStep&& makeStep, LoopForm form,
                             const std::function<void()>& afterOpen, LineRule rule, ReadCase readCase,
                             unsigned threads) {
    const unsigned count = PassThreads(threads);
    if (count <= 1) {
        return BatchPass(files, makeStep(), rule, form, afterOpen, readCase);
    }
    using Step = decltype(makeStep());
    const std::optional<PassCounts> counts = RunBlockPass(files, form, afterOpen, rule, readCase, count, [&] {
        return std::make_unique<StepBlockWorker<Step>>(makeStep());
    });
    return counts ? *counts : BatchPass(files, makeStep(), rule, form, afterOpen, readCase);
}

}  // namespace quillmere
