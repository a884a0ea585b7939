#include "processing/commands/hashed_entries.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "processing/commands/mailbox_key.h"
#include "processing/platform/digest.h"

namespace {

using namespace quillmere;

std::string Hex(DigestKind kind, std::string_view text) {
    std::array<std::uint8_t, kMaxDigestSize> digest{};
    ComputeDigest(kind, text, digest.data());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < DigestSize(kind); ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

// The published test vectors of RFC 1321 and FIPS 180.
TEST(Digest, MatchesThePublishedVectors) {
    const struct {
        DigestKind kind;
        std::string_view text;
        std::string_view hex;
    } cases[] = {
        {DigestKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestKind::Md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {DigestKind::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {DigestKind::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestKind::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestKind::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(Hex(c.kind, c.text), c.hex);
    }
}

TEST(HashedEntries, TellsTheDigestKindByLengthAndHexDigits) {
    const std::string md5 = Hex(DigestKind::Md5, "a@b.cn");
    const struct {
        const char* name;
        std::string entry;
        std::optional<DigestKind> kind;
    } cases[] = {
        {"md5", md5, DigestKind::Md5},
        {"md5 in upper case", Upper(md5), DigestKind::Md5},
        {"md5 in mixed case", "D41d8CD98f00b204e9800998ecf8427E", DigestKind::Md5},
        {"sha-1", Hex(DigestKind::Sha1, "a@b.cn"), DigestKind::Sha1},
        {"sha-256", Hex(DigestKind::Sha256, "a@b.cn"), DigestKind::Sha256},
        {"31 hex digits", md5.substr(1), std::nullopt},
        {"33 hex digits", md5 + "0", std::nullopt},
        {"48 hex digits", md5 + md5.substr(0, 16), std::nullopt},
        {"32 digits with a letter past f", "g41d8cd98f00b204e9800998ecf8427e", std::nullopt},
        {"an address", "a@b.cn", std::nullopt},
        {"an address of 32 bytes", "abcdefabcdefabcdefabcdef@abc.com", std::nullopt},
        {"a domain entry", "@example.com", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DigestKindOfEntry(c.entry), c.kind);
    }
}

TEST(HashedEntries, MatchesMd5Sha1AndSha256EntriesMixedWithPlainOnes) {
    const std::vector<std::string> entries{
        "plain@example.com",
        Hex(DigestKind::Md5, "zhangsan@gmail.com"),
        "@example.org",
        Upper(Hex(DigestKind::Sha1, "li.na@163.com")),
        Hex(DigestKind::Sha256, "wang@qq.com"),
        Hex(DigestKind::Md5, "zhangsan@gmail.com"),  // twice: held once
    };
    DigestSet set;
    std::vector<std::string> plain;
    for (const std::string& entry : entries) {
        if (!set.AddEntry(entry)) {
            plain.push_back(entry);
        }
    }
    set.Seal();
    EXPECT_EQ(plain, (std::vector<std::string>{"plain@example.com", "@example.org"}));
    EXPECT_EQ(set.size(), 3U);
    EXPECT_TRUE(set.Holds(DigestKind::Md5) && set.Holds(DigestKind::Sha1) && set.Holds(DigestKind::Sha256));

    const struct {
        const char* name;
        std::string_view line;
        bool mailbox;
        bool found;
    } cases[] = {
        {"md5 entry", "zhangsan@gmail.com", false, true},
        {"sha-1 entry written in upper case", "li.na@163.com", false, true},
        {"sha-256 entry", "wang@qq.com", false, true},
        {"the address is keyed before its digest", "  Wang@QQ.com ", false, true},
        {"another spelling by its address key", "Zhang.San+news@gmail.com", false, false},
        {"another spelling by its mailbox key", "Zhang.San+news@gmail.com", true, true},
        {"a plain entry is not a digest's", "plain@example.com", false, false},
        {"not listed", "zhao@126.com", false, false},
    };
    std::string key;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyOf(c.mailbox ? KeyKind::Mailbox : KeyKind::Address, c.line, key);
        EXPECT_EQ(set.Contains(key), c.found);
    }
}

// Many digests spread over the buckets of the index, each found, none of the others.
TEST(HashedEntries, FindsEveryDigestOfALargeSetAndNoOther) {
    std::mt19937 random(27);
    const auto digest = [&] {
        std::array<std::uint8_t, 16> d{};
        for (auto& b : d) {
            b = static_cast<std::uint8_t>(random());
        }
        return d;
    };
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::vector<std::array<std::uint8_t, 16>> in, out;
    DigestSet set;
    for (int i = 0; i < 50000; ++i) {
        in.push_back(digest());
        out.push_back(digest());
        std::string hex;
        for (const std::uint8_t b : in.back()) {
            hex += kDigits[b >> 4];
            hex += kDigits[b & 15];
        }
        ASSERT_TRUE(set.AddEntry(hex));
    }
    set.Seal();
    EXPECT_EQ(set.size(), in.size());
    int missed = 0, wrong = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        missed += set.ContainsDigest(DigestKind::Md5, in[i].data()) ? 0 : 1;
        wrong += set.ContainsDigest(DigestKind::Md5, out[i].data()) ? 1 : 0;
    }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(wrong, 0);
    // The extremes of the byte order sit at the ends of the first and last buckets.
    const std::array<std::uint8_t, 16> zeros{},
        ones{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_FALSE(set.ContainsDigest(DigestKind::Md5, zeros.data()));
    EXPECT_FALSE(set.ContainsDigest(DigestKind::Md5, ones.data()));
    EXPECT_FALSE(set.ContainsDigest(DigestKind::Sha1, in[0].data()));
}

TEST(HashedEntries, SmallSetsAndTheOrderOfUse) {
    DigestSet set;
    set.Seal();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.Contains("a@b.cn"));

    ASSERT_TRUE(set.AddEntry(Hex(DigestKind::Sha256, "a@b.cn")));
    EXPECT_THROW(set.Contains("a@b.cn"), std::logic_error);
    set.Seal();
    EXPECT_TRUE(set.Contains("a@b.cn"));
    EXPECT_FALSE(set.Contains("b@b.cn"));
    EXPECT_FALSE(set.Holds(DigestKind::Md5));
}

}  // namespace
