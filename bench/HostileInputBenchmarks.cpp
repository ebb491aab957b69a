// Property-list inputs built to be slow: each must parse (or be refused) in time proportional to its size.
// Throughput should stay flat from the small to the large size of each shape.

#include "plist/PropertyList.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace quorvel::bench {

namespace {

std::string hostileText(int shape, std::size_t count) {
    std::string text;
    switch (shape) {
    case 0: // open parentheses: refused at the nesting limit
        text.assign(count, '(');
        break;
    case 1: // nested arrays, closed: refused at the nesting limit
        text = std::string(count, '(') + std::string(count, ')');
        break;
    case 2: // a dictionary with `count` keys
        text = "{";
        for (std::size_t i = 0; i < count; ++i) {
            text += "k" + std::to_string(i) + "=" + std::to_string(i) + ";";
        }
        text += "}";
        break;
    case 3: // a dictionary that repeats one key `count` times
        text = "{";
        for (std::size_t i = 0; i < count; ++i) {
            text += "key=" + std::to_string(i) + ";";
        }
        text += "}";
        break;
    default: // a string of `count` escapes
        text = "\"";
        for (std::size_t i = 0; i < count; ++i) {
            text += i % 2 ? "\\n" : "\\U00e9";
        }
        text += "\"";
        break;
    }
    return text;
}

void BM_HostileParse(benchmark::State& state) {
    const auto text = hostileText(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(PropertyList::decode(text));
        } catch (const PropertyList::DecodingError&) {
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

} // namespace

// Shapes: 0 "(" × n, 1 nested arrays, 2 a dictionary of n keys, 3 one key n times, 4 a string of n escapes.
BENCHMARK(BM_HostileParse)
    ->ArgsProduct({{0}, {2'000'000, 200'000'000}})
    ->ArgsProduct({{1}, {1'000, 100'000}})
    ->ArgsProduct({{2}, {10'000, 1'000'000}})
    ->ArgsProduct({{3}, {10'000, 1'000'000}})
    ->ArgsProduct({{4}, {10'000, 1'000'000}})
    ->Unit(benchmark::kMillisecond);

} // namespace quorvel::bench
