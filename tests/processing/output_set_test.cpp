// An output set commits all of its outputs or none: renames made to fail through the native
// layer's hook at every step leave every old file as it was, and no name of the set's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processing/files/file_handle.h"
#include "processing/files/output_set.h"
#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ErrorOf;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Fails the `failing`-th rename from its start on (0: none) with `code`, and counts them all.
class RenameFault {
public:
    RenameFault(int failing, int code) {
        SetRenameHook([this, failing, code](const std::string&, const std::string&) {
            return ++m_renames == failing ? code : 0;
        });
    }
    ~RenameFault() { SetRenameHook({}); }
    RenameFault(const RenameFault&) = delete;
    RenameFault& operator=(const RenameFault&) = delete;
    int Renames() const { return m_renames; }

private:
    int m_renames = 0;
};

// Three outputs, two of which replace files, written and finished.
void WriteThree(OutputSet& outputs, const TempDir& dir) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        const OutputId id = outputs.Open(dir.File(name));
        ASSERT_TRUE(WriteAll(outputs.Descriptor(id), std::string("new ") + name));
        outputs.Finish(id);
    }
}

TEST(OutputSet, ARenameThatFailsAtAnyStepLeavesEveryOutputOld) {
    int renames = 0;
    {
        TempDir dir;
        RenameFault count(0, 0);
        OutputSet outputs;
        WriteThree(outputs, dir);
        outputs.Commit();
        renames = count.Renames();
    }
    ASSERT_GE(renames, 3);  // one for each output, then the journal's last step
    for (int failing = 1; failing <= renames; ++failing) {
        SCOPED_TRACE("rename " + std::to_string(failing) + " of " + std::to_string(renames));
        TempDir dir;
        WriteBytes(dir.File("a.txt"), "old a");
        WriteBytes(dir.File("b.txt"), "old b");
        {
            RenameFault fault(failing, kAccessDeniedCode);
            OutputSet outputs;
            WriteThree(outputs, dir);
            EXPECT_EQ(ErrorOf<IoError>([&] { outputs.Commit(); }), "File access denied");
        }
        EXPECT_EQ(ReadBytes(dir.File("a.txt")), "old a");
        EXPECT_EQ(ReadBytes(dir.File("b.txt")), "old b");
        EXPECT_EQ(testing::FilesIn(dir.Path()), (testing::Files{{"a.txt", "old a"}, {"b.txt", "old b"}}));
    }
}

// A check before the first rename finds an output that cannot be put in place; nothing is.
TEST(OutputSet, AFolderInThePlaceOfAnOutputStopsTheCommitBeforeAnyRename) {
    TempDir dir;
    WriteBytes(dir.File("a.txt"), "old a");
    RenameFault count(0, 0);
    OutputSet outputs;
    WriteThree(outputs, dir);
    std::filesystem::create_directory(testing::PathOf(dir.File("c.txt")));
    EXPECT_EQ(ErrorOf<IoError>([&] { outputs.Commit(); }), FileErrorMessage(kIsFolderCode, true));
    EXPECT_EQ(count.Renames(), 0);
    EXPECT_EQ(ReadBytes(dir.File("a.txt")), "old a");
}

#ifndef _WIN32
// One folder named two ways (its own name, and a link to it that an output's name goes
// through) is one folder of the set: one journal, one lock, and the commit succeeds.
TEST(OutputSet, AFolderReachedThroughALinkAndByItsNameIsOneFolder) {
    TempDir dir;
    std::filesystem::create_directory(testing::PathOf(dir.File("real")));
    std::filesystem::create_directory_symlink("real", testing::PathOf(dir.File("link")));
    WriteBytes(dir.File("real/a.txt"), "old a");
    OutputSet outputs;
    for (const char* name : {"real/a.txt", "link/b.txt"}) {
        const OutputId id = outputs.Open(dir.File(name));
        ASSERT_TRUE(WriteAll(outputs.Descriptor(id), std::string("new ") + name));
        outputs.Finish(id);
    }
    outputs.Commit();
    EXPECT_EQ(testing::FilesIn(testing::PathOf(dir.File("real"))),
              (testing::Files{{"a.txt", "new real/a.txt"}, {"b.txt", "new link/b.txt"}}));
}
#endif

TEST(OutputSet, OneOutputAtMostIsStandardOutput) {
    OutputSet outputs;
    outputs.Open("-");
    EXPECT_EQ(ErrorOf<Error>([&] { outputs.Open("-"); }), "only one output can be standard output ('-')");
}

}  // namespace
}  // namespace quillmere
