#include "processing/commands/batch_pass.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

#include "processing/platform/native_threads.h"
#include "processing/platform/progress.h"
#include "processing/platform/worker_pool.h"
#include "processing/text/byte_scan.h"
#include "processing/text/primitives.h"

namespace quillmere {

namespace {

// Input bytes a block starts with; a line longer than that makes its block longer.
std::atomic<std::size_t> g_blockSize{1024 * 1024};

// A block and the memory it keeps from one use to the next, so that the steady state allocates
// nothing and touches no new pages.
struct BlockSlot : PoolJob {
    PassBlock block;
    std::unique_ptr<char[]> text;
    std::size_t capacity = 0;
    std::uint64_t start = 0;  // where the block begins in the input's text

    void Reset() {
        block.size = 0;
        block.match.Clear();
        block.reject.Clear();
        block.lines = 0;
        block.matched = 0;
        block.ctrlZAt = PassBlock::kNoCtrlZ;
        block.loneCrsDropped = 0;
        block.numbered.Clear();
        for (OutputBytes& side : block.side) {
            side.Clear();
        }
        block.tallies = {};
    }
    void Reserve(std::size_t size) {
        if (capacity < size) {
            std::unique_ptr<char[]> larger(new char[size]);
            if (block.size > 0) {
                std::memcpy(larger.get(), text.get(), block.size);
            }
            text = std::move(larger);
            capacity = size;
        }
        block.text = text.get();
    }
};

// The blocks of a pass: twice as many as there are workers, so that each worker can have one
// while the others wait to be written or read.
struct BlockSlots {
    std::vector<std::unique_ptr<BlockSlot>> all;
    std::vector<BlockSlot*> free;
    explicit BlockSlots(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            all.push_back(std::make_unique<BlockSlot>());
        }
        free.reserve(all.size());
        for (auto& slot : all) {
            free.push_back(slot.get());
        }
    }
};

// The files of a pass on several threads and the thread that reads and writes them: it reads
// the input in blocks of whole lines, hands them to the pool and writes the worked ones in
// input order.
class BlockPassFiles {
public:
    // Opens the files in the order `BatchPass` opens them, so that the same file fails first.
    BlockPassFiles(const PassFiles& files, const BlockPassExtras& extras, LineRule rule, BlockSlots& slots,
                   WorkerPool& pool)
        : m_rule(rule),
          m_source(TextSource(FileSource(files.input))),
          m_match(m_outputs, files.match),
          m_reject(m_outputs, files.reject),
          m_written(extras.written),
          m_free(slots.free),
          m_pool(pool) {
        if (!extras.numberedFile.empty()) {
            m_numbered.emplace(m_outputs, extras.numberedFile);
            m_numbered->WriteLine(extras.numberedHeader);
        }
        for (std::size_t i = 0; i < m_side.size(); ++i) {
            if (!extras.sideFiles[i].empty()) {
                m_side[i].emplace(m_outputs, extras.sideFiles[i]);
            }
        }
    }

    const PassCounts& Counts() const { return m_counts; }

    // Reads, hands out and writes every block, until the input or a Ctrl-Z ends it.
    void Run() {
        for (;;) {
            DeliverDone();
            if (!m_ended && !m_sourceDone && !m_readFailure && !m_free.empty()) {
                ReadAhead();
                continue;
            }
            if (m_inFlight.empty()) {
                break;
            }
            m_pool.WaitFor(*m_inFlight.front());
        }
        if (m_readFailure && !m_ended) {
            // (Reading ahead past a Ctrl-Z that ends the input may fail where the pass line by line
            // never reads: that failure is no failure of the pass.)
            std::rethrow_exception(m_readFailure);
        }
    }

    // Writes what `worker` makes of one empty line: the read-first loop handles one line before
    // it asks whether the input has ended.
    void WorkEmptyLine(BlockWorker& worker) {
        BlockSlot& slot = *m_free.back();
        slot.Reset();
        slot.failure = nullptr;
        worker.WorkEmptyLine(slot.block);
        Deliver(slot);
    }

