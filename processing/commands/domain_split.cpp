#include "processing/commands/domain_split.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

#include "processing/commands/batch_pass.h"
#include "processing/commands/domain_table.h"
#include "processing/files/file_handle.h"
#include "processing/files/line_file.h"
#include "processing/files/output_set.h"
#include "processing/platform/native_files.h"
#include "processing/platform/progress.h"
#include "processing/platform/stop_request.h"
#include "processing/platform/worker_pool.h"
#include "processing/text/primitives.h"

namespace quillmere {

namespace {

constexpr std::size_t kFirstCapacity = 64;
constexpr std::size_t kDomainLimit = 255;

// The entries that can receive lines: the first occurrence of each distinct entry, in list
// order. A later duplicate finds its lines taken already and writes no file.
struct Buckets {
    std::vector<const std::string*> entries;
    DomainTable table;
    explicit Buckets(const std::vector<std::string>& commonDomains) : table(commonDomains.size()) {
        for (const auto& entry : commonDomains) {
            if (table.Insert(entry, static_cast<std::uint32_t>(entries.size()))) {
                entries.push_back(&entry);
            }
        }
    }
};

// The lines one output receives, as the bytes it will hold (each line and CR LF). They are
// kept in memory while they are few; a bucket that grows writes them ahead into a temporary
// file beside its output (the name of which depends on the final count, so it is only known at
// the end), and that file becomes the output once the split is done.
struct Stream {
    std::unique_ptr<char[]> data;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    std::int64_t lines = 0;
    std::string staged;     // the temporary file written ahead, once there is one
    FileHandle file;        // open on `staged`, while it stays open
    int createFailure = 0;  // the system's code of a temporary file that could not be made: the data is dropped
    int writeFailure = 0;   // the system's code of a write ahead that failed: the data is dropped
    WriteBackSteps writeBack;
    bool Dropped() const { return createFailure != 0 || writeFailure != 0; }
};

// The outputs of a run while the input is read: every bucket, the remainder, and a line too
// long to hold whose destination is not known yet. Memory stays within `m_limits.lineBudget` plus a
// little per stream, however long the input; files written ahead are removed unless adopted
// by the output set.
class Streams {
public:
    Streams(std::size_t buckets, const SplitFiles& files, const Buckets& entries, const SplitLimits& limits)
        : m_streams(buckets + 2), m_files(files), m_entries(entries), m_limits(limits) {}
    ~Streams() {
        for (Stream& stream : m_streams) {
            CloseStaged(stream);
            if (!stream.staged.empty()) {
                RemoveFile(stream.staged);
            }
        }
    }
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    std::size_t Remainder() const { return m_streams.size() - 2; }
    std::size_t Pending() const { return m_streams.size() - 1; }
    Stream& operator[](std::size_t i) { return m_streams[i]; }

    // Appends `bytes` to stream `i`.
    void Append(std::size_t i, const char* bytes, std::size_t n) {
        Stream& s = m_streams[i];
        if (n == 0) {
            return;
        }
        if (s.size + n <= s.capacity) {
            std::memcpy(s.data.get() + s.size, bytes, n);
            s.size += static_cast<std::uint32_t>(n);
            return;
        }
        AppendSlowly(i, bytes, n);
    }

    // Appends one line and its CR LF to stream `i`.
    void AppendLine(std::size_t i, const char* line, std::size_t n) {
        Stream& s = m_streams[i];
        ++s.lines;
        if (s.size + n + 2 <= s.capacity) {
            char* to = s.data.get() + s.size;
            std::memcpy(to, line, n);
            to[n] = '\r';
            to[n + 1] = '\n';
            s.size += static_cast<std::uint32_t>(n + 2);
            return;
        }
        AppendSlowly(i, line, n);
        AppendSlowly(i, "\r\n", 2);
    }

    // Appends `lines` whole lines, each with its CR LF, to stream `i`.
    void AppendLines(std::size_t i, const char* bytes, std::size_t n, std::int64_t lines) {
        m_streams[i].lines += lines;
        Append(i, bytes, n);
    }

