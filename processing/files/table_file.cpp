#include "processing/files/table_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "processing/platform/errors.h"
#include "processing/text/byte_scan.h"
#include "processing/text/text_encoding.h"

namespace quillmere {

namespace {

constexpr std::size_t kReadChunk = 256 * 1024;
constexpr std::size_t kLongestRecord = 64 * 1024 * 1024;
// What detection looks at: the first bytes of the input, and at most this many records of them.
constexpr std::size_t kSampleBytes = 64 * 1024;
constexpr std::size_t kSampleRecords = 200;
constexpr std::array<char, 4> kDelimiters{',', '\t', ';', '|'};

// Bytes read already, then the rest of a source.
class PrefixedSource : public ByteSource {
public:
    PrefixedSource(std::string prefix, std::unique_ptr<ByteSource> rest)
        : m_prefix(std::move(prefix)), m_rest(std::move(rest)) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        if (m_at < m_prefix.size()) {
            const std::size_t n = std::min(size, m_prefix.size() - m_at);
            std::memcpy(buffer, m_prefix.data() + m_at, n);
            m_at += n;
            return n;
        }
        return m_rest->Read(buffer, size);
    }
    void Close() override { m_rest->Close(); }

private:
    std::string m_prefix;
    std::size_t m_at = 0;
    std::unique_ptr<ByteSource> m_rest;
};

std::string LowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && LowerAscii(text.substr(text.size() - ending.size())) == ending;
}

// UTF-8 as UTF-16 of either byte order; a byte that begins no character gives U+FFFD.
void AppendUtf16(std::string& out, std::string_view utf8, bool bigEndian) {
    const auto unit = [&](std::uint32_t u) {
        const auto high = static_cast<char>(u >> 8);
        const auto low = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        if (c < 0x80) {
            code = c;
        } else {
            length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > 1 && i + length <= utf8.size()) {
                code = c & (0x7F >> length);
                for (std::size_t k = 1; k < length; ++k) {
                    code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
                }
            } else {
                length = 1;
            }
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
        i += length;
    }
}

// A cell as UTF-8, for matching and showing.
std::string CellText(std::string_view cell, TableEncoding encoding) {
    if (encoding == TableEncoding::Gbk) {
        try {
            return DecodeToUtf8(cell, TextEncoding::Gb18030);
        } catch (const Error&) {
            return std::string(cell);
        }
    }
    return std::string(cell);
}

// How many times `delimiter` cuts each of the first records of `sample`, quotes respected.
std::vector<std::size_t> CutsPerRecord(std::string_view sample, char delimiter, bool gbk) {
    std::vector<std::size_t> cuts(1, 0);
    bool quoted = false;
    for (std::size_t i = 0; i < sample.size() && cuts.size() <= kSampleRecords; ++i) {
        const auto c = static_cast<unsigned char>(sample[i]);
        if (gbk && !quoted && c >= 0x81) {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == static_cast<unsigned char>(delimiter)) {
            ++cuts.back();
        } else if (!quoted && c == '\n') {
            cuts.push_back(0);
        }
    }
    if (cuts.size() > 1 && cuts.back() == 0) {
        cuts.pop_back();  // after the last line break, or cut off by the sample's end
    }
    return cuts;
}

// The delimiter of the most records that are cut as often as the first one (which is cut at least
// once), more cuts winning a tie; `fallback` when none cuts the first record.
char DetectDelimiter(std::string_view sample, bool gbk, char fallback) {
    char best = fallback;
    std::size_t bestAgreeing = 0;
    std::size_t bestCuts = 0;
    for (const char delimiter : kDelimiters) {
        const std::vector<std::size_t> cuts = CutsPerRecord(sample, delimiter, gbk);
        if (cuts.front() == 0) {
            continue;
        }
        const auto agreeing = static_cast<std::size_t>(std::count(cuts.begin(), cuts.end(), cuts.front()));
        if (agreeing > bestAgreeing || (agreeing == bestAgreeing && cuts.front() > bestCuts)) {
            best = delimiter;
            bestAgreeing = agreeing;
            bestCuts = cuts.front();
        }
    }
    return best;
}