    // Closes the input and the outputs and puts the outputs in place; gives the counts.
    PassCounts Close() {
        m_source->Close();
        m_match.Close();
        m_reject.Close();
        if (m_numbered) {
            m_numbered->Close();
        }
        for (std::optional<LineWriter>& side : m_side) {
            if (side) {
                side->Close();
            }
        }
        m_outputs.Commit();
        return m_counts;
    }

private:
    // Writes the blocks at the front that are worked, in input order, and frees their slots.
    void DeliverDone() {
        while (!m_inFlight.empty() && m_pool.Done(*m_inFlight.front())) {
            BlockSlot* slot = m_inFlight.front();
            m_inFlight.pop_front();
            if (!m_ended) {
                Deliver(*slot);
            }
            m_free.push_back(slot);
        }
    }

    // Reads the next block into a free slot and hands it to the pool; keeps a failure to read.
    void ReadAhead() {
        BlockSlot* slot = m_free.back();
        m_free.pop_back();
        try {
            ReadBlock(*slot);
        } catch (...) {
            // Reported once the blocks before it are written, as a pass line by line would.
            m_readFailure = std::current_exception();
        }
        if (slot->block.size > 0 && !m_readFailure) {
            m_inFlight.push_back(slot);
            m_pool.Submit(*slot);
        } else {
            m_free.push_back(slot);
        }
    }

    // Writes a worked block, the next in input order.
    void Deliver(BlockSlot& slot) {
        const PassBlock& block = slot.block;
        if (slot.failure) {
            std::rethrow_exception(slot.failure);
        }
        m_match.WriteBytes(block.match.View());
        m_reject.WriteBytes(block.reject.View());
        if (m_numbered) {
            WriteNumbered(block);
        }
        for (std::size_t i = 0; i < m_side.size(); ++i) {
            if (m_side[i]) {
                m_side[i]->WriteBytes(block.side[i].View());
            }
        }
        if (m_written) {
            m_written(block);
        }
        m_counts.total += block.lines;
        m_counts.matched += block.matched;
        m_counts.unmatched += block.lines - block.matched;
        m_counts.loneCrsDropped += block.loneCrsDropped;
        m_progress.lines.store(m_counts.total, std::memory_order_relaxed);
        if (block.ctrlZAt != PassBlock::kNoCtrlZ) {
            // Old DOS editors end their files so; what follows is counted, never read as lines.
            m_ended = true;
            const std::uint64_t from = slot.start + block.ctrlZAt;
            const std::uint64_t rest = m_sourceDone ? 0 : m_source->SkipRest();
            m_sourceDone = true;
            m_counts.endedAtCtrlZ = CtrlZStop{m_counts.total + 1, m_readTotal - from + rest};
        }
    }

    // Writes a block's numbered rows, numbered from the lines written before it.
    void WriteNumbered(const PassBlock& block) {
        m_numberedBytes.Clear();
        block.numbered.ForEach([&](std::int64_t lineInBlock, std::string_view rest) {
            m_row = DecimalText(m_counts.total + lineInBlock);
            m_row += ',';
            m_row += rest;
            m_numberedBytes.AppendLine(m_row);
        });
        m_numbered->WriteBytes(m_numberedBytes.View());
    }