    // Moves everything of stream `from` to the end of stream `to` (a long line whose
    // destination became known).
    void Move(std::size_t from, std::size_t to) {
        Stream& source = m_streams[from];
        Stream& target = m_streams[to];
        if (source.Dropped() && !target.Dropped()) {
            // Part of the line was lost: the output it goes to fails at its turn.
            target.writeFailure = source.createFailure != 0 ? source.createFailure : source.writeFailure;
            Release(target);
        }
        if (!source.staged.empty()) {
            WriteAhead(to);
            CloseStaged(source);
            if (!target.Dropped()) {
                CopyStaged(source.staged, target);
            }
            RemoveFile(source.staged);
            source.staged.clear();
        }
        // Taken out of the stream first: appending may make room by writing streams ahead.
        const std::unique_ptr<char[]> held = std::move(source.data);
        const std::size_t size = source.size;
        const std::size_t capacity = source.capacity;
        source.size = source.capacity = 0;
        source.createFailure = source.writeFailure = 0;
        if (size > 0) {
            Append(to, held.get(), size);
        }
        m_buffered -= capacity;
    }

    // Gives stream `i` its final name in `outputs` and writes what it still holds. Errors as
    // the split reports them for a file it writes.
    void Finish(std::size_t i, OutputSet& outputs, const std::string& name) {
        Stream& s = m_streams[i];
        CloseStaged(s);
        const OutputId output = [&] {
            try {
                return s.staged.empty() ? outputs.Open(name) : outputs.Adopt(name, s.staged);
            } catch (const IoError&) {
                throw Error("Cannot create file " + name, FileRole::Output, name);
            }
        }();
        s.staged.clear();  // the output set has it now
        if (s.createFailure != 0) {
            throw Error("Cannot create file " + name, FileRole::Output, name);
        }
        if (s.writeFailure != 0 || WriteAll(outputs.Descriptor(output), s.data.get(), s.size) < s.size) {
            throw Error("Stream write error", FileRole::Output, name);
        }
        Release(s);
        try {
            outputs.Finish(output);
        } catch (const IoError&) {
            throw Error("Stream write error", FileRole::Output, name);
        }
    }

private:
    // Where stream `i` writes ahead: beside its output (whose count is not known yet).
    std::string StagingTarget(std::size_t i) const {
        if (i == Remainder() || i == Pending()) {
            return m_files.reject;
        }
        return BucketFileName(m_files.nameFile, *m_entries.entries[i], 0);
    }

    void AppendSlowly(std::size_t i, const char* bytes, std::size_t n) {
        Stream& s = m_streams[i];
        if (s.Dropped()) {
            return;  // its output fails at its turn; only the count goes on
        }
        const std::size_t needed = s.size + n;
        if (needed <= m_limits.bucketWrite) {
            std::size_t capacity = std::max<std::size_t>(s.capacity, kFirstCapacity);
            while (capacity < needed) {
                capacity *= 2;
            }
            Grow(s, std::min(capacity, m_limits.bucketWrite));
            std::memcpy(s.data.get() + s.size, bytes, n);
            s.size = static_cast<std::uint32_t>(needed);
            if (m_buffered > m_limits.lineBudget) {
                Relieve();
            }
            return;
        }
        // Full: what it holds and what does not fit go ahead to its file.
        WriteAhead(i);
        if (s.Dropped()) {
            return;
        }
        if (n >= m_limits.bucketWrite) {
            WriteStaged(i, bytes, n);
            return;
        }
        if (s.capacity < m_limits.bucketWrite) {
            Grow(s, m_limits.bucketWrite);
        }
        std::memcpy(s.data.get(), bytes, n);
        s.size = static_cast<std::uint32_t>(n);
        if (m_buffered > m_limits.lineBudget) {
            Relieve();
        }
    }

    void Grow(Stream& s, std::size_t capacity) {
        std::unique_ptr<char[]> larger(new char[capacity]);
        if (s.size > 0) {
            std::memcpy(larger.get(), s.data.get(), s.size);
        }
        m_buffered += capacity - s.capacity;
        s.data = std::move(larger);
        s.capacity = static_cast<std::uint32_t>(capacity);
    }

    void Release(Stream& s) {
        m_buffered -= s.capacity;
        s.data.reset();
        s.size = s.capacity = 0;
    }

    // Over the budget: the streams that hold most write ahead and give their memory back,
    // until half the budget is free.
    void Relieve() {
        std::vector<std::pair<std::uint32_t, std::size_t>> held;
        for (std::size_t i = 0; i < m_streams.size(); ++i) {
            if (m_streams[i].capacity > 0) {
                held.emplace_back(m_streams[i].size, i);
            }
        }
        std::sort(held.begin(), held.end(), std::greater<>());
        for (const auto& [size, i] : held) {
            if (m_buffered <= m_limits.lineBudget / 2) {
                break;
            }
            WriteAhead(i);
            Release(m_streams[i]);
        }
    }