// The line break that ends the first record (a quoted one within it is no end).
std::string LineBreakOf(std::string_view sample) {
    bool quoted = false;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (sample[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && sample[i] == '\n') {
            return "\n";
        } else if (!quoted && sample[i] == '\r') {
            return i + 1 < sample.size() && sample[i + 1] == '\n' ? "\r\n" : "\r";
        }
    }
    return "\r\n";
}

// The first records of `sample` as UTF-8 cells.
std::vector<std::vector<std::string>> SampleRows(std::string_view sample, TableEncoding encoding, char delimiter,
                                                 std::size_t limit) {
    const TableEncoding reading = encoding == TableEncoding::Gbk ? TableEncoding::Gbk : TableEncoding::Utf8;
    TableReader reader(MemorySource(std::string(sample)), reading);
    reader.SetDelimiter(delimiter);
    std::vector<std::vector<std::string>> rows;
    TableRecord record;
    std::string scratch;
    while (rows.size() < limit && reader.Next(record)) {
        std::vector<std::string>& row = rows.emplace_back();
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            row.push_back(CellText(record.Value(i, scratch), encoding));
        }
    }
    return rows;
}

std::optional<std::size_t> NamedColumn(const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (NamesAnAddress(cells[i])) {
            return i;
        }
    }
    return std::nullopt;
}

// The one column whose cells, in the rows from `from` on, mostly hold an "@".
std::optional<std::size_t> ColumnOfAddresses(const std::vector<std::vector<std::string>>& rows, std::size_t from) {
    std::vector<std::size_t> withAt;
    for (std::size_t r = from; r < rows.size(); ++r) {
        withAt.resize(std::max(withAt.size(), rows[r].size()));
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            withAt[c] += rows[r][c].find('@') != std::string::npos ? 1 : 0;
        }
    }
    const std::size_t dataRows = rows.size() > from ? rows.size() - from : 0;
    std::optional<std::size_t> found;
    for (std::size_t c = 0; c < withAt.size(); ++c) {
        if (withAt[c] * 2 > dataRows) {
            if (found) {
                return std::nullopt;
            }
            found = c;
        }
    }
    return found;
}

// What the start of a table shows: its layout but for the column, and the rows it samples.
struct Detected {
    TableLayout layout;
    std::vector<std::vector<std::string>> rows;
    std::optional<std::size_t> column;
};

// The column a --column value names: a number from 1, or a header cell in any letter case.
std::size_t ChosenColumn(const std::string& value, const Detected& found, const std::string& file) {
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long number = std::stoul(value);
        if (number == 0) {
            throw UsageError("--column counts from 1");
        }
        std::size_t widest = 0;
        for (const std::vector<std::string>& row : found.rows) {
            widest = std::max(widest, row.size());
        }
        if (!found.rows.empty() && number > widest) {
            throw UsageError("--column " + value + ": the table's first rows have " + std::to_string(widest) +
                             (widest == 1 ? " cell" : " cells") + " at most");
        }
        return number - 1;
    }
    if (!found.layout.header) {
        throw UsageError("--column " + value + " names a header cell, but the first row is data: give its number");
    }
    const std::string wanted = LowerAscii(Trimmed(value));
    for (std::size_t i = 0; i < found.layout.headerCells.size(); ++i) {
        if (LowerAscii(Trimmed(found.layout.headerCells[i])) == wanted) {
            return i;
        }
    }
    std::string cells;
    for (const std::string& cell : found.layout.headerCells) {
        cells += (cells.empty() ? "" : ", ") + cell;
    }
    throw Error("no header cell is '" + value + "'; the header cells are: " + cells, FileRole::Input, file);
}

