// Per-address costs of telling who is who: the mailbox key beside the address key dedup uses
// by default, the look-up of an address in a hashed suppression list beside the same look-up in
// the plain list, and the role and throwaway tests. `who_bench --benchmark_filter=Key` runs one
// group; the list sizes are the arguments.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "processing/commands/address_kinds.h"
#include "processing/commands/hashed_entries.h"
#include "processing/commands/list_toolkit.h"
#include "processing/commands/mailbox_key.h"
#include "processing/platform/digest.h"

namespace {

using namespace quillmere;

// A list as the input generator makes it: mostly Chinese providers, some of the providers the
// mailbox key knows, now and then a tag.
constexpr std::array<std::string_view, 8> kLines{
    "1676870189@qq.com",      "wei.xiuying@139.com",    "Zhang.San+news@gmail.com", "lisa.miller@kang-ji.com.cn",
    "  Sunxin@ChinaGuo.ru  ", "li.na+shop@hotmail.com", "wang_fang@163.com",        "ivan.petrov@yandex.ru",
};

template <typename Key>
void KeyLines(benchmark::State& state, Key key) {
    std::string out;
    std::size_t i = 0;
    for (auto _ : state) {
        key(kLines[i++ & (kLines.size() - 1)], out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void AddressKeyOfLine(benchmark::State& state) {
    KeyLines(state, AddressKey);
}
BENCHMARK(AddressKeyOfLine);

void MailboxKeyOfLine(benchmark::State& state) {
    KeyLines(state, MailboxKey);
}
BENCHMARK(MailboxKeyOfLine);

// Each line alone: what a provider's rule costs beside a domain of no row.
void MailboxKeyOfOneLine(benchmark::State& state) {
    const std::string_view line = kLines[static_cast<std::size_t>(state.range(0))];
    std::string out;
    for (auto _ : state) {
        MailboxKey(line, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::string(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MailboxKeyOfOneLine)->DenseRange(0, kLines.size() - 1);

// `count` distinct addresses, and as many others that no list holds.
std::vector<std::string> Addresses(std::int64_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::string> addresses;
    addresses.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        addresses.push_back("user" + std::to_string(random()) + "." + std::to_string(i) + "@example" +
                            std::to_string(i % 1000) + ".com");
    }
    return addresses;
}

std::string Md5Hex(std::string_view text) {
    std::array<std::uint8_t, kMaxDigestSize> digest{};
    ComputeDigest(DigestKind::Md5, text, digest.data());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < DigestSize(DigestKind::Md5); ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

// Half the look-ups hit, as in a list where half the addresses are suppressed.
void LookUp(benchmark::State& state, const std::vector<std::string>& listed, const std::vector<std::string>& others,
            auto contains) {
    std::size_t i = 0;
    std::int64_t found = 0;
    for (auto _ : state) {
        const std::string& address = (i & 1) != 0 ? listed[(i >> 1) % listed.size()] : others[(i >> 1) % others.size()];
        found += contains(address) ? 1 : 0;
        ++i;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}

void PlainListLookUp(benchmark::State& state) {
    const std::vector<std::string> listed = Addresses(state.range(0), 1);
    const std::vector<std::string> others = Addresses(1 << 16, 2);
    const std::unordered_set<std::string> set(listed.begin(), listed.end());
    // As suppress looks up today: the key copied into a reused string.
    std::string probe;
    LookUp(state, listed, others, [&](const std::string& address) {
        probe.assign(address);
        return set.count(probe) != 0;
    });
}
BENCHMARK(PlainListLookUp)->Arg(1 << 20)->Arg(5000000)->Unit(benchmark::kNanosecond);

void Md5ListLookUp(benchmark::State& state) {
    const std::vector<std::string> listed = Addresses(state.range(0), 1);
    const std::vector<std::string> others = Addresses(1 << 16, 2);
    DigestSet set;
    for (const std::string& address : listed) {
        set.AddEntry(Md5Hex(address));
    }
    set.Seal();
    LookUp(state, listed, others, [&](const std::string& address) { return set.Contains(address); });
}
BENCHMARK(Md5ListLookUp)->Arg(1 << 20)->Arg(5000000)->Unit(benchmark::kNanosecond);

void RoleOfLine(benchmark::State& state) {
    const RoleList roles("info\nsales\nadmin\nnoreply\npostmaster\nwebmaster\nsupport\n");
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roles.IsRole(kLines[i++ & (kLines.size() - 1)]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RoleOfLine);

void DisposableDomainOfLine(benchmark::State& state) {
    std::string list;
    for (int i = 0; i < 120000; ++i) {
        list += "throwaway" + std::to_string(i) + ".com\n";
    }
    const DisposableDomains disposable(list, DefaultKnownDomains({}));
    std::string key;
    std::size_t i = 0;
    for (auto _ : state) {
        AddressKey(kLines[i++ & (kLines.size() - 1)], key);
        benchmark::DoNotOptimize(disposable.IsDisposable(KeyDomain(key)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DisposableDomainOfLine);

}  // namespace