    // Writes what stream `i` holds to its file.
    void WriteAhead(std::size_t i) {
        Stream& s = m_streams[i];
        if (s.size > 0) {
            WriteStaged(i, s.data.get(), s.size);
            s.size = 0;
        }
    }

    bool OpenStaged(std::size_t i) {
        Stream& s = m_streams[i];
        if (s.file) {
            return true;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (s.staged.empty()) {
                std::string name;
                s.file = FileHandle(CreateTemporaryFile(StagingTarget(i), name));
                if (s.file) {
                    s.staged = name;
                }
            } else {
                s.file = FileHandle(OpenToAppend(s.staged));
            }
            if (s.file) {
                ++m_openStaged;
                return true;
            }
            if (!IsTooManyOpenFilesCode(LastFileError())) {
                break;
            }
            CloseAllStaged();  // make room, then try once more
        }
        const int code = LastFileError();
        if (s.staged.empty()) {
            s.createFailure = code;
        } else {
            s.writeFailure = code;
        }
        Release(s);
        Fail(i);
    }

    void WriteStaged(std::size_t i, const char* bytes, std::size_t n) {
        Stream& s = m_streams[i];
        if (s.Dropped() || !OpenStaged(i)) {
            return;
        }
        ThrowIfStopRequested();
        if (s.file.WriteAll(bytes, n) < n) {
            s.writeFailure = LastFileError();
            Release(s);
            Fail(i);
        }
        s.writeBack.Written(s.file.Descriptor(), n);
        if (m_openStaged > m_limits.openFiles) {
            CloseStaged(s);
        }
    }

    void CopyStaged(const std::string& from, Stream& to) {
        const std::size_t i = static_cast<std::size_t>(&to - m_streams.data());
        const FileHandle in(OpenToRead(from));
        if (!in) {
            to.writeFailure = LastFileError();
            Release(to);
            Fail(i);
        }
        std::unique_ptr<char[]> block(new char[m_limits.bucketWrite]);
        for (;;) {
            const std::ptrdiff_t n = in.Read(block.get(), m_limits.bucketWrite);
            if (n <= 0) {
                if (n < 0) {
                    to.writeFailure = LastFileError();
                    Release(to);
                    Fail(i);
                }
                return;
            }
            WriteStaged(i, block.get(), static_cast<std::size_t>(n));
            if (to.Dropped()) {
                return;
            }
        }
    }

    // A file written ahead that cannot be made or written ends the run at once: reading on
    // would only fill the disk further, or never end on an endless input. The error names the
    // output as it would be named now.
    [[noreturn]] void Fail(std::size_t i) const {
        const Stream& s = m_streams[i];
        const std::string name = i == Remainder() || i == Pending()
                                     ? m_files.reject
                                     : BucketFileName(m_files.nameFile, *m_entries.entries[i], s.lines);
        if (s.createFailure != 0) {
            throw Error("Cannot create file " + name, FileRole::Output, name);
        }
        throw Error("Stream write error", FileRole::Output, name);
    }

    void CloseStaged(Stream& s) {
        if (s.file) {
            if (!s.file.Close() && !s.Dropped()) {
                s.writeFailure = LastFileError();
            }
            --m_openStaged;
        }
    }

    void CloseAllStaged() {
        for (Stream& s : m_streams) {
            CloseStaged(s);
        }
    }

