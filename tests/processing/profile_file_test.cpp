/*
 * Pins how settings in INI text are found and changed, first on strings in memory and then on
 * files in a temporary folder. ProfileValue looks a key up and ProfileWithValue returns the whole
 * text with one key set; the edited text is fed back to the lookup, so the two must agree on
 * sections, names and blanks. ReadProfileString and WriteProfileString are held to the same format
 * on disk. They differ on failure: reading falls back to the given default, while writing reports
 * an error that names the path.
 */
#include "processing/settings/profile_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "processing/platform/errors.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ErrorOf;
using testing::Exists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(ProfileValue, FindsKeysByTheIniRules) {
    struct Row {
        const char* name;
        std::string_view text;
        std::string_view key;
        // nullopt means the key was not found; an empty string means it is there with nothing
        // after the "=".
        std::optional<std::string> expected;
    };
    // Blanks around the value go first, then one matching pair of quotes, so blanks inside the
    // quotes survive: "\" .cn \"" gives " .cn ". A lone quote is first and last character at once
    // and must not count as a pair. Only the first section of a name is searched, which is why
    // twoname in a second [config] is not found. "[other" without its bracket leaves [config] in
    // force, so the key below it still belongs there.
    const Row rows[] = {
        {"plain", "[config]\r\ntwoname=.cn#.tv\r\n", "twoname", ".cn#.tv"},
        {"empty file", "", "twoname", std::nullopt},
        {"missing section", "[other]\r\ntwoname=x\r\n", "twoname", std::nullopt},
        {"missing key", "[config]\r\ntwoname=x\r\n", "threename", std::nullopt},
        {"empty value", "[config]\r\ntwoname=\r\n", "twoname", ""},
        {"names in mixed case", "[CoNFIG]\r\nTwoName=x\r\n", "twoname", "x"},
        {"LF line ends, no final break", "[config]\ntwoname=x\nthreename=y", "threename", "y"},
        {"blanks around names and value", "  [ config ]  \r\n\t twoname = .cn \t\r\n", "twoname", ".cn"},
        {"one pair of quotes goes", "[config]\r\ntwoname=\" .cn \"\r\n", "twoname", " .cn "},
        {"single quotes too", "[config]\r\ntwoname='x'\r\n", "twoname", "x"},
        {"unmatched quotes stay", "[config]\r\ntwoname=\"x'\r\n", "twoname", "\"x'"},
        {"a lone quote stays", "[config]\r\ntwoname=\"\r\n", "twoname", "\""},
        {"\"=\" inside the value", "[config]\r\ntwoname=a=b\r\n", "twoname", "a=b"},
        {"key of another section", "[other]\r\ntwoname=x\r\n[config]\r\nfourname=y\r\n", "twoname", std::nullopt},
        {"key before any section", "twoname=x\r\n[config]\r\n", "twoname", std::nullopt},
        {"commented key", "[config]\r\n;twoname=x\r\n", "twoname", std::nullopt},
        {"first of two keys", "[config]\r\ntwoname=a\r\nTWONAME=b\r\n", "twoname", "a"},
        {"first of two sections", "[config]\r\na=1\r\n[config]\r\ntwoname=b\r\n", "twoname", std::nullopt},
        {"line without \"=\" is no key", "[config]\r\ntwoname\r\ntwoname=x\r\n", "twoname", "x"},
        {"unclosed bracket opens no section", "[config]\r\n[other\r\ntwoname=x\r\n", "twoname", "x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ProfileValue(row.text, "config", row.key), row.expected);
    }
}

TEST(ProfileValue, ReadsAtMost2047Bytes) {
    // The value is 2050 bytes long; the last three are cut off without an error.
    const std::string value = std::string(2047, 'a') + "bcd";
    EXPECT_EQ(ProfileValue("[config]\r\ntwoname=" + value + "\r\n", "config", "twoname"), std::string(2047, 'a'));
}

TEST(ProfileWithValue, ChangesOnlyTheKeysLine) {
    struct Row {
        const char* name;
        std::string_view text;
        std::string_view key;
        std::string_view value;
        std::string_view expected;
    };
    // Everything left of the "=" is kept and everything after it is replaced: "  TwoName = old"
    // becomes "  TwoName =.cn", without the blank that followed the sign. The written line ends in
    // CR LF even among LF lines, whose own breaks stay. A new key goes above the blank lines that
    // close its section, and an unbroken last line gets its break first, or the new text would run
    // on from it.
    const Row rows[] = {
        {"new file", "", "twoname", ".cn", "[config]\r\ntwoname=.cn\r\n"},
        {"replaced in place, spelling and the rest kept", "; note\r\n[Config]\r\n  TwoName = old\r\nthreename=t\r\n",
         "twoname", ".cn", "; note\r\n[Config]\r\n  TwoName =.cn\r\nthreename=t\r\n"},
        {"replaced line ends in CR LF, LF lines stay", "[config]\ntwoname=old\nx=1\n", "twoname", "",
         "[config]\ntwoname=\r\nx=1\n"},
        {"replaced last line without break", "[config]\r\ntwoname=old", "twoname", "v", "[config]\r\ntwoname=v\r\n"},
        {"added after the section's last filled line", "[config]\r\ntwoname=a\r\n\r\n[other]\r\nk=1\r\n", "threename",
         "v", "[config]\r\ntwoname=a\r\nthreename=v\r\n\r\n[other]\r\nk=1\r\n"},
        {"added to a section that ends the file unbroken", "[config]\r\ntwoname=a", "threename", "v",
         "[config]\r\ntwoname=a\r\nthreename=v\r\n"},
        {"added to an empty section", "[config]\n[other]\n", "twoname", "v", "[config]\ntwoname=v\r\n[other]\n"},
        {"section added at the end", "[other]\r\nk=1\r\n", "twoname", "v",
         "[other]\r\nk=1\r\n[config]\r\ntwoname=v\r\n"},
        {"section added after an unbroken last line", "[other]\nk=1", "twoname", "v",
         "[other]\nk=1\r\n[config]\r\ntwoname=v\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string result = ProfileWithValue(row.text, "config", row.key, row.value);
        EXPECT_EQ(result, row.expected);
        // This holds because no value here has outer blanks or quotes, which the lookup strips.
        // The empty value must come back as "", not as nullopt.
        EXPECT_EQ(ProfileValue(result, "config", row.key), std::string(row.value));
    }
}

TEST(ProfileFile, ReadingAMissingFileGivesTheDefaultAndCreatesNothing) {
    TempDir dir;
    const std::string path = dir.File("settings.ini");
    EXPECT_EQ(ReadProfileString(path, "config", "twoname", "default"), "default");
    EXPECT_FALSE(Exists(path));
    // A folder under the file's name cannot be read as a file; that too gives the default instead
    // of an error.
    std::filesystem::create_directory(path);
    EXPECT_EQ(ReadProfileString(path, "config", "twoname", "default"), "default");
}

TEST(ProfileFile, WritingReplacesTheFileAndKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, "[config]\r\ntwoname=old\r\n");
    // Mode 0640 differs from the 0644 a new file commonly gets, so a replacement that did not take
    // over the old mode would show. It is set after WriteBytes because the file must exist first.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    WriteProfileString(path, "config", "twoname", "new");
    EXPECT_EQ(ReadBytes(path), "[config]\r\ntwoname=new\r\n");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
    // The scratch file is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

// The write has to land on the link's target. Moving a new file onto the link's own name would
// turn the link into a plain file and leave real.ini without the key.
TEST(ProfileFile, WritingThroughALinkKeepsTheLink) {
    TempDir dir;
    WriteBytes(dir.File("real.ini"), "[config]\r\n");
    std::filesystem::create_symlink(dir.File("real.ini"), dir.File("link.ini"));
    WriteProfileString(dir.File("link.ini"), "config", "twoname", "x");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ini")));
    EXPECT_EQ(ReadBytes(dir.File("real.ini")), "[config]\r\ntwoname=x\r\n");
}

TEST(ProfileFile, AFailedWriteNamesTheFile) {
    TempDir dir;
    // The first path fails because its parent folder does not exist, and writing does not create
    // it; the second because a folder already stands under that name.
    const std::string paths[] = {dir.File("missing/settings.ini"), dir.File("folder.ini")};
    std::filesystem::create_directory(dir.File("folder.ini"));
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ErrorOf([&] { WriteProfileString(path, "config", "twoname", "x"); }), "Unable to write to " + path);
    }
    // The failed write must leave the folder in place, neither removed nor replaced by a file.
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.ini")));
}

}  // namespace
}  // namespace quillmere
