// The line commands on a table: each reads the address column of a CSV or TSV file (see
// table_file.h) and writes whole rows, the header row first, as the input lays them out. The
// command's own per-line step sees the address field; where it changes the address, that field
// alone changes. A row without the column, or a quoted field that never ends, goes as read to the
// output where the command's other lines go (REJECT, DUPLICATES, KEPT for suppress), and is
// counted so that the front ends can warn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "processing/commands/batch_pass.h"
#include "processing/commands/dedup.h"
#include "processing/commands/domain_split.h"
#include "processing/commands/list_toolkit.h"
#include "processing/files/table_file.h"
#include "processing/settings/suffix_texts.h"
#ifdef QUILLMERE_HAS_CLEANING
#include "processing/commands/clean.h"
#endif

namespace quillmere {

// The rows of a table that no address could be read from.
struct TableNotes {
    std::int64_t withoutColumn = 0;  // rows too short for the address column, and empty lines
    std::int64_t unended = 0;        // rows that begin a quoted field which never ends
};

// The warnings of `notes` as the front ends show them, one sentence each, ending in
// `whereTheyGo` ("written as read to REJECT"); none when every row had its address field.
std::vector<std::string> TableWarnings(const TableNotes& notes, const std::string& whereTheyGo);

template <class Counts>
struct TableRun {
    Counts counts;
    TableNotes notes;
};

// The format screen, the common-domain screen and the correction (with its audit when `audit`
// names one: "row,before,after,action,reason", the row as a spreadsheet numbers it) on a table.
// Counts are of data rows. These, suppress and clean work on `threads` threads (0: every
// core), with the same bytes for every count.
TableRun<PassCounts> TableFormatScreen(const PassFiles& files, const TableChoice& choice, unsigned threads = 0);
TableRun<PassCounts> TableCommonDomainScreen(const PassFiles& files, const TableChoice& choice,
                                             const std::vector<std::string>& commonDomains, unsigned threads = 0);
TableRun<PassCounts> TableAddressCorrection(const PassFiles& files, const TableChoice& choice,
                                            const std::vector<std::string>& commonDomains, const SuffixTexts& suffixes,
                                            const std::string& audit, unsigned threads = 0);

// Suppression and duplicates on a table: rows compare by their address field's key. The dedup
// spills as the plain one does (its scratch files beside KEPT), so its memory stays bounded;
// it, the split and stats work on one thread.
TableRun<PassCounts> TableSuppress(const PassFiles& files, const TableChoice& choice, const SuppressionList& list,
                                   unsigned threads = 0);
TableRun<PassCounts> TableDedup(const PassFiles& files, const TableChoice& choice, const DedupOptions& options);

// The split on a table: the rows of each common domain go to a table of their own, named as
// the plain split names its files (the count is of rows); the others to the remainder.
TableRun<SplitCounts> TableDomainSplit(const SplitFiles& files, const TableChoice& choice,
                                       const std::vector<std::string>& commonDomains);

// The bytes of rows a block of a threaded table pass holds at least (512 KiB unless set). Tests
// make it small, so that block edges fall between every kind of row.
void SetTableBlockSize(std::size_t bytes);
std::size_t TableBlockSize();

// The domains of a table's address column.
TableRun<DomainCounts> TableCountDomains(const std::string& input, const TableChoice& choice);

#ifdef QUILLMERE_HAS_CLEANING
// The cleaning pass on a table (on `options.threads`): a field of several addresses gives a row for each;
// the audit's rows are "row,before,after,action,reason". Role and throwaway separation take
// plain lists only (`UsageError`).
TableRun<CleanCounts> TableClean(const PassFiles& files, const TableChoice& choice, const CleanOptions& options);
#endif

}  // namespace quillmere