    std::vector<Stream> m_streams;  // the buckets, then the remainder, then a pending long line
    const SplitFiles& m_files;
    const Buckets& m_entries;
    const SplitLimits& m_limits;
    std::size_t m_buffered = 0;  // memory the streams hold
    std::size_t m_openStaged = 0;
};

// The input as the split reads it: text (see line_file.h), with the split's messages.
class SplitInput {
public:
    explicit SplitInput(const std::string& fileName) : m_name(fileName) {
        try {
            // "-" is standard input, as for every command.
            m_source = TextSource(FileSource(fileName, FileRole::Input));
        } catch (const IoError&) {
            throw Error("Cannot open file " + fileName, FileRole::Input, fileName);
        }
    }
    // Reads up to `size` bytes; 0 at the end.
    std::size_t Read(char* buffer, std::size_t size) {
        try {
            return m_source->Read(buffer, size);
        } catch (const IoError& e) {
            // A file that shrinks while it is read is not the whole list.
            throw Error(e.code() == kInputShrankCode ? std::string(e.what()) : "Stream read error", FileRole::Input,
                        m_name);
        }
    }

private:
    std::string m_name;
    std::unique_ptr<ByteSource> m_source;
};

// A line too long to hold: its bytes go to the pending stream until the domain part is known
// (the first 255 bytes after the first "@", or of the line when it has none), then to their
// stream.
class LongLine {
public:
    LongLine(Streams& streams, const Buckets& buckets) : m_streams(streams), m_buckets(buckets) {}
    bool Active() const { return m_active; }

    void Feed(const char* bytes, std::size_t n) {
        if (!m_active) {
            m_active = true;
            m_head.clear();
            m_domain.clear();
            m_atSeen = false;
            m_target = kUndecided;
        }
        if (m_target != kUndecided) {
            m_streams.Append(m_target, bytes, n);
            return;
        }
        if (m_head.size() < kDomainLimit) {
            m_head.append(bytes, std::min(n, kDomainLimit - m_head.size()));
        }
        std::size_t from = 0;
        if (!m_atSeen) {
            const auto* at = static_cast<const char*>(std::memchr(bytes, '@', n));
            m_atSeen = at != nullptr;
            from = m_atSeen ? static_cast<std::size_t>(at - bytes) + 1 : n;
        }
        if (m_atSeen && m_domain.size() < kDomainLimit) {
            m_domain.append(bytes + from, std::min(n - from, kDomainLimit - m_domain.size()));
        }
        m_streams.Append(m_streams.Pending(), bytes, n);
        if (m_atSeen && m_domain.size() == kDomainLimit) {
            Decide(m_domain);
        }
    }

    // The line ends here.
    void End() {
        if (m_target == kUndecided) {
            Decide(m_atSeen ? m_domain : m_head);
        }
        Stream& s = m_streams[m_target];
        m_streams.Append(m_target, "\r\n", 2);
        ++s.lines;
        m_active = false;
    }

private:
    static constexpr std::size_t kUndecided = SIZE_MAX;
    void Decide(std::string_view domain) {
        const std::uint32_t bucket = m_buckets.table.Find(domain);
        m_target = bucket == DomainTable::kNone ? m_streams.Remainder() : bucket;
        m_streams.Move(m_streams.Pending(), m_target);
    }

