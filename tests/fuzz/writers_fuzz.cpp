// The writers and the output set: what is written is exactly the lines, each followed by
// CR LF, and the bytes, as they are; the old file (reached directly or through a symbolic link)
// keeps every byte until the output is put in place, and for good when the writer or its set
// is abandoned; a file that is replaced keeps its permission bits; no temporary file is left
// either way; a second output on a file that a set writes already is refused; and once a set
// is gone its names are free again.
//
// Input: a byte that chooses the writers, a byte of options, a byte that asks for a long first
// line and sets its length, then segments separated by 0xFF. The first segment is the old content of
// the file; in each further one the first byte says how the rest is written (bit 0: as bytes,
// without a line break; bit 1: to the second output of a set).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "processing/files/line_file.h"
#include "processing/files/list_file.h"
#include "processing/files/output_set.h"
#include "processing/platform/errors.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

using namespace quillmere;
namespace fs = std::filesystem;

// The size of the writers' buffer: long first lines are made to end near it or go past it.
constexpr std::size_t kWriterBuffer = 256 * 1024;

enum class Kind { LineWriterAlone, ListWriterAlone, PairInSet, ListSave, TextSave, RefusedSecond };
constexpr int kKinds = 6;

struct Segment {
    bool bytes = false;   // written without a line break
    bool second = false;  // to the second output of a set
    std::string text;
};

// The bytes a segment adds to its file.
std::string Written(const Segment& segment) {
    return segment.bytes ? segment.text : segment.text + "\r\n";
}

std::optional<std::string> Content(const fs::path& path) {
    if (!fs::exists(path)) {
        return std::nullopt;
    }
    return fuzz::ReadFile(path);
}