Detected Detect(TableReader& reader, const std::string& file, const TableChoice& choice) {
    Detected found;
    TableLayout& layout = found.layout;
    layout.encoding = reader.Encoding();
    const std::string_view sample = reader.Ahead(kSampleBytes);
    const char fallback = EndsWithNoCase(file, ".tsv") ? '\t' : ',';
    layout.delimiter = choice.delimiter.empty()
                           ? DetectDelimiter(sample, layout.encoding == TableEncoding::Gbk, fallback)
                           : DelimiterOf(choice.delimiter);
    reader.SetDelimiter(layout.delimiter);
    layout.lineBreak = LineBreakOf(sample);
    found.rows = SampleRows(sample, layout.encoding, layout.delimiter, kSampleRecords);
    if (found.rows.empty()) {
        layout.header = false;
        return found;
    }
    layout.headerCells = found.rows.front();
    const std::optional<std::size_t> named = NamedColumn(layout.headerCells);
    // Without a cell that names an address, a first row is a header when none of its cells holds
    // an "@", or when the column is chosen by its header cell.
    const bool byName = !choice.column.empty() && choice.column.find_first_not_of("0123456789") != std::string::npos;
    layout.header =
        !choice.noHeader && (named || byName ||
                             std::none_of(layout.headerCells.begin(), layout.headerCells.end(),
                                          [](const std::string& cell) { return cell.find('@') != std::string::npos; }));
    found.column = layout.header && named ? named : ColumnOfAddresses(found.rows, layout.header ? 1 : 0);
    return found;
}

}  // namespace

bool IsTableFileName(std::string_view file) {
    return EndsWithNoCase(file, ".csv") || EndsWithNoCase(file, ".tsv");
}

bool ReadsAsTable(std::string_view file, const TableChoice& choice) {
    return choice.Any() || IsTableFileName(file);
}

bool NamesAnAddress(std::string_view cell) {
    static const std::array<std::string_view, 7> kNames{"email",    "e-mail",   "mail",         "邮箱",
                                                        "电子邮件", "邮件地址", "email address"};
    const std::string lowered = LowerAscii(Trimmed(cell));
    return std::find(kNames.begin(), kNames.end(), lowered) != kNames.end();
}

char DelimiterOf(const std::string& value) {
    const std::string lowered = LowerAscii(value);
    if (value == "," || lowered == "comma") {
        return ',';
    }
    if (value == ";" || lowered == "semicolon") {
        return ';';
    }
    if (value == "\t" || lowered == "tab" || value == "\\t") {
        return '\t';
    }
    if (value == "|" || lowered == "pipe") {
        return '|';
    }
    throw UsageError("'" + value + "' is no delimiter (comma, semicolon, tab or pipe)");
}

std::string_view TableRecord::Value(std::size_t index, std::string& scratch) const {
    const Field& field = fields.at(index);
    const std::string_view text = raw.substr(field.begin, field.end - field.begin);
    if (!field.quoted) {
        return text;
    }
    // As Python's csv module reads it: the quoted part without its quotes, then what follows the
    // closing quote as it stands.
    scratch.clear();
    std::size_t i = 1;
    while (i < text.size()) {
        const std::size_t quote = text.find('"', i);
        if (quote == std::string_view::npos) {
            scratch.append(text.substr(i));
            break;
        }
        scratch.append(text.substr(i, quote - i));
        if (quote + 1 < text.size() && text[quote + 1] == '"') {
            scratch.push_back('"');
            i = quote + 2;
        } else {
            scratch.append(text.substr(quote + 1));
            break;
        }
    }
    return scratch;
}

TableReader::TableReader(const std::string& file) : m_source(FileSource(file)) {
    Start();
}

TableReader::TableReader(std::unique_ptr<ByteSource> source) : m_source(std::move(source)) {
    Start();
}

TableReader::TableReader(std::unique_ptr<ByteSource> source, TableEncoding encoding)
    : m_source(std::move(source)), m_encoding(encoding) {}

void TableReader::Start() {
    // The byte-order mark, and for text without one whether its start is UTF-8.
    std::string start(kSampleBytes, '\0');
    std::size_t got = 0;
    while (got < start.size()) {
        const std::size_t n = m_source->Read(start.data() + got, start.size() - got);
        if (n == 0) {
            m_sourceDone = true;
            break;
        }
        got += n;
    }
    start.resize(got);
    const auto begins = [&](std::string_view mark) { return std::string_view(start).starts_with(mark); };
    if (begins("\xFF\xFE") || begins("\xFE\xFF")) {
        m_encoding = begins("\xFF\xFE") ? TableEncoding::Utf16Le : TableEncoding::Utf16Be;
        m_source = TextSource(std::make_unique<PrefixedSource>(std::move(start), std::move(m_source)));
        m_sourceDone = false;
        return;
    }
    if (begins("\xEF\xBB\xBF")) {
        m_encoding = TableEncoding::Utf8Bom;
        m_buffer = start.substr(3);
        return;
    }
    // A sample cut inside a character is judged up to its last line break.
    std::string_view judged(start);
    if (!m_sourceDone) {
        const std::size_t lastBreak = judged.rfind('\n');
        judged = judged.substr(0, lastBreak == std::string_view::npos ? judged.size() : lastBreak + 1);
    }
    m_encoding = DetectEncoding(judged) == TextEncoding::Utf8 ? TableEncoding::Utf8 : TableEncoding::Gbk;
    m_buffer = std::move(start);
}