    Streams& m_streams;
    const Buckets& m_buckets;
    bool m_active = false;
    std::string m_head;
    std::string m_domain;
    bool m_atSeen = false;
    std::size_t m_target = kUndecided;
};

// The line that begins at `p` in [p, end): where it stops (at its break, or `end`) and where its
// domain part begins (after the first "@", or at `p` when it has none). One scan finds both.
struct ScannedLine {
    const char* stop;
    const char* domain;
};
inline ScannedLine ScanLine(const char* p, const char* end) {
    const char* stop = FindLineBreakOrAt(p, end);
    if (stop < end && *stop == '@') {
        return {FindLineBreak(stop + 1, end), stop + 1};
    }
    return {stop, p};
}

// The stream that a line's domain part chooses by its first 255 bytes, exactly: its bucket, or
// `remainder`.
inline std::uint32_t StreamOf(const ScannedLine& line, const Buckets& buckets, std::uint32_t remainder) {
    const auto length = std::min<std::size_t>(static_cast<std::size_t>(line.stop - line.domain), kDomainLimit);
    const std::uint32_t bucket = buckets.table.Find({line.domain, length});
    return bucket == DomainTable::kNone ? remainder : bucket;
}

// At the start of the block [base, end), the long line that the blocks before it began goes on
// up to its break (a CR at the very end of what was read may still meet its LF). `next` is where
// the next line begins; or null when the line goes on past the block, whose rest (nothing, or
// that CR) is then moved to the front, `kept` bytes long, and which ends the line at the end of
// the input. (Values, not references to the reader's counters, keep those in registers.)
struct LongLineGoesOn {
    const char* next;
    std::size_t kept;
    std::int64_t linesEnded;
};
LongLineGoesOn GoOnWithLongLine(LongLine& longLine, char* base, const char* end, bool ended) {
    const char* stop = FindLineBreak(base, end);
    longLine.Feed(base, static_cast<std::size_t>(stop - base));
    if (stop == end || (!ended && MayBeHalfALineBreak(stop, end))) {
        const auto kept = static_cast<std::size_t>(end - stop);
        std::memmove(base, stop, kept);
        if (ended) {
            longLine.End();
        }
        return {nullptr, kept, ended ? 1 : 0};
    }
    longLine.End();
    return {PastListLineBreak(stop, end), 0, 1};
}

// Reads the next block behind the `kept` bytes at the front of `base` (a line begun in the block
// before) and goes on with a long line begun earlier, if there is one. `start` is where the
// block's own lines begin; or null when the long line takes the whole block, and `kept` is then
// what stays at the front. (Values again, for the reader's counters' sake.)
struct BlockRead {
    const char* start;
    const char* end;
    std::size_t kept;
    std::int64_t linesEnded;
    bool ended;
};
BlockRead ReadBlock(SplitInput& input, char* base, std::size_t kept, std::size_t readBlock, LongLine& longLine) {
    const std::size_t n = input.Read(base + kept, readBlock);
    const bool ended = n == 0;
    const char* const end = base + kept + n;
    if (!longLine.Active()) {
        return {base, end, kept, 0, ended};
    }
    const LongLineGoesOn on = GoOnWithLongLine(longLine, base, end, ended);
    return {on.next, end, on.kept, on.linesEnded, ended};
}

// A line longer than a block can hold goes on in pieces: of the `n` bytes at `bytes`, all but a
// last CR (which may begin a CR LF) go to the long line. Gives how many did.
std::size_t FeedLongLinePiece(LongLine& longLine, const char* bytes, std::size_t n) {
    const std::size_t take = MayBeHalfALineBreak(bytes + n - 1, bytes + n) ? n - 1 : n;
    longLine.Feed(bytes, take);
    return take;
}

// Where the last whole line of [cursor, end) ends (past its break), or `cursor` when there is
// none: a CR at the very end may still begin a CR LF.
const char* LastLineEnd(const char* cursor, const char* end) {
    const char* const last = end > cursor && MayBeHalfALineBreak(end - 1, end) ? end - 1 : end;
    for (const char* p = last; p > cursor;) {
        --p;
        if (*p == '\n' || *p == '\r') {
            return p + 1;
        }
    }
    return cursor;
}

// Moves every line of the input to the stream of its domain part's exact bytes, in input order.
// Lines break at CR LF, a lone CR or a lone LF, as `ForEachListLine` breaks them; one scan
// finds both the first "@" and the end of the line. A block is worked through up to its last
// whole line; the rest moves to the front and is read on. Gives the number of lines.
std::int64_t ReadOnOneThread(SplitInput& input, Streams& streams, LongLine& longLine, const Buckets& buckets,
                             const SplitLimits& limits) {
    const std::size_t readBlock = std::max<std::size_t>(limits.readBlock, 1);
    const std::size_t longLimit = std::max(limits.longLine, readBlock + 2);
    auto& progress = CurrentProgress();
    const auto remainder = static_cast<std::uint32_t>(streams.Remainder());
    std::vector<char> buffer(readBlock + longLimit);
    std::size_t kept = 0;
    std::int64_t loaded = 0;
    bool ended = false;
    while (!ended) {
        const BlockRead block = ReadBlock(input, buffer.data(), kept, readBlock, longLine);
        ended = block.ended;
        loaded += block.linesEnded;
        kept = block.kept;
        if (block.start == nullptr) {
            continue;
        }
        const char* const end = block.end;
        const char* cursor = block.start;
        while (cursor < end) {
            const ScannedLine line = ScanLine(cursor, end);
            if (!ended && (line.stop == end || MayBeHalfALineBreak(line.stop, end))) {
                break;  // the line goes on in the next block
            }
            streams.AppendLine(StreamOf(line, buckets, remainder), cursor,
                               static_cast<std::size_t>(line.stop - cursor));
            ++loaded;
            cursor = PastListLineBreak(line.stop, end);
        }
        kept = cursor < end ? static_cast<std::size_t>(end - cursor) : 0;
        if (kept > longLimit - readBlock && kept > 1) {
            const std::size_t take = FeedLongLinePiece(longLine, cursor, kept);
            cursor += take;
            kept -= take;
        }
        std::memmove(buffer.data(), cursor, kept);
        progress.lines.store(loaded, std::memory_order_relaxed);
    }
    return loaded;
}

// A block of whole lines for a worker thread, and its lines sorted by stream: for each stream
// the block has lines for, their bytes (each line and CR LF) in one piece, in input order.
struct SplitSlot : PoolJob {
    struct Group {
        std::uint32_t stream;
        std::uint32_t lines;
        std::size_t offset;  // in `sorted`
        std::size_t size;
    };
    std::unique_ptr<char[]> text;
    std::size_t capacity = 0;
    std::size_t begin = 0;  // the whole lines: text[begin, end)
    std::size_t end = 0;
    std::unique_ptr<char[]> sorted;
    std::size_t sortedCapacity = 0;
    std::vector<Group> groups;
    std::int64_t lines = 0;