template <class Writer>
void Write(Writer& writer, const Segment& segment) {
    if constexpr (std::is_same_v<Writer, LineWriter>) {
        segment.bytes ? writer.WriteBytes(segment.text) : writer.WriteLine(segment.text);
    } else {
        segment.bytes ? writer.WriteText(segment.text) : writer.WriteEntry(segment.text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const auto kind = static_cast<Kind>(data[0] % kKinds);
    const bool oldExists = data[1] & 1;
    const bool throughLink = data[1] & 2;
    const bool abandon = data[1] & 4;
    // Now and then a first line long enough to end near the end of the writers' buffer (1), or
    // as many bytes without a break (2), or more bytes than the buffer holds (3).
    const int padding = data[2] % 16 < 4 ? data[2] % 4 : 0;
    static constexpr mode_t kModes[] = {0644, 0600, 0664, 0750};
    const mode_t mode = kModes[(data[1] >> 5) & 3];
    const bool finishedNotCommitted = data[1] & 128;

    std::vector<std::string> parts{std::string()};
    for (std::size_t i = 3; i < size; ++i) {
        if (data[i] == 0xFF) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    const std::string old = parts[0];
    std::vector<Segment> segments;
    if (padding != 0) {
        const std::size_t length = (padding == 3 ? kWriterBuffer + 1 : kWriterBuffer - 256) + data[2];
        segments.push_back({padding != 1, false, std::string(length, 'p')});
    }
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        const unsigned char how = part.empty() ? 0 : static_cast<unsigned char>(part[0]);
        segments.push_back({(how & 1) != 0, (how & 2) != 0, part.empty() ? part : part.substr(1)});
    }

    const fs::path folder = fuzz::ScratchFolder::Fresh("out");
    const fs::path target = folder / "a.txt";
    const fs::path second = folder / "b.txt";
    const std::string name = (throughLink ? folder / "link.txt" : target).string();
    if (oldExists) {
        fuzz::WriteFile(target, old);
        FUZZ_CHECK(::chmod(target.c_str(), mode) == 0);
    }
    if (throughLink) {
        fs::create_symlink("a.txt", name);
    }
    const std::optional<std::string> before = Content(target);
    // Until the outputs are put in place, the old file is as it was and no new one is there.
    const auto unchanged = [&] {
        FUZZ_CHECK(Content(target) == before);
        FUZZ_CHECK(!fs::exists(second));
    };

    std::string expected;
    std::string expectedSecond;
    // Saving a whole list always completes; the writers and sets complete unless abandoned.
    const bool completed = kind == Kind::ListSave || kind == Kind::TextSave || !abandon;
    switch (kind) {
        case Kind::LineWriterAlone:
        case Kind::ListWriterAlone: {
            const auto run = [&](auto& writer) {
                for (const Segment& segment : segments) {
                    Write(writer, segment);
                    expected += Written(segment);
                }
                unchanged();
                if (!abandon) {
                    writer.Close();
                }
            };
            if (kind == Kind::LineWriterAlone) {
                LineWriter writer(name);
                run(writer);
            } else {
                ListFileWriter writer(name);
                run(writer);
            }
            break;
        }
        case Kind::PairInSet: {
            OutputSet outputs;
            LineWriter first(outputs, name);
            ListFileWriter other(outputs, second.string());
            for (const Segment& segment : segments) {
                if (segment.second) {
                    Write(other, segment);
                    expectedSecond += Written(segment);
                } else {
                    Write(first, segment);
                    expected += Written(segment);
                }
            }
            unchanged();
            first.Close();
            if (abandon && !finishedNotCommitted) {
                break;  // the second output is never finished
            }
            other.Close();
            unchanged();
            if (!abandon) {
                outputs.Commit();
            }
            break;
        }
        case Kind::ListSave:
        case Kind::TextSave: {
            std::vector<std::string> lines;
            std::string text;
            for (const Segment& segment : segments) {
                lines.push_back(segment.text);
                text += segment.text;
                expected += segment.text + "\r\n";
            }
            if (kind == Kind::ListSave) {
                ListSaveFile(lines, name);
            } else {
                TextSaveFile(text, name);
                expected = text;
            }
            break;
        }
        case Kind::RefusedSecond: {
            OutputSet outputs;
            LineWriter first(outputs, name);
            // The same file under another name: the link's target, or the name spelled anew.
            const std::string again = throughLink ? target.string() : (folder / "." / "a.txt").string();
            for (const std::string& other : {name, again}) {
                try {
                    ListFileWriter refused(outputs, other);
                    FUZZ_CHECK(false && "a second output on one file is refused");
                } catch (const Error& error) {
                    FUZZ_CHECK(std::string(error.what()) == "Cannot create file " + other);
                }
                try {
                    LineWriter refused(other);
                    FUZZ_CHECK(false && "a writer of its own on a file a set writes is refused");
                } catch (const IoError& error) {
                    FUZZ_CHECK(error.code() == kSharingConflictCode);
                }
            }
            for (const Segment& segment : segments) {
                Write(first, segment);
                expected += Written(segment);
            }
            unchanged();
            if (!abandon) {
                first.Close();
                outputs.Commit();
            }
            break;
        }
    }

    FUZZ_CHECK(!fuzz::HoldsTemporaryFile(folder));
    if (throughLink) {
        FUZZ_CHECK(fs::is_symlink(fs::symlink_status(name)) && fs::read_symlink(name) == "a.txt");
    }
    if (completed) {
        FUZZ_CHECK(Content(target) == expected);
        FUZZ_CHECK(kind != Kind::PairInSet || Content(second) == expectedSecond);
        struct stat info {};
        FUZZ_CHECK(::stat(target.c_str(), &info) == 0);
        FUZZ_CHECK(!oldExists || (info.st_mode & 07777) == mode);
    } else {
        unchanged();
    }
    // Nothing holds the names any more: a new writer may take them, and abandoning it changes nothing.
    const std::optional<std::string> now = Content(target);
    {
        OutputSet outputs;
        const OutputId first = outputs.Open(name);
        outputs.Open(second.string());
        FUZZ_CHECK(::write(outputs.Descriptor(first), "never put in place", 18) == 18);
    }
    FUZZ_CHECK(Content(target) == now);
    FUZZ_CHECK(!fuzz::HoldsTemporaryFile(folder));
    return 0;
}
