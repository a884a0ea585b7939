// The frame of the table commands that sort rows by a step on their address field (format,
// correct, common, suppress, clean): one thread reads the table in blocks of whole rows; workers,
// each with a step of its own, work the blocks and write what they give in input order, each
// block in its turn. On one thread each row is worked where the reader cut it, in the same
// order, so that every thread count writes the same bytes.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processing/commands/batch_pass.h"
#include "processing/commands/table_commands.h"
#include "processing/files/table_file.h"
#include "processing/platform/progress.h"
#include "processing/platform/stop_request.h"
#include "processing/platform/worker_pool.h"

namespace quillmere {

// Whole rows of a table as the reader cut them, and what a worker made of them: the bytes for
// the match (0) and the reject (1) output, the audit's lines, counts.
struct RowBlock : PoolJob {
    struct Row {
        std::size_t begin = 0;  // in `bytes`
        std::size_t size = 0;
        TableRecord::Field field;  // the address field, from the row's start
        std::int64_t number = 0;
        bool address = false;  // false: no address field; the row goes as read to the rest
    };
    std::string bytes;
    std::vector<Row> rows;
    std::array<std::string, 2> out;
    std::array<std::int64_t, 2> written{};
    std::string audit;                      // lines, each ended by CR LF
    std::array<std::int64_t, 2> tallies{};  // what a step counts besides (clean's changed and typos)
    // Records handed out whole, for the worker to cut (`rows` is then empty): the first one's number.
    bool uncut = false;
    std::int64_t first = 0;
    std::uint64_t sequence = 0;  // its place among the blocks handed to the workers
    TableNotes notes;

    void Clear() {
        bytes.clear();
        rows.clear();
        out[0].clear();
        out[1].clear();
        written = {};
        audit.clear();
        tallies = {};
        uncut = false;
        notes = {};
    }
};

// Where a step writes what it makes of a row: into the block being worked.
class RowOutput {
public:
    explicit RowOutput(const TableLayout& layout) : m_rows(layout), m_column(layout.column) {}
    void Start(RowBlock& block) { m_block = &block; }