    // Room for `size` bytes of text, the first `keep` of them kept.
    void Reserve(std::size_t size, std::size_t keep) {
        if (capacity < size) {
            std::unique_ptr<char[]> larger(new char[size]);
            if (keep > 0) {
                std::memcpy(larger.get(), text.get(), keep);
            }
            text = std::move(larger);
            capacity = size;
        }
    }
};

// What a worker thread keeps from block to block: the lines of the block, and per stream the
// bytes and lines it has in the block.
struct SortScratch {
    struct Line {
        std::uint32_t stream;
        std::uint32_t length;
        std::size_t start;
    };
    std::vector<Line> lines;
    std::vector<std::size_t> bytes;
    std::vector<std::uint32_t> count;
    std::vector<std::uint32_t> touched;
};

// Finds the stream of every line of the block, as `ReadOnOneThread` does, and sorts the lines
// by stream.
void SortBlock(SplitSlot& slot, SortScratch& scratch, const Buckets& buckets) {
    const auto remainder = static_cast<std::uint32_t>(buckets.entries.size());
    if (scratch.bytes.empty()) {
        scratch.bytes.assign(remainder + 1, 0);
        scratch.count.assign(remainder + 1, 0);
    }
    const char* const text = slot.text.get();
    const char* const end = text + slot.end;
    for (const char* p = text + slot.begin; p < end;) {
        const ScannedLine line = ScanLine(p, end);
        const std::uint32_t stream = StreamOf(line, buckets, remainder);
        const auto lineLength = static_cast<std::size_t>(line.stop - p);
        scratch.lines.push_back({stream, static_cast<std::uint32_t>(lineLength), static_cast<std::size_t>(p - text)});
        if (scratch.count[stream]++ == 0) {
            scratch.touched.push_back(stream);
        }
        scratch.bytes[stream] += lineLength + 2;
        p = PastListLineBreak(line.stop, end);
    }
    slot.groups.clear();
    std::size_t offset = 0;
    for (const std::uint32_t stream : scratch.touched) {
        const std::size_t size = scratch.bytes[stream];
        slot.groups.push_back({stream, scratch.count[stream], offset, size});
        scratch.bytes[stream] = offset;  // from here on: where its next line goes
        scratch.count[stream] = 0;
        offset += size;
    }
    if (slot.sortedCapacity < offset) {
        slot.sortedCapacity = std::max(offset, slot.sortedCapacity * 2);
        slot.sorted.reset(new char[slot.sortedCapacity]);
    }
    char* const sorted = slot.sorted.get();
    for (const SortScratch::Line& line : scratch.lines) {
        char* to = sorted + scratch.bytes[line.stream];
        std::memcpy(to, text + line.start, line.length);
        to[line.length] = '\r';
        to[line.length + 1] = '\n';
        scratch.bytes[line.stream] += line.length + 2;
    }
    for (const std::uint32_t stream : scratch.touched) {
        scratch.bytes[stream] = 0;
    }
    slot.lines = static_cast<std::int64_t>(scratch.lines.size());
    scratch.lines.clear();
    scratch.touched.clear();
}

// The blocks of a split on several threads: the workers find the streams of their lines, and
// the sorted lines are appended to the streams here, in input order.
class SortedBlocks {
public:
    SortedBlocks(Streams& streams, const Buckets& buckets, unsigned threads)
        : m_streams(streams),
          m_buckets(buckets),
          m_scratch(threads),
          m_pool(threads, [this](PoolJob& job, unsigned index) {
              SortBlock(static_cast<SplitSlot&>(job), m_scratch[index], m_buckets);
          }) {
        for (unsigned i = 0; i < threads + 2; ++i) {
            m_slots.push_back(std::make_unique<SplitSlot>());
            m_free.push_back(m_slots.back().get());
        }
    }

