// Per-line costs of the steps the line-by-line commands run: the format test, the address
// correction and its suffix test, each on a few typical lines of a collected list, and the
// line reader that feeds them. `step_bench --benchmark_filter=Correct` runs one group.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "processing/commands/address_correction.h"
#include "processing/commands/format_screen.h"
#include "processing/files/line_file.h"
#include "processing/settings/builtin_lists.h"

namespace {

using namespace quillmere;

// Lines as the input generator makes them: clean ones first, then the usual faults.
constexpr std::array<std::string_view, 8> kLines{
    "1676870189@qq.com",      "wei.xiuying@139.com",  "lisa.miller@kang-ji.com.cn", "jobs@icgjdckyv.com",
    "  Sunxin@ChinaGuo.ru  ", "zhang..wei@@163.com.", "hbaker@west-ji.com.cnn",     "dingdan9903uviejzf.com.cn",
};

void LabelLine(benchmark::State& state) {
    state.SetLabel(std::string(kLines[static_cast<std::size_t>(state.range(0))]));
    state.SetItemsProcessed(state.iterations());
}

void CheckFormatLine(benchmark::State& state) {
    const std::string_view line = kLines[static_cast<std::size_t>(state.range(0))];
    std::string lowered;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckFormat(line, lowered));
    }
    LabelLine(state);
}
BENCHMARK(CheckFormatLine)->DenseRange(0, kLines.size() - 1);

void CorrectAddressLine(benchmark::State& state) {
    const std::string_view line = kLines[static_cast<std::size_t>(state.range(0))];
    AddressCorrector corrector(BuiltinCommonDomains(), SuffixTexts{});
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(corrector.Correct(line, out));
    }
    LabelLine(state);
}
BENCHMARK(CorrectAddressLine)->DenseRange(0, kLines.size() - 1);

void HasKnownSuffixDomain(benchmark::State& state) {
    const std::string_view line = kLines[static_cast<std::size_t>(state.range(0))];
    const std::string_view domain = line.substr(line.find('@') + 1);
    const SuffixTexts suffixes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HasKnownSuffix(domain, suffixes));
    }
    LabelLine(state);
}
BENCHMARK(HasKnownSuffixDomain)->DenseRange(0, 3);

// Reading typical lines from memory: what every line costs before a step sees it.
void ReadLines(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 4096; ++i) {
        text += kLines[static_cast<std::size_t>(i) % 4];
        text += "\r\n";
    }
    std::int64_t lines = 0;
    for (auto _ : state) {
        LineReader reader(MemorySource(text));
        while (!reader.AtEnd()) {
            benchmark::DoNotOptimize(reader.ReadLine());
            ++lines;
        }
    }
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ReadLines);

}  // namespace
