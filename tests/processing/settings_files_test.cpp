/*
 * Checks how two files are read and written: an INI-style settings file with three suffix texts,
 * and a plain list of domains. The tests put raw bytes into a temporary folder, call a load or
 * store function, and compare the returned text or the bytes left on disk. The refusal of locked
 * files takes two tests working as a pair. One sets up folders and permissions and starts the
 * other in a child process, where the stores are tried, then checks the bytes after the child has
 * ended.
 */
#include "processing/settings/settings_files.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "processing/files/list_file.h"
#include "processing/platform/errors.h"
#include "processing/settings/builtin_lists.h"
#include "tests/support/error_of.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::ErrorOf;
using testing::Exists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Builds the whole file expected when it holds nothing but the [config] section and these three
// keys, in this order and with CR LF line ends. SettingsText("a", "b", "c") gives the four lines
// [config], twoname=a, threename=b and fourname=c.
std::string SettingsText(std::string_view two, std::string_view three, std::string_view four) {
    return "[config]\r\ntwoname=" + std::string(two) + "\r\nthreename=" + std::string(three) +
           "\r\nfourname=" + std::string(four) + "\r\n";
}

TEST(SettingsFiles, ProgramFolderHoldsTheRunningExecutable) {
    const std::string folder = ProgramFolder();
    // Stops here on an empty string, because back() on one is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The file name is appended directly, which relies on the closing slash checked above.
    // fs::equivalent compares the files themselves and not their spelling, so a symbolic link in
    // either path does no harm. The test binary must be named processing_tests for this to hold.
    EXPECT_TRUE(fs::equivalent(folder + "processing_tests", "/proc/self/exe"));
}

TEST(SettingsFiles, FirstStartReadsBuiltinsAndStoreCreatesBothFiles) {
    TempDir dir;
    const std::string settings = dir.File(std::string(kSettingsFileName));
    const std::string domains = dir.File(std::string(kDomainListFileName));

    const SuffixTexts texts = LoadSuffixTexts(settings);
    EXPECT_EQ(texts.two, kBuiltinSuffixText2);
    EXPECT_EQ(texts.three, kBuiltinSuffixText3);
    EXPECT_EQ(texts.four, kBuiltinSuffixText4);
    // A missing list is nullopt, which differs from an empty list file: that one loads as an empty
    // text.
    EXPECT_EQ(LoadDomainListText(domains), std::nullopt);
    // Loading must not create anything; the files appear with the first store.
    EXPECT_FALSE(Exists(settings));
    EXPECT_FALSE(Exists(domains));

    StoreSuffixTexts(settings, texts);
    StoreDomainListText(domains, BuiltinCommonDomainText());
    EXPECT_EQ(ReadBytes(settings),
              "[config]\r\ntwoname=.cn#.tv#.gs#.hk#.tw#.cc#.sg#.jp\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\n"
              "fourname=.info#.name\r\n");
    const std::string stored = ReadBytes(domains);
    EXPECT_EQ(stored, BuiltinCommonDomainText());
    // Splitting the stored text has to give the built-in entries again, so the line breaks written
    // between them neither add nor lose an entry.
    EXPECT_EQ(MemoEntries(stored), BuiltinCommonDomains());
    EXPECT_TRUE(stored.ends_with("\r\n"));
}

TEST(SettingsFiles, LoadTakesWhatTheFileHoldsAndBuiltinsForTheRest) {
    struct Row {
        const char* name;
        std::string file;
        SuffixTexts expected;
    };
    // Values count only inside [config]: in the row with foreign sections, twoname=no under [x]
    // and threename=no under [y] are passed over and the built-in texts come back. A key with
    // nothing after the equals sign yields an empty text, not the built-in one. The value of 3000
    // characters comes back as its first 2047.
    const Row rows[] = {
        {"only twoname",
         "[config]\r\ntwoname=.uk\r\n",
         {".uk", std::string(kBuiltinSuffixText3), std::string(kBuiltinSuffixText4)}},
        {"an empty value is no missing key",
         "[config]\r\nthreename=\r\n",
         {std::string(kBuiltinSuffixText2), "", std::string(kBuiltinSuffixText4)}},
        {"names in capitals and mixed case", "[CONFIG]\r\nTWONAME=a\r\nThreeName=b\r\nfourNAME=c\r\n", {"a", "b", "c"}},
        {"foreign sections and keys",
         "[x]\r\ntwoname=no\r\n[config]\r\nother=1\r\nfourname=d\r\n[y]\r\nthreename=no\r\n",
         {std::string(kBuiltinSuffixText2), std::string(kBuiltinSuffixText3), "d"}},
        {"a long value is cut",
         "[config]\r\nfourname=" + std::string(3000, 'x') + "\r\n",
         {std::string(kBuiltinSuffixText2), std::string(kBuiltinSuffixText3), std::string(2047, 'x')}},
    };
    TempDir dir;
    const std::string settings = dir.File(std::string(kSettingsFileName));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteBytes(settings, row.file);
        const SuffixTexts texts = LoadSuffixTexts(settings);
        EXPECT_EQ(texts.two, row.expected.two);
        EXPECT_EQ(texts.three, row.expected.three);
        EXPECT_EQ(texts.four, row.expected.four);
        // Loading leaves the file as it was, even where keys were missing or a value was cut.
        EXPECT_EQ(ReadBytes(settings), row.file);
    }
}

