#include "processing/commands/common_domain_screen.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quillmere {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

struct Row {
    const char* why;
    std::string line;
    std::vector<std::string> domains;
    std::string written;
    bool matched;
};

TEST(CommonDomainScreen, LooksUpTheNormalisedDomainPart) {
    const std::vector<std::string> list{"example.com", "example.net"};
    const std::string longDomain(300, 'x');
    const Row rows[] = {
        {"capitals in the line", "User@EXAMPLE.com", list, "user@example.com", true},
        {"capitals in the entry", "user@example.org", {"EXAMPLE.ORG"}, "user@example.org", true},
        {"one @", "a@example.com", list, "a@example.com", true},
        {"two @", "a@@example.com", list, "a@example.com", true},
        {"three @", "a@@@example.com", list, "a@example.com", true},
        {"four @", "a@@@@example.com", list, "a@example.com", true},
        {"five @ become two", "a@@@@@example.com", list, "a@@example.com", false},
        {"eight @ become two", "a@@@@@@@@example.com", list, "a@@example.com", false},
        {"nine @ become three", "a@@@@@@@@@example.com", list, "a@@@example.com", false},
        {"two separate @ stay", "a@b@example.com", list, "a@b@example.com", false},
        {"no @: the whole line is looked up", "Example.NET", list, "@example.net", true},
        {"an empty line", "", list, "@", false},
        {"an empty line with an empty entry", "", {"example.com", ""}, "@", true},
        {"a blank after the domain", "a@example.com ", list, "a@example.com ", false},
        {"a blank before the domain", "a@ example.com", list, "a@ example.com", false},
        {"a part of a domain is not enough", "a@mail.example.com", list, "a@mail.example.com", false},
        {"the domain part is cut to 255",
         "a@" + longDomain,
         {std::string(255, 'x')},
         "a@" + std::string(255, 'x'),
         true},
        {"no @ and long", longDomain, list, "@" + std::string(255, 'x'), false},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        WriteBytes(dir.File("in.txt"), row.line + "\r\n");
        const PassFiles files{dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")};
        const PassCounts counts = CommonDomainScreen(files, row.domains);
        EXPECT_EQ(counts, (PassCounts{1, row.matched ? 1 : 0, row.matched ? 0 : 1, {}}));
        EXPECT_EQ(ReadBytes(row.matched ? files.match : files.reject), row.written + "\r\n");
        EXPECT_EQ(ReadBytes(row.matched ? files.reject : files.match), "");
    }
}

TEST(CommonDomainScreen, EmptyInputGivesTwoEmptyFiles) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "");
    const PassFiles files{dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")};
    EXPECT_EQ(CommonDomainScreen(files, {""}), (PassCounts{0, 0, 0, {}}));
    EXPECT_EQ(ReadBytes(files.match), "");
    EXPECT_EQ(ReadBytes(files.reject), "");
}

TEST(CommonDomainScreen, KeepsInputOrderInBothFiles) {
    TempDir dir;
    WriteBytes(dir.File("in.txt"), "a@x.com\nb@y.com\nc@X.COM\r\nd@z.com");
    const PassFiles files{dir.File("in.txt"), dir.File("m.txt"), dir.File("r.txt")};
    EXPECT_EQ(CommonDomainScreen(files, {"x.com", "z.com"}), (PassCounts{4, 3, 1, {}}));
    EXPECT_EQ(ReadBytes(files.match), "a@x.com\r\nc@x.com\r\nd@z.com\r\n");
    EXPECT_EQ(ReadBytes(files.reject), "b@y.com\r\n");
}

}  // namespace
}  // namespace quillmere
