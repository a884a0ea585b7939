#include "processing/commands/table_commands.h"

#include "processing/commands/table_pass.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <unordered_map>

#include "processing/commands/address_correction.h"
#include "processing/commands/common_domain_screen.h"
#include "processing/commands/dedup_scratch.h"
#include "processing/commands/domain_table.h"
#include "processing/commands/format_screen.h"
#include "processing/commands/mailbox_key.h"
#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"
#include "processing/platform/progress.h"
#include "processing/platform/stop_request.h"
#include "processing/text/byte_scan.h"
#include "processing/text/primitives.h"
#ifdef QUILLMERE_HAS_CLEANING
#include "processing/commands/clean.h"
#endif

namespace quillmere {

namespace {

// Rows between two looks at a stop request and two publications of the progress.
constexpr std::int64_t kRowsBetweenChecks = 4096;

void Tick(std::int64_t rows) {
    if (rows % kRowsBetweenChecks == 0) {
        ThrowIfStopRequested();
        CurrentProgress().lines.store(rows, std::memory_order_relaxed);
    }
}

// The input opened as a table: its layout, its header row (kept, as the rows that follow reuse
// the reader's buffer) and the record being worked on.
struct OpenedTable {
    TableReader reader;
    TableRecord record;
    TableLayout layout;
    std::string header;
    TableNotes notes;
    std::string scratch;

