// An output written whole from memory: put in place only when complete, refused as every
// output is, and never refused for a stop request that a cancelled command left behind.
#include "processing/files/whole_file.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>

#include "processing/files/line_file.h"
#include "processing/platform/stop_request.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::CaughtError;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Sorted because a directory iterator gives its entries in no fixed order. The list takes in
// whatever is in the folder, so a leftover scratch file would show.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(testing::NameOf(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WholeFile, WritesTheBytesAsTheyAre) {
    TempDir dir;
    const std::string old = dir.File("old.csv");
    // Longer than the text that replaces it, so that any old bytes left at the end would be
    // noticed.
    WriteBytes(old, "a much longer old content than the new one\r\n");
    struct Row {
        const char* name;
        std::string file;
        std::string bytes;
    };
    // The binary row is built with its length of 16, since a plain literal would end at the first
    // NUL. In the large row, "end" after 600 KiB shows that the last bytes arrive as well.
    const Row rows[] = {
        {"a new file", dir.File("new.csv"), "domain,lines\nqq.com,1\n"},
        {"over a longer file", old, "short\n"},
        {"no bytes", dir.File("empty.csv"), ""},
        {"NUL, CR and Ctrl-Z", dir.File("binary.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"more than a buffer", dir.File("big.csv"), std::string(600 * 1024, 'x') + "end"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteWholeFile(row.file, row.bytes);
        EXPECT_EQ(ReadBytes(row.file), row.bytes);
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"big.csv", "binary.png", "empty.csv", "new.csv", "old.csv"}));
}

TEST(WholeFile, WritesAfterAStopRequestOfAnotherCommand) {
    TempDir dir;
    // The request is still pending when the write starts, and the write must go through
    // regardless.
    RequestStop(2);
    EXPECT_NO_THROW(WriteWholeFile(dir.File("table.csv"), "domain,lines\n"));
    // The request is shared by the whole process, so it is cleared before other tests run.
    // EXPECT_NO_THROW does not leave the test on failure, so this line is reached either way.
    ClearStopRequest();
    EXPECT_EQ(ReadBytes(dir.File("table.csv")), "domain,lines\n");
}

TEST(WholeFile, AFailureLeavesTheOldFileAndNamesTheOutput) {
    TempDir dir;
    const std::string held = dir.File("held.csv");
    WriteBytes(held, "old\n");
    // Keeps held.csv open as an input while the rows below run, which is what makes the second row
    // fail.
    LineReader reader(held);
    struct Row {
        const char* name;
        std::string file;
        const char* message;
    };
    // On Linux, writing to /dev/full fails for lack of space, which is error 28. That row
    // therefore tests a failure during the write and not at the opening.
    const Row rows[] = {
        {"a missing folder", dir.File("no/table.csv"), "Invalid filename"},
#ifdef _WIN32
        {"a file this process has open", held, "I/O error 32"},  // the sharing violation
#else
        {"a file this process has open", held, "I/O error 16"},
        {"a write that fails", "/dev/full", "I/O error 28"},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const IoError error = CaughtError<IoError>([&] { WriteWholeFile(row.file, "domain,lines\n"); });
        EXPECT_EQ(std::string(error.what()), row.message);
        EXPECT_EQ(error.file(), row.file);
        EXPECT_EQ(error.role(), FileRole::Output);
    }
    // Closed after the last row, so that the file stays open for as long as the rows need it.
    reader.Close();
    EXPECT_EQ(ReadBytes(held), "old\n");
    // No scratch file remains, and the missing folder was not created on the way.
    EXPECT_EQ(Names(dir), std::vector<std::string>{"held.csv"});
}

}  // namespace
}  // namespace quillmere