TEST(SettingsFiles, StoreKeepsEveryForeignLineByteForByte) {
    TempDir dir;
    const std::string settings = dir.File(std::string(kSettingsFileName));
    // A GBK comment ("中文注释"), foreign sections and a foreign key, mixed line ends.
    const std::string head = "; \xD6\xD0\xCE\xC4\xD7\xA2\xCA\xCD\r\n[Other]\r\nkey=\xC4\xE3\xBA\xC3\r\n[config]\r\n";
    // The tail begins with an empty line, uses a bare LF and has no final break, so any tidying of
    // line ends or blank lines would show up in the comparison.
    const std::string tail = "\r\n[tail]\nx = y";
    WriteBytes(settings, head + "TwoName=old\r\nextra=1\r\n" + tail);
    StoreSuffixTexts(settings, {"a", "", "c"});
    // The existing key is changed in place and keeps its own spelling, TwoName. The two missing
    // keys go after extra=1, the last line with content in the section, and so before the empty
    // line that precedes [tail].
    EXPECT_EQ(ReadBytes(settings), head + "TwoName=a\r\nextra=1\r\nthreename=\r\nfourname=c\r\n" + tail);
    const SuffixTexts texts = LoadSuffixTexts(settings);
    EXPECT_EQ(texts.two, "a");
    // An empty text is stored as a key without a value, so it loads as empty again and does not
    // fall back to the built-in text.
    EXPECT_EQ(texts.three, "");
    EXPECT_EQ(texts.four, "c");
}

TEST(SettingsFiles, DomainListIsReadAsTextControlText) {
    struct Row {
        const char* name;
        std::string file;
        std::string text;
        std::string storedBack;  // the file after storing the text, then loading and storing again
    };
    // LF and lone CR become CR LF on loading, while a missing final break stays missing. The NUL
    // row needs its explicit length: 7 bytes for a.com with its break, 1 for the NUL and 7 for
    // b.com make 15, whereas a plain literal would end at the NUL.
    const Row rows[] = {
        {"empty", "", "", ""},
        {"LF line ends", "a.com\nb.com\n", "a.com\r\nb.com\r\n", "a.com\r\nb.com\r\n"},
        {"CR line ends, no final break", "a.com\rb.com", "a.com\r\nb.com", "a.com\r\nb.com"},
        {"CR LF with a final break", "a.com\r\nb.com\r\n", "a.com\r\nb.com\r\n", "a.com\r\nb.com\r\n"},
        {"NUL ends the text", std::string("a.com\r\n\0b.com\r\n", 15), "a.com\r\n", "a.com\r\n"},
    };
    TempDir dir;
    const std::string domains = dir.File(std::string(kDomainListFileName));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteBytes(domains, row.file);
        const auto text = LoadDomainListText(domains);
        EXPECT_EQ(text, row.text);
        // If loading failed, the word "unread" is stored instead, so the row fails on its bytes
        // and the loop goes on.
        StoreDomainListText(domains, text.value_or("unread"));
        EXPECT_EQ(ReadBytes(domains), row.storedBack);
        // Text that has been loaded once is already in its final form, so a further round changes
        // nothing.
        EXPECT_EQ(LoadDomainListText(domains), row.text);
    }
}

TEST(SettingsFiles, ADomainListFolderCountsAsNoFile) {
    TempDir dir;
    const std::string domains = dir.File(std::string(kDomainListFileName));
    fs::create_directory(domains);
    EXPECT_EQ(LoadDomainListText(domains), std::nullopt);
    // Loading treats the folder as an absent file, but a store has to report it, and the folder
    // must survive the attempt.
    EXPECT_EQ(ErrorOf([&] { StoreDomainListText(domains, "a.com\r\n"); }), "Cannot create file " + domains);
    EXPECT_TRUE(fs::is_directory(domains));
}