bool TableReader::Fill() {
    if (m_sourceDone) {
        return false;
    }
    m_buffer.erase(0, m_begin);
    m_begin = 0;
    const std::size_t old = m_buffer.size();
    m_buffer.resize(old + kReadChunk);
    const std::size_t n = m_source->Read(m_buffer.data() + old, kReadChunk);
    m_buffer.resize(old + n);
    m_sourceDone = n == 0;
    return n != 0;
}

std::string_view TableReader::Ahead(std::size_t bytes) {
    while (m_buffer.size() - m_begin < bytes && Fill()) {
    }
    std::string_view ahead = std::string_view(m_buffer).substr(m_begin, bytes);
    if (ahead.size() < m_buffer.size() - m_begin || !m_sourceDone) {
        const std::size_t lastBreak = ahead.rfind('\n');
        if (lastBreak != std::string_view::npos) {
            ahead = ahead.substr(0, lastBreak + 1);
        }
    }
    return ahead;
}

std::size_t TableReader::RecordEnd(std::size_t at, bool final, ThreeByteScan& quotesAndBreaks) const {
    const char* const data = m_buffer.data();
    const std::size_t size = m_buffer.size();
    const std::size_t start = at;
    // Only a quote that begins a field opens a quoted part; any other is a byte like the rest.
    for (std::size_t i = at;;) {
        i = quotesAndBreaks.From(i);
        const char* const stop = data + i;
        if (i == size) {
            return final ? size : kNeedMore;
        }
        if (*stop == '"') {
            if (i != start && data[i - 1] != m_delimiter) {
                ++i;
                continue;
            }
            const std::size_t past = PastQuoted(i, final);
            if (past == kNeverEnds) {
                // As `TakeBroken` cuts it: the record is its first line.
                const std::size_t lineEnd = std::string_view(data, size).find_first_of("\r\n", start);
                i = lineEnd == std::string_view::npos ? size : lineEnd;
                if (i == size) {
                    return size;
                }
            } else if (past == kNeedMore) {
                return kNeedMore;
            } else {
                i = past;
                continue;
            }
        }
        if (data[i] == '\r' && i + 1 == size && !final) {
            return kNeedMore;  // the LF of a CR LF may come with the next bytes
        }
        return i + (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n' ? 2 : 1);
    }
}

std::string_view TableReader::NextRecords(std::size_t bytes, std::int64_t& records) {
    std::size_t end = m_begin;
    std::int64_t handed = 0;
    // One scan goes on from record to record, remade when more bytes are read.
    ThreeByteScan quotesAndBreaks(m_buffer.data(), m_buffer.size(), '"', '\n', '\r');
    for (;;) {
        if (end >= m_buffer.size() && m_sourceDone) {
            break;
        }
        const bool final = m_sourceDone || m_buffer.size() - m_begin > kLongestRecord;
        const std::size_t next = end >= m_buffer.size() ? kNeedMore : RecordEnd(end, final, quotesAndBreaks);
        if (next == kNeedMore) {
            const std::size_t kept = end - m_begin;
            Fill();  // moves the bytes from m_begin to the front
            end = m_begin + kept;
            quotesAndBreaks = ThreeByteScan(m_buffer.data(), m_buffer.size(), '"', '\n', '\r');
            continue;
        }
        end = next;
        ++handed;
        if (end - m_begin >= bytes) {
            break;
        }
    }
    records += handed;
    m_records += handed;
    const std::string_view view(m_buffer.data() + m_begin, end - m_begin);
    m_begin = end;
    return view;
}

void TableReader::CutRecordsOf(std::string& bytes, std::int64_t first) {
    m_buffer.swap(bytes);
    m_begin = 0;
    m_sourceDone = true;
    m_records = first - 1;
}

bool TableReader::Next(TableRecord& record) {
    for (;;) {
        if (m_begin >= m_buffer.size()) {
            if (!Fill()) {
                return false;
            }
            continue;
        }
        // A record that runs on past this is cut where the bytes read end, so that a quote that
        // never closes cannot make the reader hold the whole input.
        if (Cut(record, m_sourceDone || m_buffer.size() - m_begin > kLongestRecord)) {
            return true;
        }
        if (!Fill()) {
            Cut(record, true);
            return true;
        }
    }
}

std::size_t TableReader::PastQuoted(std::size_t i, bool final) const {
    const char* const data = m_buffer.data();
    const std::size_t size = m_buffer.size();
    for (++i;;) {
        const void* quote = std::memchr(data + i, '"', size - i);
        if (quote == nullptr) {
            return final ? kNeverEnds : kNeedMore;
        }
        i = static_cast<std::size_t>(static_cast<const char*>(quote) - data) + 1;
        if (i < size && data[i] == '"') {
            ++i;
        } else {
            // At the end of what is read, a doubled quote may go on in the next bytes.
            return i == size && !final ? kNeedMore : i;
        }
    }
}

std::size_t TableReader::PastUnquoted(std::size_t i) const {
    const char* const data = m_buffer.data();
    const std::size_t size = m_buffer.size();
    while (i < size) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '|' || c == '\n' || c == '\r') {
            break;
        }
        i += c >= 0x81 && i + 1 < size ? 2 : 1;
    }
    return std::min(i, size);
}

