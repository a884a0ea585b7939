// Tables: the CSV and TSV files that mail platforms, shops and spreadsheets export, read record by
// record (RFC 4180 as real exports write it: quoted fields, doubled quotes, line breaks inside
// quotes, CR LF, LF or CR, ragged rows) and written back row by row in the input's own delimiter,
// quoting, line breaks and encoding. A command works on one column of such a file, the address
// column; every other byte of a row travels with it untouched.
//
// Encodings: UTF-8 with or without a byte-order mark, GBK (read byte by byte, so that no trail
// byte is taken for a delimiter) and UTF-16 with its byte-order mark, as a spreadsheet's "Unicode
// text" export writes it (read as UTF-8, written back as UTF-16).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processing/files/line_file.h"
#include "processing/files/output_set.h"
#include "processing/text/byte_scan.h"

namespace quillmere {

enum class TableEncoding { Utf8, Utf8Bom, Gbk, Utf16Le, Utf16Be };

// What the user says of a table, as the options --column, --delimiter and --no-header give it
// (and the window's column dialog through the same options). Empty values: detect.
struct TableChoice {
    std::string column = {};     // a header cell (any letter case) or a number counting from 1
    std::string delimiter = {};  // ",", ";", "\t" (or "tab"), "|" (or "pipe"), "comma", "semicolon"
    bool noHeader = false;       // the first row is data
    // Whether anything was chosen; a file so chosen is read as a table whatever its name.
    bool Any() const { return !column.empty() || !delimiter.empty() || noHeader; }
};

// How a table is laid out: what detection found, overridden by the choice.
struct TableLayout {
    TableEncoding encoding = TableEncoding::Utf8;
    char delimiter = ',';
    bool header = true;
    std::size_t column = 0;                // the address column, from 0
    std::string lineBreak = "\r\n";        // the first record's line break, which every row is written with
    std::vector<std::string> headerCells;  // the first row's cells as UTF-8 (also when it is data)
};

// True when `file` names a table by its name: it ends in ".csv" or ".tsv" in any letter case.
bool IsTableFileName(std::string_view file);

// True when a run on `file` reads it as a table: by its name, or because a table option was given.
bool ReadsAsTable(std::string_view file, const TableChoice& choice);

// True when `cell` (UTF-8) names an address column: email, e-mail, mail, 邮箱, 电子邮件, 邮件地址,
// Email Address, in any letter case and without blanks around it.
bool NamesAnAddress(std::string_view cell);

// The delimiter a --delimiter value stands for; throws `UsageError` for any other value.
char DelimiterOf(const std::string& value);

// What the window shows of a file before it asks which column holds the addresses.
struct TablePeek {
    TableEncoding encoding = TableEncoding::Utf8;
    char delimiter = ',';
    // By its name a table, or a file whose first line holds tabs, commas, semicolons or "|" and a
    // cell that names an address (Excel's UTF-16, tab-separated "Unicode text" export).
    bool looksLikeTable = false;
    bool header = true;  // whether the first row looks like a header
    // The first rows as cells (UTF-8), the header row first.
    std::vector<std::vector<std::string>> rows;
    // The address column detected (from 0), if one could be told.
    std::optional<std::size_t> addressColumn;
};

// Reads the start of `file` and tells what it looks like, with at most `rows` rows. Throws
// `IoError` naming the file as an input.
TablePeek PeekTable(const std::string& file, std::size_t rows = 20);

// One record as `TableReader` hands it out. The views stay valid until the next `Next`.
struct TableRecord {
    struct Field {
        std::size_t begin = 0;  // in `raw`
        std::size_t end = 0;
        bool quoted = false;
    };
    std::string_view raw;       // its bytes without the line break that ends it
    std::vector<Field> fields;  // none for an empty line
    bool broken = false;        // a quoted field that never ends: `raw` is its first line, no fields
    std::int64_t number = 0;    // the record's place in the file, from 1 (the header is 1)

    // The text of field `index`: without its quotes, doubled quotes made one.
    std::string_view Value(std::size_t index, std::string& scratch) const;
};

// Reads the records of a table. The input's encoding is told at its start; records are UTF-8
// for UTF-16 input and the input's bytes otherwise.
class TableReader {
public:
    // Opens `file` ("-" for standard input). Throws `IoError` naming the file as an input.
    explicit TableReader(const std::string& file);
    // Reads `source` (tests), telling its encoding by its start.
    explicit TableReader(std::unique_ptr<ByteSource> source);
    // Reads `source`, bytes already in `encoding`'s reading form (UTF-8 for UTF-16).
    TableReader(std::unique_ptr<ByteSource> source, TableEncoding encoding);

    TableEncoding Encoding() const { return m_encoding; }
    // The delimiter records are cut by; set before the first record is read (or found by `Detect`).
    void SetDelimiter(char delimiter) { m_delimiter = delimiter; }
    // Records are cut into at most this many fields (all by default); the rest of a record is
    // only passed over. Its fields are then the first `fields` only.
    void SetFieldLimit(std::size_t fields) { m_fieldLimit = fields; }

    // The next record; false at the end of the input. A record longer than 64 MiB ends where
    // the bytes read end (a quoted field open there never ends: the record is broken).
    bool Next(TableRecord& record);

    // Closes the input. Throws `IoError`.
    void Close();