    OpenedTable(const std::string& file, const TableChoice& choice)
        : reader(file), layout(OpenTable(reader, file, choice, record)) {
        if (layout.header) {
            header.assign(record.raw);
        }
    }
    // The next data row; false at the end.
    bool Next() { return reader.Next(record); }
    // Whether the row has its address field; a row without one is counted.
    bool HasAddress() {
        if (record.broken) {
            ++notes.unended;
            return false;
        }
        if (record.fields.size() <= layout.column) {
            ++notes.withoutColumn;
            return false;
        }
        return true;
    }
    std::string_view Address() { return record.Value(layout.column, scratch); }
    void WriteHeader(TableWriter& writer) const {
        if (layout.header) {
            writer.WriteRow(header);
        }
    }
};

const std::string& LowerAsciiCopy(std::string_view text, std::string& out) {
    out.resize(text.size());
    CopyLowerAscii(text.data(), text.size(), out.data());
    return out;
}

// The steps of the table forms of the commands, one for each thread of a pass.
struct FormatStep {
    std::string lowered;
    void Take(const TableRecord& record, std::string_view field, RowOutput& out) {
        const StepResult result = CheckFormat(field, lowered);
        out.Write(result.verdict == Verdict::Accepted ? 0 : 1, record, field, result.text);
    }
};

struct CommonStep {
    CommonDomainScreener screener;
    std::string lowered;
    void Take(const TableRecord& record, std::string_view field, RowOutput& out) {
        const StepResult result = screener.Screen(LowerAsciiCopy(field, lowered));
        out.Write(result.verdict == Verdict::Accepted ? 0 : 1, record, field, result.text);
    }
};

// The correction, with its audit's row for every address field it changed.
struct CorrectStep {
    AddressCorrector corrector;
    bool audit;
    std::string written;
    std::string row;
    void Take(const TableRecord& record, std::string_view field, RowOutput& out) {
        const Verdict verdict = corrector.Correct(field, written);
        if (audit && written != field) {
            row = DecimalText(record.number) + ',' + CsvField(field) + ',' + CsvField(written) + ",changed,";
            out.Audit(row);
        }
        out.Write(verdict == Verdict::Accepted ? 0 : 1, record, field, written);
    }
};

struct SuppressStep {
    const SuppressionList* list;
    std::string key;
    std::string mailboxKey;
    void Take(const TableRecord& record, std::string_view field, RowOutput& out) {
        AddressKey(field, key);
        if (list->options.key == KeyKind::Mailbox) {
            MailboxKey(field, mailboxKey);
        }
        out.Write(list->Removes(key, mailboxKey) ? 1 : 0, record, field, field);
    }
};

void WriteAll(int fd, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        const std::ptrdiff_t n = WriteSome(fd, bytes.data(), bytes.size());
        if (n < 0) {
            throw IoErrorFromErrno(LastFileError(), name, FileRole::Output);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// A temporary file beside `target`, written through a buffer and removed when it goes unless
// it was handed on (`Release`).
class StagedFile {
public:
    explicit StagedFile(const std::string& target) : m_target(target) {
        m_fd = CreateTemporaryFile(target, m_name);
        if (m_fd < 0) {
            throw IoErrorFromErrno(LastFileError(), target, FileRole::Output);
        }
    }
    ~StagedFile() {
        if (m_fd >= 0) {
            CloseFile(m_fd);
        }
        if (!m_released) {
            RemoveFile(m_name);
        }
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void Write(std::string_view bytes) {
        m_buffer.append(bytes);
        if (m_buffer.size() >= kBuffer) {
            Flush();
        }
    }
    // Writes what is buffered and closes the file.
    void End() {
        Flush();
        if (m_fd >= 0 && !CloseFile(m_fd)) {
            m_fd = -1;
            throw IoErrorFromErrno(LastFileError(), m_target, FileRole::Output);
        }
        m_fd = -1;
    }
    const std::string& Name() const { return m_name; }
    void Release() { m_released = true; }

private:
    static constexpr std::size_t kBuffer = 64 * 1024;
    void Flush() {
        WriteAll(m_fd, m_buffer, m_target);
        m_buffer.clear();
    }
    std::string m_target;
    std::string m_name;
    int m_fd = -1;
    std::string m_buffer;
    bool m_released = false;
};

// The address field as a line of a plain list that reads back as the same text: a field that
// holds a line break, or begins with a Ctrl-Z, is no address and stands as an empty line.
std::string_view AsPlainLine(std::string_view field) {
    // One scan for either break: find_first_of would call memchr on the two of them at every byte.
    const bool breaks = FindLineBreak(field.data(), field.data() + field.size()) != field.data() + field.size();
    return breaks || (!field.empty() && field.front() == '\x1a') ? std::string_view() : field;
}

void WriteNumber(ScratchFile& file, std::uint64_t value) {
    unsigned char bytes[10];
    std::size_t n = 0;
    do {
        bytes[n] = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
        bytes[n] |= value != 0 ? 0x80 : 0;
        ++n;
    } while (value != 0);
    file.Write(bytes, n);
}

void WriteText(ScratchFile& file, std::string_view text) {
    WriteNumber(file, text.size());
    file.Write(text.data(), text.size());
}

// The address line of a row after the row: where it lies in the row when it is a part of it (an
// unquoted field, mostly), so that its bytes go to the scratch file once; else its own text.
void WriteLineOfRow(ScratchFile& file, std::string_view row, std::string_view line) {
    const std::less_equal<const char*> notAfter;
    if (!line.empty() && notAfter(row.data(), line.data()) &&
        notAfter(line.data() + line.size(), row.data() + row.size())) {
        WriteNumber(file, static_cast<std::uint64_t>(line.data() - row.data()) + 1);
        WriteNumber(file, line.size());
        return;
    }
    WriteNumber(file, 0);
    WriteText(file, line);
}

bool ReadText(ScratchFile& file, std::string& text) {
    std::uint64_t size = 0;
    if (!file.ReadNumber(size)) {
        return false;
    }
    text.resize(size);
    if (size != 0 && !file.Read(text.data(), size)) {
        file.ThrowEndedEarly();
    }
    return true;
}

// The address line that `WriteLineOfRow` wrote after `row`: a view of `row` or of `text`.
std::string_view ReadLineOfRow(ScratchFile& file, const std::string& row, std::string& text) {
    std::uint64_t at = 0;
    std::uint64_t size = 0;
    if (!file.ReadNumber(at) || (at != 0 && !file.ReadNumber(size)) || (at == 0 && !ReadText(file, text))) {
        file.ThrowEndedEarly();
    }
    if (at == 0) {
        return text;
    }
    if (at - 1 > row.size() || size > row.size() - (at - 1)) {
        file.ThrowEndedEarly();
    }
    return std::string_view(row).substr(at - 1, size);
}

}  // namespace

namespace {
std::atomic<std::size_t> g_tableBlockBytes{512 * 1024};
}  // namespace

void SetTableBlockSize(std::size_t bytes) {
    g_tableBlockBytes.store(std::max<std::size_t>(bytes, 1), std::memory_order_relaxed);
}

std::size_t TableBlockSize() {
    return g_tableBlockBytes.load(std::memory_order_relaxed);
}

std::vector<std::string> TableWarnings(const TableNotes& notes, const std::string& whereTheyGo) {
    std::vector<std::string> warnings;
    if (notes.withoutColumn != 0) {
        warnings.push_back(DecimalText(notes.withoutColumn) + (notes.withoutColumn == 1 ? " row has" : " rows have") +
                           " no address column (too few fields, or an empty line); " + whereTheyGo);
    }
    if (notes.unended != 0) {
        warnings.push_back(DecimalText(notes.unended) + (notes.unended == 1 ? " row begins" : " rows begin") +
                           " a quoted field that never ends (each taken as its first line alone); " + whereTheyGo);
    }
    return warnings;
}

TableRun<PassCounts> TableFormatScreen(const PassFiles& files, const TableChoice& choice, unsigned threads) {
    return TableStepPass<OpenedTable>({.files = files, .choice = choice, .threads = threads},
                                      [] { return FormatStep{}; })
        .run;
}

TableRun<PassCounts> TableCommonDomainScreen(const PassFiles& files, const TableChoice& choice,
                                             const std::vector<std::string>& commonDomains, unsigned threads) {
    const CommonDomainScreener screener(commonDomains);
    return TableStepPass<OpenedTable>({.files = files, .choice = choice, .threads = threads},
                                      [&] {
                                          return CommonStep{screener, {}};
                                      })
        .run;
}

TableRun<PassCounts> TableAddressCorrection(const PassFiles& files, const TableChoice& choice,
                                            const std::vector<std::string>& commonDomains, const SuffixTexts& suffixes,
                                            const std::string& audit, unsigned threads) {
    // One corrector for each thread: it remembers the repairs of recent domain parts.
    const AddressCorrector prepared(commonDomains, suffixes);
    return TableStepPass<OpenedTable>({.files = files, .choice = choice, .audit = audit, .threads = threads},
                                      [&] {
                                          return CorrectStep{prepared, !audit.empty(), {}, {}};
                                      })
        .run;
}

TableRun<PassCounts> TableSuppress(const PassFiles& files, const TableChoice& choice, const SuppressionList& list,
                                   unsigned threads) {
    // A row without an address is named by no list: it is kept.
    return TableStepPass<OpenedTable>({.files = files, .choice = choice, .rest = 0, .threads = threads},
                                      [&] {
                                          return SuppressStep{&list, {}, {}};
                                      })
        .run;
}

TableRun<PassCounts> TableDedup(const PassFiles& files, const TableChoice& choice, const DedupOptions& options) {
    // The address fields, as a plain list, go through the plain dedup (which spills as it needs);
    // the rows wait in a scratch file. A row is kept when the kept list's next line is its
    // field: a later occurrence has a key seen before, and so never the text of a line kept.
    OpenedTable table(files.input, choice);
    OutputSet outputs;
    TableWriter kept(outputs, files.match, table.layout);
    TableWriter removed(outputs, files.reject, table.layout);
    table.WriteHeader(kept);
    table.WriteHeader(removed);
    const std::string& beside = files.match == "-" ? files.reject : files.match;
    StagedFile column(beside), keptColumn(beside), removedColumn(beside);
    keptColumn.End();
    removedColumn.End();
    ScratchFile rows(beside);
    std::int64_t total = 0;
    while (table.Next()) {
        Tick(++total);
        const std::string_view line = table.HasAddress() ? AsPlainLine(table.Address()) : std::string_view();
        column.Write(line);
        column.Write("\r\n");
        WriteText(rows, table.record.raw);
        WriteLineOfRow(rows, table.record.raw, line);
    }
    table.reader.Close();
    column.End();
    rows.EndWriting();
    Dedup({column.Name(), keptColumn.Name(), removedColumn.Name()}, options);
    LineReader keptLines(keptColumn.Name(), LineRule::DosText);
    rows.StartReading();
    PassCounts counts;
    std::string raw, text;
    std::string_view next;  // the kept line not yet matched to a row, while `waiting`
    bool waiting = false;
    while (ReadText(rows, raw)) {
        const std::string_view line = ReadLineOfRow(rows, raw, text);
        Tick(++counts.total);
        if (!waiting && !keptLines.AtEnd()) {
            next = keptLines.ReadLine();
            waiting = true;
        }
        if (waiting && next == line && !line.empty()) {
            kept.WriteRow(raw);
            ++counts.matched;
            waiting = false;
        } else {
            removed.WriteRow(raw);
            ++counts.unmatched;
        }
    }
    rows.EndReading();
    keptLines.Close();
    kept.Close();
    removed.Close();
    outputs.Commit();
    return {counts, table.notes};
}

TableRun<SplitCounts> TableDomainSplit(const SplitFiles& files, const TableChoice& choice,
                                       const std::vector<std::string>& commonDomains) {
    // The buckets as the plain split finds them: the domain part, byte for byte, among the
    // entries (the first of equal ones).
    std::vector<const std::string*> entries;
    DomainTable buckets(commonDomains.size());
    for (const std::string& entry : commonDomains) {
        if (buckets.Insert(entry, static_cast<std::uint32_t>(entries.size()))) {
            entries.push_back(&entry);
        }
    }
    if (files.nameFile == "-") {
        throw UsageError("the name file cannot be standard output");
    }
    OpenedTable table(files.input, choice);
    OutputSet outputs;
    TableWriter rest(outputs, files.reject, table.layout);
    table.WriteHeader(rest);
    TableRows rows(table.layout);
    // Each bucket's rows are written ahead beside the name file, as its name waits for its count.
    std::vector<std::unique_ptr<StagedFile>> staged(entries.size());
    std::vector<std::int64_t> counts(entries.size());
    SplitCounts result;
    while (table.Next()) {
        Tick(++result.loaded);
        const std::uint32_t bucket =
            table.HasAddress() ? buckets.Find(SplitDomainPart(table.Address())) : DomainTable::kNone;
        if (bucket == DomainTable::kNone) {
            rest.WriteRow(table.record.raw);
            continue;
        }
        if (!staged[bucket]) {
            staged[bucket] = std::make_unique<StagedFile>(files.nameFile);
            staged[bucket]->Write(rows.Start());
            if (table.layout.header) {
                staged[bucket]->Write(rows.Row(table.header));
            }
        }
        if (rows.Recoded()) {
            staged[bucket]->Write(rows.Row(table.record.raw));
        } else {
            staged[bucket]->Write(table.record.raw);  // as read, with no copy of its own
            staged[bucket]->Write(table.layout.lineBreak);
        }
        ++counts[bucket];
    }
    table.reader.Close();
    for (std::size_t b = 0; b < entries.size(); ++b) {
        if (!staged[b]) {
            continue;
        }
        const std::string name = BucketFileName(files.nameFile, *entries[b], counts[b]);
        if (entries[b]->find_first_of("/\\") != std::string::npos) {
            throw Error("Cannot create file " + name, FileRole::Output, name);
        }
        staged[b]->End();
        const OutputId output = outputs.Adopt(name, staged[b]->Name());
        staged[b]->Release();
        outputs.Finish(output);
        result.moved += counts[b];
    }
    result.left = result.loaded - result.moved;
    rest.Close();
    outputs.Commit();
    return {result, table.notes};
}

TableRun<DomainCounts> TableCountDomains(const std::string& input, const TableChoice& choice) {
    OpenedTable table(input, choice);
    DomainCounts counts;
    std::unordered_map<std::string, std::int64_t> byDomain;
    std::string lowered;
    while (table.Next()) {
        Tick(++counts.total);
        const std::string_view trimmed =
            table.HasAddress() ? TrimText(LowerAsciiCopy(table.Address(), lowered)) : std::string_view();
        const std::size_t at = trimmed.rfind('@');
        if (at == std::string_view::npos || at + 1 == trimmed.size()) {
            ++counts.withoutAddress;
            continue;
        }
        ++byDomain[std::string(trimmed.substr(at + 1))];
    }
    table.reader.Close();
    counts.domains.assign(byDomain.begin(), byDomain.end());
    std::sort(counts.domains.begin(), counts.domains.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return {counts, table.notes};
}

#ifdef QUILLMERE_HAS_CLEANING
namespace {

// The cleaning step of one thread: a cleaner of its own, whose memos are not for sharing.
struct CleanStep {
    std::unique_ptr<AddressCleaner> cleaner;
    bool audit;
    std::string row;
    void Take(const TableRecord& record, std::string_view field, RowOutput& out) {
        const CleanedLine& result = cleaner->CleanLine(field);
        if (audit && (!result.clean || result.address != field)) {
            row = DecimalText(record.number) + ',';
            AppendCleanAuditRow(field, result, row);
            out.Audit(row);
        }
        if (!result.clean) {
            out.WriteAsRead(1, record.raw);
            return;
        }
        if (result.beyondCase) {
            out.Tally(0);
        }
        if (result.typo) {
            out.Tally(1);
        }
        // A field of several addresses gives a row for each.
        std::string_view addresses = result.address;
        for (;;) {
            const std::size_t crlf = addresses.find("\r\n");
            out.Write(0, record, field, addresses.substr(0, crlf));
            if (crlf == std::string_view::npos) {
                break;
            }
            addresses.remove_prefix(crlf + 2);
        }
    }
};

}  // namespace

namespace {

// Clean with role addresses and throwaway domains taken out, on one thread: each row goes to the
// clean file, the roles file or the throwaway file once for each address of its field, with that
// address in it; a row rejected, or without the field, goes as read to the rejected file.
TableRun<CleanCounts> SeparatingTableClean(const PassFiles& files, const TableChoice& choice,
                                           const CleanOptions& options) {
    OpenedTable table(files.input, choice);
    OutputSet outputs;
    TableWriter clean(outputs, files.match, table.layout);
    TableWriter rejected(outputs, files.reject, table.layout);
    std::optional<TableWriter> sides[2];
    const std::string* sideFiles[] = {&options.roles, &options.disposable};
    for (std::size_t i = 0; i < 2; ++i) {
        if (!sideFiles[i]->empty()) {
            sides[i].emplace(outputs, *sideFiles[i], table.layout);
        }
    }
    std::optional<LineWriter> audit;
    if (!options.audit.empty()) {
        audit.emplace(outputs, options.audit);
        audit->WriteLine(table_pass::kAuditHeader);
    }
    for (TableWriter* writer : {&clean, &rejected, sides[0] ? &*sides[0] : nullptr, sides[1] ? &*sides[1] : nullptr}) {
        if (writer != nullptr) {
            table.WriteHeader(*writer);
        }
    }
    SeparatingCleaner cleaner(options);
    CleanCounts counts;
    std::string auditFields, row;
    while (table.Next()) {
        Tick(++counts.total);
        if (!table.HasAddress()) {
            rejected.WriteRow(table.record.raw);
            ++counts.rejected;
            continue;
        }
        const std::string_view field = table.Address();
        const CleanedLine& result = cleaner.Clean(
            field,
            [&](SeparatingCleaner::Output where, std::string_view address) {
                const bool roles = where == SeparatingCleaner::Output::Roles;
                TableWriter& writer = where == SeparatingCleaner::Output::Clean ? clean : *sides[roles ? 0 : 1];
                writer.WriteRowWith(table.record, table.layout.column, address);
                ++(where == SeparatingCleaner::Output::Clean ? counts.clean : roles ? counts.roles : counts.disposable);
            },
            auditFields);
        if (!result.clean) {
            rejected.WriteRow(table.record.raw);
            ++counts.rejected;
        } else {
            counts.changed += result.beyondCase ? 1 : 0;
            counts.typos += result.typo ? 1 : 0;
        }
        if (audit && !auditFields.empty()) {
            row = DecimalText(table.record.number) + ',' + auditFields;
            audit->WriteLine(row);
        }
    }
    table.reader.Close();
    for (TableWriter* writer : {&clean, &rejected, sides[0] ? &*sides[0] : nullptr, sides[1] ? &*sides[1] : nullptr}) {
        if (writer != nullptr) {
            writer->Close();
        }
    }
    if (audit) {
        audit->Close();
    }
    outputs.Commit();
    return {counts, table.notes};
}

}  // namespace

TableRun<CleanCounts> TableClean(const PassFiles& files, const TableChoice& choice, const CleanOptions& options) {
    if (!options.roles.empty() || !options.disposable.empty()) {
        return SeparatingTableClean(files, choice, options);
    }
    const TablePassCounts passed = TableStepPass<OpenedTable>(
        {.files = files, .choice = choice, .audit = options.audit, .threads = options.threads}, [&] {
            return CleanStep{
                std::make_unique<AddressCleaner>(options.commonDomains, options.fixTypos), !options.audit.empty(), {}};
        });
    CleanCounts counts;
    counts.total = passed.run.counts.total;
    counts.clean = passed.run.counts.matched;
    counts.rejected = passed.run.counts.unmatched;
    counts.changed = passed.tallies[0];
    counts.typos = passed.tallies[1];
    return {counts, passed.run.notes};
}
#endif

}  // namespace quillmere