void TableReader::TakeBroken(TableRecord& record) {
    // A quoted field that never ends: its first line is a row of its own, which no command reads
    // an address from.
    const std::string_view data(m_buffer);
    const std::size_t lineEnd = data.find_first_of("\r\n", m_begin);
    const std::size_t end = lineEnd == std::string_view::npos ? data.size() : lineEnd;
    record.raw = data.substr(m_begin, end - m_begin);
    record.fields.clear();
    record.broken = true;
    record.number = ++m_records;
    const bool crLf = end + 1 < data.size() && data[end] == '\r' && data[end + 1] == '\n';
    m_begin = end == data.size() ? end : end + (crLf ? 2 : 1);
}

bool TableReader::Cut(TableRecord& record, bool final) {
    const char* const data = m_buffer.data();
    const std::size_t size = m_buffer.size();
    // Only "|" can be the second byte of a GBK character; the other delimiters and the line
    // breaks never are, so that a scan for them needs not know where characters begin.
    const bool byCharacter = m_encoding == TableEncoding::Gbk && m_delimiter == '|';
    ThreeByteScan breaks(data, size, m_delimiter, '\n', '\r');
    std::size_t i = m_begin;
    record.fields.clear();
    record.broken = false;
    for (;;) {
        const std::size_t begin = i;
        const bool quoted = i < size && data[i] == '"';
        if (quoted) {
            i = PastQuoted(i, final);
            if (i == kNeverEnds) {
                TakeBroken(record);
                return true;
            }
            if (i == kNeedMore) {
                return false;
            }
        }
        // What is left of the field (all of it, or what follows its closing quote) ends at the
        // next delimiter or line break.
        i = byCharacter ? PastUnquoted(i) : breaks.From(i);
        if (i >= size && !final) {
            return false;
        }
        // Past the last field wanted, the fields are only passed over. The field is written member
        // by member where it stays: a whole one copied in would be read back from the stack
        // before its last byte is stored there, which stalls the processor at every field.
        if (record.fields.size() < m_fieldLimit) {
            TableRecord::Field& field = record.fields.emplace_back();
            field.begin = begin - m_begin;
            field.end = i - m_begin;
            field.quoted = quoted;
        }
        if (i == size || data[i] != m_delimiter) {
            break;
        }
        ++i;
    }
    return TakeEnd(record, i, final);
}

bool TableReader::TakeEnd(TableRecord& record, std::size_t i, bool final) {
    const char* const data = m_buffer.data();
    const std::size_t size = m_buffer.size();
    std::size_t next = i;
    if (i < size && data[i] == '\r') {
        if (i + 1 == size && !final) {
            return false;  // the LF of a CR LF may come with the next bytes
        }
        next = i + 1 < size && data[i + 1] == '\n' ? i + 2 : i + 1;
    } else if (i < size) {
        next = i + 1;
    }
    record.raw = std::string_view(data + m_begin, i - m_begin);
    if (record.raw.empty()) {
        record.fields.clear();
    }
    record.number = ++m_records;
    m_begin = next;
    return true;
}

