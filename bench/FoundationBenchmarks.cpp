// Sequence differences at the size of a large font's glyph order: 20,000 glyph names against their reversal and a
// random shuffle, the cases where nothing can be trimmed and the whole middle must be aligned.

#include "bench/FontCorpus.hpp"
#include "foundation/UnifiedDifference.hpp"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace quorvel::bench {
namespace {

constexpr std::size_t glyphCount = 20'000;

std::vector<std::string> glyphNames() {
    std::vector<std::string> names;
    names.reserve(glyphCount);
    char name[32];
    for (std::size_t k = 0; k < glyphCount; ++k) {
        std::snprintf(name, sizeof name, "glyph%05zu.alt", k);
        names.emplace_back(name);
    }
    return names;
}

// The inputs are built by the callers outside the timed loop. The operation count and report read
// after the loop come from the last iteration, while items processed add up both lengths for each
// one: 20,000 + 20,000 = 40,000.
void differenceBenchmark(benchmark::State& state, const std::vector<std::string>& source,
                         const std::vector<std::string>& target) {
    DifferenceReport report;
    std::size_t operations = 0;
    for (auto _ : state) {
        // Cleared for each run, so that no figure carries over from the iteration before.
        report = {};
        auto list = unifiedDifference(source, target, DifferenceOptions{.report = &report});
        operations = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (source.size() + target.size())));
    state.counters["operations"] = static_cast<double>(operations);
    state.counters["peak_table_bytes"] = static_cast<double>(report.peakTableBytes);
    state.counters["peak_resident_bytes"] = peakResidentBytes();
}

// With an even count no name keeps its index, and any two names swap their order, so a common
// subsequence holds one name at most.
void reversed(benchmark::State& state) {
    const auto source = glyphNames();
    const std::vector<std::string> target(source.rbegin(), source.rend());
    differenceBenchmark(state, source, target);
}

void shuffled(benchmark::State& state) {
    const auto source = glyphNames();
    auto target = source;
    // The fixed seed gives the same permutation on every run with the same standard library, which
    // keeps timings comparable.
    std::shuffle(target.begin(), target.end(), std::mt19937(20'000));
    differenceBenchmark(state, source, target);
}

// The initializer registers both benchmarks during static initialization; the integer exists just
// to make it run.
[[maybe_unused]] const int registeredFoundationBenchmarks = [] {
    benchmark::RegisterBenchmark("UnifiedDifference/reversed", reversed)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("UnifiedDifference/shuffled", shuffled)->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace
} // namespace quorvel::bench