    // False when the system started no thread.
    bool Started() const { return m_pool.Threads() != 0; }

    // Reads the input in blocks cut after their last whole line, hands them to the workers and
    // passes a long line on after every block before it. Gives the number of lines.
    std::int64_t ReadAll(SplitInput& input, LongLine& longLine, const SplitLimits& limits) {
        const std::size_t readBlock = std::max<std::size_t>(limits.readBlock, 1);
        const std::size_t longPiece = std::max(limits.longLine, readBlock + 2) - readBlock;
        SplitSlot* current = TakeFree();
        std::size_t kept = 0;  // the start of a line, at the front of `current`
        bool ended = false;
        while (!ended) {
            current->Reserve(kept + readBlock, kept);
            char* const base = current->text.get();
            // As on one thread; every block before a long line is written already.
            const BlockRead block = ReadBlock(input, base, kept, readBlock, longLine);
            ended = block.ended;
            m_loaded += block.linesEnded;
            kept = block.kept;
            if (block.start == nullptr) {
                continue;
            }
            const char* const cut = ended ? block.end : LastLineEnd(block.start, block.end);
            if (cut > block.start) {
                kept = static_cast<std::size_t>(block.end - cut);
                current = HandOut(*current, block.start, cut, block.end, readBlock);
                continue;
            }
            kept = KeepUnfinishedLine(base, block.start, block.end, longLine, longPiece);
        }
        Drain();
        return m_loaded;
    }

private:
    // Hands the whole lines [begin, cut) of `slot` to the workers; gives the next slot, the rest
    // of the block, [cut, end), at its front and room for `readBlock` bytes behind it.
    SplitSlot* HandOut(SplitSlot& slot, const char* begin, const char* cut, const char* end, std::size_t readBlock) {
        SplitSlot* next = TakeFree();
        const auto rest = static_cast<std::size_t>(end - cut);
        next->Reserve(rest + readBlock, 0);
        std::memcpy(next->text.get(), cut, rest);
        const char* const base = slot.text.get();
        slot.begin = static_cast<std::size_t>(begin - base);
        slot.end = static_cast<std::size_t>(cut - base);
        m_inFlight.push_back(&slot);
        m_pool.Submit(slot);
        return next;
    }

    // Of a block without a whole line, keeps the unfinished line at the front of `base`, but
    // for a piece of a line too long to hold, which goes to the long line; gives what it keeps.
    std::size_t KeepUnfinishedLine(char* base, const char* cursor, const char* end, LongLine& longLine,
                                   std::size_t longPiece) {
        std::size_t kept = static_cast<std::size_t>(end - cursor);
        if (kept > longPiece && kept > 1) {
            Drain();  // the long line goes on after every line before it
            const std::size_t take = FeedLongLinePiece(longLine, cursor, kept);
            cursor += take;
            kept -= take;
        }
        std::memmove(base, cursor, kept);
        return kept;
    }

    // Appends the sorted lines of the first block in flight to the streams and frees its slot.
    void Deliver() {
        SplitSlot& slot = *m_inFlight.front();
        m_inFlight.pop_front();
        m_free.push_back(&slot);
        if (slot.failure) {
            std::rethrow_exception(slot.failure);
        }
        for (const SplitSlot::Group& group : slot.groups) {
            m_streams.AppendLines(group.stream, slot.sorted.get() + group.offset, group.size, group.lines);
        }
        m_loaded += slot.lines;
        m_progress.lines.store(m_loaded, std::memory_order_relaxed);
    }

    // Delivers the blocks at the front that are worked.
    void DeliverDone() {
        while (!m_inFlight.empty() && m_pool.Done(*m_inFlight.front())) {
            Deliver();
        }
    }

    // Delivers every block in flight.
    void Drain() {
        while (!m_inFlight.empty()) {
            m_pool.WaitFor(*m_inFlight.front());
            Deliver();
        }
    }

    // A free slot, once the blocks worked meanwhile are delivered (waiting for one if need be).
    SplitSlot* TakeFree() {
        DeliverDone();
        while (m_free.empty()) {
            m_pool.WaitFor(*m_inFlight.front());
            DeliverDone();
        }
        SplitSlot* slot = m_free.back();
        m_free.pop_back();
        return slot;
    }

