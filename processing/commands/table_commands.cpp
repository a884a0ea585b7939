#include "processing/commands/table_commands.h"

#include <algorithm>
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

struct NoAudit {
    void Open(OutputSet& /*outputs*/) {}
    void Row(const TableRecord& /*record*/, std::string_view /*field*/, std::string_view /*written*/) {}
    void Close() {}
};

// The correction's audit of a table: a row for every address field the correction changed.
class CorrectionAudit {
public:
    explicit CorrectionAudit(const std::string& file) : m_file(file) {}
    void Open(OutputSet& outputs) {
        if (!m_file.empty()) {
            m_writer.emplace(outputs, m_file);
            m_writer->WriteLine("row,before,after,action,reason");
        }
    }
    void Row(const TableRecord& record, std::string_view field, std::string_view written) {
        if (m_writer && written != field) {
            m_row = DecimalText(record.number) + ',' + CsvField(field) + ',' + CsvField(written) + ",changed,";
            m_writer->WriteLine(m_row);
        }
    }
    void Close() {
        if (m_writer) {
            m_writer->Close();
        }
    }

private:
    const std::string& m_file;
    std::optional<LineWriter> m_writer;
    std::string m_row;
};

// The frame of the commands that sort rows into two tables by a step on the address field:
// `step(field)` gives the verdict and the field's new text. Rows without an address go to the
// output of `noAddress`, as read.
template <class Step, class Audit>
TableRun<PassCounts> StepPass(const PassFiles& files, const TableChoice& choice, Step&& step, Audit& audit,
                              Verdict noAddress = Verdict::Rejected) {
    OpenedTable table(files.input, choice);
    OutputSet outputs;
    TableWriter match(outputs, files.match, table.layout);
    TableWriter reject(outputs, files.reject, table.layout);
    audit.Open(outputs);
    table.WriteHeader(match);
    table.WriteHeader(reject);
    PassCounts counts;
    while (table.Next()) {
        Tick(++counts.total);
        if (!table.HasAddress()) {
            (noAddress == Verdict::Accepted ? match : reject).WriteRow(table.record.raw);
            ++(noAddress == Verdict::Accepted ? counts.matched : counts.unmatched);
            continue;
        }
        const std::string_view field = table.Address();
        const StepResult result = step(field);
        audit.Row(table.record, field, result.text);
        if (result.verdict == Verdict::Accepted) {
            match.WriteRowWith(table.record, table.layout.column, result.text);
            ++counts.matched;
        } else {
            reject.WriteRowWith(table.record, table.layout.column, result.text);
            ++counts.unmatched;
        }
    }
    table.reader.Close();
    match.Close();
    reject.Close();
    audit.Close();
    outputs.Commit();
    return {counts, table.notes};
}