    // Writes `record` to output `which` with `text` in its address field (`field` as read).
    void Write(int which, const TableRecord& record, std::string_view field, std::string_view text) {
        if (text == field) {
            WriteAsRead(which, record.raw);
            return;
        }
        m_block->out[which].append(m_rows.RowWith(record, m_column, text));
        ++m_block->written[which];
    }
    // A row written as read goes straight into the block, unless it is written in another encoding.
    void WriteAsRead(int which, std::string_view raw) {
        std::string& out = m_block->out[which];
        if (m_rows.Recoded()) {
            out.append(m_rows.Row(raw));
        } else {
            out.append(raw);
            out.append(m_rows.Layout().lineBreak);
        }
        ++m_block->written[which];
    }
    void Audit(std::string_view line) {
        m_block->audit.append(line);
        m_block->audit.append("\r\n");
    }
    void Tally(std::size_t which) { ++m_block->tallies[which]; }

private:
    TableRows m_rows;
    std::size_t m_column;
    RowBlock* m_block = nullptr;
};

// What the frame is told: the input's outputs and the audit (with its header), where a row
// without an address goes, and the threads.
struct TablePassPlan {
    const PassFiles& files;
    const TableChoice& choice;
    std::string audit = {};  // empty for none
    int rest = 1;            // the output of rows without an address
    unsigned threads = 0;
};

struct TablePassCounts {
    TableRun<PassCounts> run;
    std::array<std::int64_t, 2> tallies{};
};

namespace table_pass {

inline constexpr const char* kAuditHeader = "row,before,after,action,reason";

// Fills `block` with the next rows; false when the input has ended.
template <class Table>
bool Fill(Table& table, RowBlock& block, std::int64_t& total) {
    const std::size_t blockBytes = TableBlockSize();
    while (block.bytes.size() < blockBytes) {
        if (!table.Next()) {
            return false;
        }
        ++total;
        RowBlock::Row row;
        row.begin = block.bytes.size();
        row.size = table.record.raw.size();
        row.number = table.record.number;
        row.address = table.HasAddress();
        if (row.address) {
            row.field = table.record.fields[table.layout.column];
        }
        block.bytes.append(table.record.raw);
        block.rows.push_back(row);
    }
    return true;
}

// Cuts the records of an uncut block and works them.
template <class Step>
void CutAndWork(RowBlock& block, Step& step, RowOutput& out, const TablePassPlan& plan, TableReader& reader,
                std::size_t column) {
    reader.CutRecordsOf(block.bytes, block.first);
    TableRecord record;
    std::string scratch;
    while (reader.Next(record)) {
        if (record.broken || record.fields.size() <= column) {
            ++(record.broken ? block.notes.unended : block.notes.withoutColumn);
            out.WriteAsRead(plan.rest, record.raw);
            continue;
        }
        step.Take(record, record.Value(column, scratch), out);
    }
}

template <class Step>
void Work(RowBlock& block, Step& step, RowOutput& out, const TablePassPlan& plan, std::size_t column) {
    out.Start(block);
    TableRecord record;
    record.fields.resize(column + 1);
    std::string scratch;
    for (const RowBlock::Row& row : block.rows) {
        record.raw = std::string_view(block.bytes).substr(row.begin, row.size);
        if (!row.address) {
            out.WriteAsRead(plan.rest, record.raw);
            continue;
        }
        record.fields[column] = row.field;
        record.number = row.number;
        step.Take(record, record.Value(column, scratch), out);
    }
}

}  // namespace table_pass

// Runs steps (one for each thread, from `makeStep`) over the table's rows. A step's
// `Take(record, field, out)` writes the row through `out`. Errors as the table commands'.
template <class Table, class Step>
class TableStepFrame {
public:
    template <class MakeStep>
    TableStepFrame(const TablePassPlan& plan, MakeStep&& makeStep)
        : m_plan(plan),
          m_table(plan.files.input, plan.choice),
          m_writers{TableWriter(m_outputs, plan.files.match, m_table.layout),
                    TableWriter(m_outputs, plan.files.reject, m_table.layout)} {
        if (!plan.audit.empty()) {
            m_audit.emplace(m_outputs, plan.audit);
            m_audit->WriteLine(table_pass::kAuditHeader);
        }
        m_table.WriteHeader(m_writers[0]);
        m_table.WriteHeader(m_writers[1]);
        const unsigned threads = PassThreads(plan.threads);
        const TableEncoding reading =
            m_table.layout.encoding == TableEncoding::Gbk ? TableEncoding::Gbk : TableEncoding::Utf8;
        for (unsigned i = 0; i < threads; ++i) {
            m_steps.push_back(makeStep());
            m_outs.emplace_back(m_table.layout);
            m_readers.push_back(std::make_unique<TableReader>(MemorySource({}), reading));
            m_readers.back()->SetDelimiter(m_table.layout.delimiter);
            m_readers.back()->SetFieldLimit(m_table.layout.column + 1);
        }
        // Where records can be found without being cut, the workers cut them.
        m_handOut = threads > 1 && m_table.reader.CanHandOutRecords();
        m_next = m_table.layout.header ? 2 : 1;
        m_ring.resize(threads == 1 ? 1 : static_cast<std::size_t>(threads) + 2);
        for (auto& block : m_ring) {
            block = std::make_unique<RowBlock>();
            m_free.push_back(block.get());
        }
        if (threads > 1) {
            m_pool.emplace(threads, [this](PoolJob& job, unsigned index) { Work(static_cast<RowBlock&>(job), index); });
            if (m_pool->Threads() == 0) {
                m_pool.reset();  // no thread could be started: the pass runs on this one
            }
        }
    }

    TablePassCounts Run() {
        if (m_pool) {
            RunInBlocks();
        } else {
            RunInTurn();
        }
        m_pool.reset();
        m_table.reader.Close();
        m_writers[0].Close();
        m_writers[1].Close();
        if (m_audit) {
            m_audit->Close();
        }
        m_outputs.Commit();
        m_counts.run.notes = {m_table.notes.withoutColumn + m_blockNotes.withoutColumn,
                              m_table.notes.unended + m_blockNotes.unended};
        return m_counts;
    }

private:
    // On several threads: the reading thread fills blocks for the workers and writes what they
    // made of them in turn.
    void RunInBlocks() {
        for (bool more = true; more;) {
            if (m_free.empty()) {
                WriteOldest();
            }
            RowBlock& block = *m_free.back();
            m_free.pop_back();
            block.Clear();
            more = m_handOut ? HandOut(block) : table_pass::Fill(m_table, block, m_counts.run.counts.total);
            ThrowIfStopRequested();
            CurrentProgress().lines.store(m_counts.run.counts.total, std::memory_order_relaxed);
            block.sequence = m_submitted++;
            m_pool->Submit(block);
            m_pending.push_back(&block);
        }
        while (!m_pending.empty()) {
            WriteOldest();
        }
    }

    // On one thread the step takes each record where the reader cut it, with no copy into a
    // block; what it makes is written a block at a time, as on several threads.
    void RunInTurn() {
        for (bool more = true; more;) {
            RowBlock& block = *m_free.back();
            m_free.pop_back();
            block.Clear();
            m_outs[0].Start(block);
            more = WorkInTurn(block);
            ThrowIfStopRequested();
            CurrentProgress().lines.store(m_counts.run.counts.total, std::memory_order_relaxed);
            m_pending.push_back(&block);
            WriteOldest();
        }
    }