    // Bytes of the input read ahead without being handed out yet (for detection), at most `bytes`
    // of them, cut after a line break when one lies in them.
    std::string_view Ahead(std::size_t bytes);

    // For a pass on several threads. `NextRecords` hands out whole records, at least `bytes` of
    // them unless the input ends first, as the bytes they are read from (empty at the end), and
    // adds their number to `records`; it finds where records end without cutting their fields.
    // Not for GBK text cut by "|" (see `CanHandOutRecords`). A reader made with the encoding
    // cuts such bytes into records again: `CutRecordsOf(bytes, first)` takes them as its whole
    // input, the first record numbered `first`, and leaves in `bytes` the buffer it held before
    // (no byte is copied). The view stays valid until the next call.
    bool CanHandOutRecords() const { return !(m_encoding == TableEncoding::Gbk && m_delimiter == '|'); }
    std::string_view NextRecords(std::size_t bytes, std::int64_t& records);
    void CutRecordsOf(std::string& bytes, std::int64_t first);

private:
    static constexpr std::size_t kNeedMore = SIZE_MAX;
    static constexpr std::size_t kNeverEnds = SIZE_MAX - 1;

    bool Fill();
    // Cuts the record that starts at m_begin; false when it needs more bytes than are buffered
    // (`final`: no more will come).
    bool Cut(TableRecord& record, bool final);
    // Where the quoted part of the field at `i` (its opening quote) ends, kNeedMore or kNeverEnds.
    std::size_t PastQuoted(std::size_t i, bool final) const;
    // Where an unquoted field (or what follows a closing quote) from `i` ends in GBK text cut by
    // "|", whose characters are stepped over whole.
    std::size_t PastUnquoted(std::size_t i) const;
    void TakeBroken(TableRecord& record);
    // Where the record from `at` ends (past its line break), kNeedMore; `quotesAndBreaks` scans
    // the buffer for quotes, CR and LF.
    std::size_t RecordEnd(std::size_t at, bool final, ThreeByteScan& quotesAndBreaks) const;
    bool TakeEnd(TableRecord& record, std::size_t i, bool final);
    void Start();

    std::unique_ptr<ByteSource> m_source;
    TableEncoding m_encoding = TableEncoding::Utf8;
    char m_delimiter = ',';
    std::string m_buffer;
    std::size_t m_begin = 0;
    bool m_sourceDone = false;
    std::int64_t m_records = 0;
    std::size_t m_fieldLimit = SIZE_MAX;
};

// Opens a table for a command: reads its start, finds its layout by `choice` and what the start
// shows, and refuses a table whose address column cannot be told (the message lists the header
// cells). The header row, when there is one, is read; `reader` is left at the first data row.
// Throws `Error` naming the input.
TableLayout OpenTable(TableReader& reader, const std::string& file, const TableChoice& choice, TableRecord& headerRow);

// The bytes of a table's rows as its input lays them out: the encoding (a byte-order mark first
// where the input had one), and every row ended by the input's line break.
class TableRows {
public:
    explicit TableRows(const TableLayout& layout) : m_layout(layout) {}
    const TableLayout& Layout() const { return m_layout; }
    // Whether rows are written in another encoding than they are read in (UTF-16); if not, a
    // row as read is its bytes and the line break.
    bool Recoded() const {
        return m_layout.encoding == TableEncoding::Utf16Le || m_layout.encoding == TableEncoding::Utf16Be;
    }

    // What the file starts with: its byte-order mark, or nothing.
    std::string_view Start() const;
    // `raw`, a record's bytes, as a row. The view stays valid until the next call.
    std::string_view Row(std::string_view raw);
    // `record` with field `field` replaced by `value`: quoted where the field was or where `value`
    // needs it; every other byte as read. A `value` equal to the field's text gives the row as read.
    std::string_view RowWith(const TableRecord& record, std::size_t field, std::string_view value);

private:
    TableLayout m_layout;
    std::string m_row;
    std::string m_encoded;
    std::string m_scratch;
};

// One output of a table command: `TableRows` into a `LineWriter` of an output set.
class TableWriter {
public:
    // Creates the file and writes its start. Throws `IoError` as `LineWriter` does.
    TableWriter(OutputSet& outputs, const std::string& file, const TableLayout& layout);

    void WriteRow(std::string_view raw) {
        if (m_rows.Recoded()) {
            m_writer.WriteBytes(m_rows.Row(raw));
        } else {
            m_writer.WriteBytes(raw);
            m_writer.WriteBytes(m_rows.Layout().lineBreak);
        }
    }
    void WriteRowWith(const TableRecord& record, std::size_t field, std::string_view value) {
        m_writer.WriteBytes(m_rows.RowWith(record, field, value));
    }
    // Writes bytes made by a `TableRows` of the same layout.
    void WriteEncoded(std::string_view bytes) { m_writer.WriteBytes(bytes); }
    void Close() { m_writer.Close(); }

private:
    LineWriter m_writer;
    TableRows m_rows;
};

// `value` as it stands in a field of a table cut by `delimiter`: quoted (quotes doubled) when
// `quoted` or when it holds the delimiter, a quote or a line break (in GBK text, outside the
// second bytes of its characters).
void AppendField(std::string& out, std::string_view value, char delimiter, bool quoted, bool gbk = false);

}  // namespace quillmere