    // Reads the next block: whole lines, cut after the last line break of the pass's rule (the
    // rest goes on in the next).
    void ReadBlock(BlockSlot& slot) {
        slot.Reset();
        slot.block.rule = m_rule;
        slot.start = m_readTotal - m_carry.size();
        slot.Reserve(std::max(g_blockSize.load(std::memory_order_relaxed), m_carry.size() * 2));
        std::memcpy(slot.block.text, m_carry.data(), m_carry.size());
        slot.block.size = m_carry.size();
        m_carry.clear();
        for (;;) {
            if (slot.block.size == slot.capacity) {
                slot.Reserve(slot.capacity * 2);
            }
            const std::size_t n = m_source->Read(slot.block.text + slot.block.size, slot.capacity - slot.block.size);
            if (n == 0) {
                m_sourceDone = true;
                // The block holds what was read since the last line break, so it ends with the
                // input's last byte unless that was a break.
                if (m_rule == LineRule::AnyBreak && slot.block.size > 0 &&
                    slot.block.text[slot.block.size - 1] == kCtrlZ) {
                    --slot.block.size;
                }
                return;
            }
            const char* fresh = slot.block.text + slot.block.size;
            slot.block.size += n;
            m_readTotal += n;
            const char* lf = m_rule == LineRule::DosText
                                 ? FindLastByte(fresh, fresh + n, '\n')
                                 // (from the byte before, a CR that may have been half a CR LF)
                                 : FindLastListLineBreak(fresh == slot.block.text ? fresh : fresh - 1, fresh + n);
            if (lf != nullptr) {
                const std::size_t cut = static_cast<std::size_t>(lf - slot.block.text) + 1;
                m_carry.assign(slot.block.text + cut, slot.block.size - cut);
                slot.block.size = cut;
                return;
            }
        }
    }

    static constexpr char kCtrlZ = 26;
    LineRule m_rule;
    std::unique_ptr<ByteSource> m_source;
    OutputSet m_outputs;
    LineWriter m_match;
    LineWriter m_reject;
    std::optional<LineWriter> m_numbered;
    std::array<std::optional<LineWriter>, 2> m_side;
    OutputBytes m_numberedBytes;
    std::string m_row;
    const std::function<void(const PassBlock&)>& m_written;
    PassCounts m_counts;
    std::vector<BlockSlot*>& m_free;
    WorkerPool& m_pool;
    RunProgress& m_progress = CurrentProgress();
    std::deque<BlockSlot*> m_inFlight;  // in input order
    std::string m_carry;                // the start of a line that the next block goes on with
    std::uint64_t m_readTotal = 0;      // text bytes read so far
    bool m_sourceDone = false;
    bool m_ended = false;  // a Ctrl-Z ended the input
    std::exception_ptr m_readFailure;
};

}  // namespace

void SetPassBlockSize(std::size_t bytes) {
    g_blockSize.store(std::max<std::size_t>(bytes, 1), std::memory_order_relaxed);
}

unsigned PassThreads(unsigned requested) {
    if (requested > 0) {
        return requested;
    }
    return UsableCores();
}

void OutputBytes::Grow(std::size_t needed) {
    std::size_t capacity = std::max<std::size_t>(m_capacity * 2, 64 * 1024);
    while (capacity < needed) {
        capacity *= 2;
    }
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (m_size > 0) {
        std::memcpy(larger.get(), m_data.get(), m_size);
    }
    m_data = std::move(larger);
    m_capacity = capacity;
}

std::optional<PassCounts> RunBlockPass(const PassFiles& files, LoopForm form, const std::function<void()>& afterOpen,
                                       LineRule rule, ReadCase readCase, unsigned threads,
                                       const std::function<std::unique_ptr<BlockWorker>()>& makeWorker,
                                       const BlockPassExtras& extras) {
    std::vector<std::unique_ptr<BlockWorker>> workers;
    for (unsigned i = 0; i < threads; ++i) {
        workers.push_back(makeWorker());
    }
    // The blocks outlive the pool, whose threads may still be working on some when a failure
    // or a stop request unwinds this function.
    BlockSlots slots(2 * static_cast<std::size_t>(threads));
    WorkerPool pool(threads, [&](PoolJob& job, unsigned index) {
        PassBlock& block = static_cast<BlockSlot&>(job).block;
        if (readCase == ReadCase::LowerAscii) {
            LowerAsciiBytes(block.text, block.size);
        }
        workers[index]->Work(block);
    });
    if (pool.Threads() == 0) {
        return std::nullopt;  // no thread could be started: the pass runs on this one
    }
    BlockPassFiles pass(files, extras, rule, slots, pool);
    if (afterOpen) {
        afterOpen();
    }
    pass.Run();
    if (form == LoopForm::ReadFirst && pass.Counts().total == 0) {
        pass.WorkEmptyLine(*workers.front());
    }
    return pass.Close();
}

}  // namespace quillmere