void TableReader::Close() {
    m_source->Close();
}

TableLayout OpenTable(TableReader& reader, const std::string& file, const TableChoice& choice, TableRecord& headerRow) {
    Detected found = Detect(reader, file, choice);
    TableLayout layout = found.layout;
    if (!choice.column.empty()) {
        layout.column = ChosenColumn(choice.column, found, file);
    } else if (found.column) {
        layout.column = *found.column;
    } else if (!found.rows.empty()) {
        std::string cells;
        for (const std::string& cell : layout.headerCells) {
            cells += (cells.empty() ? "" : ", ") + cell;
        }
        throw Error("cannot tell which column holds the addresses (the header cells are: " + cells +
                        "); choose it with --column NAME or --column N",
                    FileRole::Input, file);
    }
    if (layout.header) {
        reader.Next(headerRow);
    }
    // The rows are cut up to the address field only; the rest is skipped to the row's end.
    reader.SetFieldLimit(layout.column + 1);
    return layout;
}

TablePeek PeekTable(const std::string& file, std::size_t rows) {
    TableReader reader(file);
    const Detected found = Detect(reader, file, {});
    reader.Close();
    TablePeek peek;
    peek.encoding = found.layout.encoding;
    peek.delimiter = found.layout.delimiter;
    peek.header = found.layout.header;
    peek.addressColumn = found.column;
    peek.rows.assign(found.rows.begin(),
                     found.rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows, found.rows.size())));
    const bool cut = !found.rows.empty() && found.rows.front().size() > 1;
    peek.looksLikeTable = IsTableFileName(file) || (cut && NamedColumn(found.layout.headerCells).has_value());
    return peek;
}

void AppendField(std::string& out, std::string_view value, char delimiter, bool quoted, bool gbk) {
    bool needs = false;
    for (std::size_t i = 0; i < value.size() && !needs; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (gbk && c >= 0x81) {
            ++i;  // the second byte of a character, which may be any byte but these
        } else {
            needs = c == '"' || c == '\r' || c == '\n' || c == static_cast<unsigned char>(delimiter);
        }
    }
    if (!quoted && !needs) {
        out.append(value);
        return;
    }
    out.push_back('"');
    for (const char c : value) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

std::string_view TableRows::Start() const {
    switch (m_layout.encoding) {
        case TableEncoding::Utf8Bom:
            return "\xEF\xBB\xBF";
        case TableEncoding::Utf16Le:
            return "\xFF\xFE";
        case TableEncoding::Utf16Be:
            return "\xFE\xFF";
        default:
            return {};
    }
}

std::string_view TableRows::Row(std::string_view raw) {
    if (m_layout.encoding == TableEncoding::Utf16Le || m_layout.encoding == TableEncoding::Utf16Be) {
        m_encoded.clear();
        AppendUtf16(m_encoded, raw, m_layout.encoding == TableEncoding::Utf16Be);
        AppendUtf16(m_encoded, m_layout.lineBreak, m_layout.encoding == TableEncoding::Utf16Be);
        return m_encoded;
    }
    if (raw.data() != m_row.data()) {
        m_row.assign(raw);
    }
    m_row.append(m_layout.lineBreak);
    return m_row;
}

std::string_view TableRows::RowWith(const TableRecord& record, std::size_t field, std::string_view value) {
    if (record.Value(field, m_scratch) == value) {
        return Row(record.raw);
    }
    const TableRecord::Field& cut = record.fields[field];
    m_row.assign(record.raw.substr(0, cut.begin));
    AppendField(m_row, value, m_layout.delimiter, cut.quoted, m_layout.encoding == TableEncoding::Gbk);
    m_row.append(record.raw.substr(cut.end));
    return Row(m_row);
}

TableWriter::TableWriter(OutputSet& outputs, const std::string& file, const TableLayout& layout)
    : m_writer(outputs, file), m_rows(layout) {
    m_writer.WriteBytes(m_rows.Start());
}

}  // namespace quillmere