const std::string& LowerAsciiCopy(std::string_view text, std::string& out) {
    out.assign(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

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
    const bool breaks = field.find_first_of("\r\n") != std::string_view::npos;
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

}  // namespace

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

TableRun<PassCounts> TableFormatScreen(const PassFiles& files, const TableChoice& choice) {
    std::string lowered;
    NoAudit audit;
    return StepPass(
        files, choice, [&](std::string_view field) { return CheckFormat(field, lowered); }, audit);
}

TableRun<PassCounts> TableCommonDomainScreen(const PassFiles& files, const TableChoice& choice,
                                             const std::vector<std::string>& commonDomains) {
    CommonDomainScreener screener(commonDomains);
    std::string lowered;
    NoAudit audit;
    return StepPass(
        files, choice, [&](std::string_view field) { return screener.Screen(LowerAsciiCopy(field, lowered)); }, audit);
}

TableRun<PassCounts> TableAddressCorrection(const PassFiles& files, const TableChoice& choice,
                                            const std::vector<std::string>& commonDomains, const SuffixTexts& suffixes,
                                            const std::string& audit) {
    AddressCorrector corrector(commonDomains, suffixes);
    std::string written;
    CorrectionAudit rows(audit);
    return StepPass(
        files, choice,
        [&](std::string_view field) {
            const Verdict verdict = corrector.Correct(field, written);
            return StepResult{verdict, written};
        },
        rows);
}

TableRun<PassCounts> TableSuppress(const PassFiles& files, const TableChoice& choice, const SuppressionList& list) {
    std::string key, mailboxKey;
    const bool byMailbox = list.options.key == KeyKind::Mailbox;
    NoAudit audit;
    // A row without an address is named by no list: it is kept.
    return StepPass(
        files, choice,
        [&](std::string_view field) {
            AddressKey(field, key);
            if (byMailbox) {
                MailboxKey(field, mailboxKey);
            }
            return StepResult{list.Removes(key, mailboxKey) ? Verdict::Rejected : Verdict::Accepted, field};
        },
        audit, Verdict::Accepted);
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
        WriteText(rows, line);
    }
    table.reader.Close();
    column.End();
    rows.EndWriting();
    Dedup({column.Name(), keptColumn.Name(), removedColumn.Name()}, options);
    LineReader keptLines(keptColumn.Name(), LineRule::DosText);
    rows.StartReading();
    PassCounts counts;
    std::string raw, line;
    std::optional<std::string_view> next;
    while (ReadText(rows, raw) && ReadText(rows, line)) {
        Tick(++counts.total);
        if (!next && !keptLines.AtEnd()) {
            next = keptLines.ReadLine();
        }
        if (next && *next == line && !line.empty()) {
            kept.WriteRow(raw);
            ++counts.matched;
            next.reset();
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
        staged[bucket]->Write(rows.Row(table.record.raw));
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

// The audit row of a table's row, after its number and comma, as the plain clean writes a line's.
void AppendCleanAuditRow(std::string_view field, const CleanedLine& result, std::string& row) {
    row += CsvField(field);
    row += ',';
    std::string written = result.clean ? result.address : std::string(field);
    for (std::size_t crlf = written.find("\r\n"); crlf != std::string::npos; crlf = written.find("\r\n", crlf)) {
        written.replace(crlf, 2, " ");
    }
    row += CsvField(written);
    row += result.clean ? ",changed," : ",rejected,";
    row += CsvField(result.reason);
}

}  // namespace

TableRun<CleanCounts> TableClean(const PassFiles& files, const TableChoice& choice, const CleanOptions& options) {
    if (!options.roles.empty() || !options.disposable.empty()) {
        throw UsageError("--roles and --disposable take a plain list, not a table");
    }
    AddressCleaner cleaner(options.commonDomains, options.fixTypos);
    OpenedTable table(files.input, choice);
    OutputSet outputs;
    TableWriter clean(outputs, files.match, table.layout);
    TableWriter rejected(outputs, files.reject, table.layout);
    std::optional<LineWriter> audit;
    if (!options.audit.empty()) {
        audit.emplace(outputs, options.audit);
        audit->WriteLine("row,before,after,action,reason");
    }
    table.WriteHeader(clean);
    table.WriteHeader(rejected);
    CleanCounts counts;
    std::string row;
    while (table.Next()) {
        Tick(++counts.total);
        if (!table.HasAddress()) {
            rejected.WriteRow(table.record.raw);
            ++counts.rejected;
            continue;
        }
        const std::string_view field = table.Address();
        const CleanedLine& result = cleaner.CleanLine(field);
        if (audit && (!result.clean || result.address != field)) {
            row = DecimalText(table.record.number) + ',';
            AppendCleanAuditRow(field, result, row);
            audit->WriteLine(row);
        }
        if (!result.clean) {
            rejected.WriteRow(table.record.raw);
            ++counts.rejected;
            continue;
        }
        counts.changed += result.beyondCase ? 1 : 0;
        counts.typos += result.typo ? 1 : 0;
        // A field of several addresses gives a row for each.
        std::string_view addresses = result.address;
        for (;;) {
            const std::size_t crlf = addresses.find("\r\n");
            clean.WriteRowWith(table.record, table.layout.column, addresses.substr(0, crlf));
            ++counts.clean;
            if (crlf == std::string_view::npos) {
                break;
            }
            addresses.remove_prefix(crlf + 2);
        }
    }
    table.reader.Close();
    clean.Close();
    rejected.Close();
    if (audit) {
        audit->Close();
    }
    outputs.Commit();
    return {counts, table.notes};
}
#endif

}  // namespace quillmere