    Streams& m_streams;
    const Buckets& m_buckets;
    // The slots and the scratch memory outlive the pool, whose threads may still be working on
    // some when a failure or a stop request unwinds.
    std::vector<SortScratch> m_scratch;
    std::vector<std::unique_ptr<SplitSlot>> m_slots;
    std::vector<SplitSlot*> m_free;
    WorkerPool m_pool;
    std::deque<SplitSlot*> m_inFlight;  // in input order
    std::int64_t m_loaded = 0;
    RunProgress& m_progress = CurrentProgress();
};

// `ReadOnOneThread` on several threads: this thread reads blocks and cuts them after their last
// whole line, the workers find the streams of their lines, and this thread appends the sorted
// lines to the streams in input order. A long line is passed on here, after every block before it.
std::int64_t ReadOnThreads(SplitInput& input, Streams& streams, LongLine& longLine, const Buckets& buckets,
                           const SplitLimits& limits, unsigned threads) {
    SortedBlocks blocks(streams, buckets, threads);
    if (!blocks.Started()) {
        return ReadOnOneThread(input, streams, longLine, buckets, limits);  // no thread could be started
    }
    return blocks.ReadAll(input, longLine, limits);
}

SplitCounts RunSplit(const SplitFiles& files, const Buckets& buckets, const SplitHooks& hooks,
                     const SplitLimits& limits, unsigned threads) {
    if (files.nameFile == "-") {
        // The bucket files are named after it; standard output has no name to give them.
        throw UsageError("NAME cannot be '-': the per-domain files are named after it");
    }
    SplitInput input(files.input);
    Streams streams(buckets.entries.size(), files, buckets, limits);
    LongLine longLine(streams, buckets);
    SplitCounts result;
    result.loaded = threads <= 1 ? ReadOnOneThread(input, streams, longLine, buckets, limits)
                                 : ReadOnThreads(input, streams, longLine, buckets, limits, threads);
    if (hooks.afterLoad) {
        hooks.afterLoad(result.loaded);
    }

    OutputSet outputs;
    std::size_t filled = 1;  // the remainder
    for (std::size_t b = 0; b < buckets.entries.size(); ++b) {
        filled += streams[b].lines != 0 ? 1 : 0;
    }
    outputs.Reserve(filled);
    for (std::size_t b = 0; b < buckets.entries.size(); ++b) {
        const std::int64_t lines = streams[b].lines;
        if (lines == 0) {
            continue;
        }
        ThrowIfStopRequested();
        const std::string& entry = *buckets.entries[b];
        const std::string name = BucketFileName(files.nameFile, entry, lines);
        if (entry.find_first_of("/\\") != std::string::npos) {
            // The name would lead out of the chosen folder.
            throw Error("Cannot create file " + name, FileRole::Output, name);
        }
        streams.Finish(b, outputs, name);
        result.moved += lines;
    }
    result.left = result.loaded - result.moved;
    if (hooks.afterBuckets) {
        hooks.afterBuckets(result);
    }
    streams.Finish(streams.Remainder(), outputs, files.reject);
    outputs.Commit();
    return result;
}

}  // namespace

std::string BucketFileName(std::string_view nameFile, std::string_view entry, std::int64_t count) {
    const auto n = static_cast<TextPos>(nameFile.size());
    std::string name(SubText(nameFile, 1, n - 4));
    name += '_';
    name += entry;
    name += '_';
    name += DecimalText(count);
    name += '.';
    name += SubText(nameFile, n - 2, 3);
    return name;
}

std::string_view SplitDomainPart(std::string_view line) {
    return SubText(line, FindText("@", line) + 1, 255);
}

SplitCounts DomainSplit(const SplitFiles& files, const std::vector<std::string>& commonDomains, const SplitHooks& hooks,
                        unsigned threads) {
    return DomainSplit(files, commonDomains, hooks, threads, SplitLimits{});
}

SplitCounts DomainSplit(const SplitFiles& files, const std::vector<std::string>& commonDomains, const SplitHooks& hooks,
                        unsigned threads, const SplitLimits& limits) {
    const Buckets buckets(commonDomains);
    return RunSplit(files, buckets, hooks, limits, PassThreads(threads));
}

}  // namespace quillmere