    // Works rows until `block` holds a block's bytes of output; false when the input has ended.
    bool WorkInTurn(RowBlock& block) {
        const std::size_t blockBytes = TableBlockSize();
        while (block.out[0].size() + block.out[1].size() < blockBytes) {
            if (!m_table.Next()) {
                return false;
            }
            ++m_counts.run.counts.total;
            if (m_table.HasAddress()) {
                m_steps[0].Take(m_table.record, m_table.Address(), m_outs[0]);
            } else {
                m_outs[0].WriteAsRead(m_plan.rest, m_table.record.raw);
            }
        }
        return true;
    }

    // A worker's job: works the block, then writes it when the blocks before it are written, so
    // that the reading thread only reads.
    void Work(RowBlock& block, unsigned index) {
        std::exception_ptr failure;
        try {
            if (block.uncut) {
                m_outs[index].Start(block);
                table_pass::CutAndWork(block, m_steps[index], m_outs[index], m_plan, *m_readers[index],
                                       m_table.layout.column);
            } else {
                table_pass::Work(block, m_steps[index], m_outs[index], m_plan, m_table.layout.column);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        WriteInTurn(block, failure);
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // Waits for the turn of `block`, writes it unless it or a block before it failed, and passes
    // the turn on whatever happens (the blocks after it wait for it).
    void WriteInTurn(RowBlock& block, std::exception_ptr& failure) {
        std::unique_lock lock(m_turnMutex);
        m_turnChanged.wait(lock, [&] { return m_turn == block.sequence; });
        lock.unlock();
        // Until the turn passes on, no other thread touches the writers.
        if (!failure && !m_writeFailed) {
            try {
                WriteBlock(block);
            } catch (...) {
                failure = std::current_exception();
                m_writeFailed = true;
            }
        }
        lock.lock();
        ++m_turn;
        lock.unlock();
        m_turnChanged.notify_all();
    }

    void WriteBlock(const RowBlock& block) {
        m_writers[0].WriteEncoded(block.out[0]);
        m_writers[1].WriteEncoded(block.out[1]);
        if (m_audit) {
            m_audit->WriteBytes(block.audit);
        }
    }

    // Fills `block` with whole records as read, for a worker to cut; false at the end.
    bool HandOut(RowBlock& block) {
        std::int64_t records = 0;
        block.bytes.assign(m_table.reader.NextRecords(TableBlockSize(), records));
        block.uncut = true;
        block.first = m_next;
        m_next += records;
        m_counts.run.counts.total += records;
        return !block.bytes.empty();
    }

    void WriteOldest() {
        RowBlock& block = *m_pending.front();
        if (m_pool) {
            m_pool->WaitFor(block);
        }
        if (block.failure) {
            std::rethrow_exception(block.failure);
        }
        if (!m_pool) {
            WriteBlock(block);  // on several threads the worker wrote it
        }
        m_counts.run.counts.matched += block.written[0];
        m_counts.run.counts.unmatched += block.written[1];
        m_counts.tallies[0] += block.tallies[0];
        m_counts.tallies[1] += block.tallies[1];
        m_blockNotes.withoutColumn += block.notes.withoutColumn;
        m_blockNotes.unended += block.notes.unended;
        m_pending.pop_front();
        m_free.push_back(&block);
    }

    const TablePassPlan& m_plan;
    Table m_table;
    OutputSet m_outputs;
    std::array<TableWriter, 2> m_writers;
    std::optional<LineWriter> m_audit;
    std::vector<Step> m_steps;
    std::vector<RowOutput> m_outs;
    std::vector<std::unique_ptr<TableReader>> m_readers;  // one for each worker, cutting handed-out records
    bool m_handOut = false;
    std::int64_t m_next = 1;  // the number of the next record handed out
    TableNotes m_blockNotes;
    // The workers write the blocks in the order they were handed in: `m_turn` is the sequence
    // number of the next block to be written.
    std::uint64_t m_submitted = 0;
    std::mutex m_turnMutex;
    std::condition_variable m_turnChanged;
    std::uint64_t m_turn = 0;
    bool m_writeFailed = false;  // a write failed: the blocks after it are not written
    std::vector<std::unique_ptr<RowBlock>> m_ring;
    std::vector<RowBlock*> m_free;
    std::deque<RowBlock*> m_pending;
    TablePassCounts m_counts;
    // Last, so that it goes first: its threads finish the blocks they hold before anything they use goes.
    std::optional<WorkerPool> m_pool;
};

template <class Table, class MakeStep>
TablePassCounts TableStepPass(const TablePassPlan& plan, MakeStep&& makeStep) {
    using Step = decltype(makeStep());
    TableStepFrame<Table, Step> frame(plan, makeStep);
    return frame.Run();
}

}  // namespace quillmere
