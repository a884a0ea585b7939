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
                                       ReadCase readCase, unsigned threads,
                                       const std::function<std::unique_ptr<BlockWorker>()>& makeWorker) {
    std::vector<std::unique_ptr<BlockWorker>> workers;
    for (unsigned i = 0; i < threads; ++i) {
        workers.push_back(makeWorker());
    }
    // The blocks outlive the pool, whose threads may still be working on some when a failure
    // or a stop request unwinds this function.
    std::vector<std::unique_ptr<BlockSlot>> slots;
    for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(threads); ++i) {
        slots.push_back(std::make_unique<BlockSlot>());
    }
    std::vector<BlockSlot*> free;
    free.reserve(slots.size());
    for (auto& slot : slots) {
        free.push_back(slot.get());
    }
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
    // Opened in the order `BatchPass` opens them, so that the same file fails first.
    std::unique_ptr<ByteSource> source = TextSource(FileSource(files.input));
    OutputSet outputs;
    LineWriter match(outputs, files.match);
    LineWriter reject(outputs, files.reject);
    PassCounts counts;
    if (afterOpen) {
        afterOpen();
    }

    auto& progress = CurrentProgress();
    std::deque<BlockSlot*> inFlight;  // in input order
    std::string carry;                // the start of a line that the next block goes on with
    std::uint64_t readTotal = 0;      // text bytes read so far
    bool sourceDone = false;
    bool ended = false;  // a Ctrl-Z ended the input
    std::exception_ptr readFailure;

    // Writes a worked block, the next in input order.
    const auto deliver = [&](BlockSlot& slot) {
        const PassBlock& block = slot.block;
        if (slot.failure) {
            std::rethrow_exception(slot.failure);
        }
        match.WriteBytes(block.match.View());
        reject.WriteBytes(block.reject.View());
        counts.total += block.lines;
        counts.matched += block.matched;
        counts.unmatched += block.lines - block.matched;
        progress.lines.store(counts.total, std::memory_order_relaxed);
        if (block.ctrlZAt != PassBlock::kNoCtrlZ) {
            // Old DOS editors end their files so; what follows is counted, never read as lines.
            ended = true;
            const std::uint64_t from = slot.start + block.ctrlZAt;
            const std::uint64_t rest = sourceDone ? 0 : source->SkipRest();
            sourceDone = true;
            counts.endedAtCtrlZ = CtrlZStop{counts.total + 1, readTotal - from + rest};
        }
    };

    // Reads the next block: whole lines, cut after the last LF (the rest goes on in the next).
    const auto readBlock = [&](BlockSlot& slot) {
        slot.Reset();
        slot.start = readTotal - carry.size();
        slot.Reserve(std::max(g_blockSize.load(std::memory_order_relaxed), carry.size() * 2));
        std::memcpy(slot.block.text, carry.data(), carry.size());
        slot.block.size = carry.size();
        carry.clear();
        for (;;) {
            if (slot.block.size == slot.capacity) {
                slot.Reserve(slot.capacity * 2);
            }
            const std::size_t n = source->Read(slot.block.text + slot.block.size, slot.capacity - slot.block.size);
            if (n == 0) {
                sourceDone = true;
                return;
            }
            const char* fresh = slot.block.text + slot.block.size;
            slot.block.size += n;
            readTotal += n;
            const char* lf = FindLastByte(fresh, fresh + n, '\n');
            if (lf != nullptr) {
                const std::size_t cut = static_cast<std::size_t>(lf - slot.block.text) + 1;
                carry.assign(slot.block.text + cut, slot.block.size - cut);
                slot.block.size = cut;
                return;
            }
        }
    };

    for (;;) {
        while (!inFlight.empty() && pool.Done(*inFlight.front())) {
            BlockSlot* slot = inFlight.front();
            inFlight.pop_front();
            if (!ended) {
                deliver(*slot);
            }
            free.push_back(slot);
        }
        if (!ended && !sourceDone && !readFailure && !free.empty()) {
            BlockSlot* slot = free.back();
            free.pop_back();
            try {
                readBlock(*slot);
            } catch (...) {
                // Reported once the blocks before it are written, as a pass line by line would.
                readFailure = std::current_exception();
            }
            if (slot->block.size > 0 && !readFailure) {
                inFlight.push_back(slot);
                pool.Submit(*slot);
            } else {
                free.push_back(slot);
            }
            continue;
        }
        if (inFlight.empty()) {
            break;
        }
        pool.WaitFor(*inFlight.front());
    }
    if (readFailure && !ended) {
        // (Reading ahead past a Ctrl-Z that ends the input may fail where the pass line by line
        // never reads: that failure is no failure of the pass.)
        std::rethrow_exception(readFailure);
    }
    if (form == LoopForm::ReadFirst && counts.total == 0) {
        // The read-first loop handles one line before it asks whether the input has ended.
        BlockSlot& slot = *free.back();
        slot.Reset();
        slot.failure = nullptr;
        workers.front()->WorkEmptyLine(slot.block);
        deliver(slot);
    }
    source->Close();
    match.Close();
    reject.Close();
    outputs.Commit();
    return counts;
}

}  // namespace quillmere