// Carries the path of the prepared folder from the parent test to the child process.
constexpr const char* kLockedFolderVariable = "QUILLMERE_LOCKED_FOLDER";

// Started by LockedFilesRefuseTheStoreAndKeepTheirBytes, as the user nobody when the tests
// run as root, on the folder it names in QUILLMERE_LOCKED_FOLDER.
TEST(SettingsFilesLocked, DISABLED_RunAsAnotherUser) {
    // Building a std::string from a null pointer is undefined, so the assertion has to come before
    // the paths are put together.
    const char* folder = std::getenv(kLockedFolderVariable);
    ASSERT_NE(folder, nullptr) << "runs only when started by the test that prepares its folder";
    const std::string open = std::string(folder) + "/open/";
    const std::string closed = std::string(folder) + "/closed/";

    // A read-only settings file: the first key fails, and the file stays.
    EXPECT_EQ(ErrorOf([&] { StoreSuffixTexts(open + "mirevant.ini", {}); }),
              "Unable to write to " + open + "mirevant.ini");
    // No settings file in a folder that takes no new files.
    EXPECT_EQ(ErrorOf([&] { StoreSuffixTexts(closed + "missing.ini", {}); }),
              "Unable to write to " + closed + "missing.ini");
    // A writable settings file in such a folder is written all the same.
    StoreSuffixTexts(closed + "mirevant.ini", {"a", "b", "c"});

    // The folder itself accepts new files, so putting a new file in place of the read-only one
    // would be possible; the store has to refuse because of the mode of the file.
    EXPECT_EQ(ErrorOf([&] { StoreDomainListText(open + "tolbrick.ini", "new\r\n"); }),
              "Cannot create file " + open + "tolbrick.ini");
    // A list that exists but cannot be read is an error, unlike a missing one, which loads as
    // nullopt.
    EXPECT_EQ(ErrorOf([&] { LoadDomainListText(open + "unreadable.ini"); }),
              "Cannot open file " + open + "unreadable.ini");
    EXPECT_EQ(ErrorOf([&] { StoreDomainListText(closed + "tolbrick.ini", "new\r\n"); }),
              "Cannot create file " + closed + "tolbrick.ini");
}

// Root may write read-only files, and the tests run as root on CI: there the stores run as
// the user nobody in a child process.
TEST(SettingsFiles, LockedFilesRefuseTheStoreAndKeepTheirBytes) {
    TempDir dir;
    const fs::path open = dir.Path() / "open", closed = dir.Path() / "closed";
    // The other user needs read and search rights on the outer folder to reach the two inside it.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(open);
    fs::create_directory(closed);
    // Everyone may create files here, so the outcome in this folder depends on the modes of the
    // files alone.
    fs::permissions(open, fs::perms::all);
    const std::string settings = "; \xD6\xD0\xCE\xC4\r\n[config]\r\ntwoname=keep\r\n";
    WriteBytes(open / "mirevant.ini", settings);
    WriteBytes(open / "tolbrick.ini", "old.com\r\n");
    WriteBytes(open / "unreadable.ini", "old.com\r\n");
    // This file has to be written before the folder loses its write permission further down.
    WriteBytes(closed / "mirevant.ini", "[config]\r\ntwoname=old\r\n");
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(open / "mirevant.ini", readOnly);
    fs::permissions(open / "tolbrick.ini", readOnly);
    fs::permissions(open / "unreadable.ini", fs::perms::none);
    fs::permissions(closed / "mirevant.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                 fs::perms::group_write | fs::perms::others_read |
                                                 fs::perms::others_write);
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    const auto result =
        testing::RunDisabledTestsAsNobody("SettingsFilesLocked.*", kLockedFolderVariable, dir.Path().string());
    // Removing the files inside needs write permission on the folder, so the owner gets it back
    // before the temporary folder is cleaned up.
    fs::permissions(closed, fs::perms::owner_all);

    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // A filter that matches no test also ends with status 0, so the output must show that one test
    // really ran and passed.
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    EXPECT_EQ(ReadBytes(open / "mirevant.ini"), settings);
    EXPECT_EQ(ReadBytes(open / "tolbrick.ini"), "old.com\r\n");
    // Only twoname=old was there before; the store changed it and added the other two keys.
    EXPECT_EQ(ReadBytes(closed / "mirevant.ini"), SettingsText("a", "b", "c"));
    EXPECT_FALSE(Exists(closed / "missing.ini"));
    EXPECT_FALSE(Exists(closed / "tolbrick.ini"));
    // No scratch file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(open), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace quillmere
