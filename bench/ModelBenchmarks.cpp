// The shared model's hot paths: ordering a large working-copy status into a tree, and fingerprinting inputs.

#include "Quorvel/model/DiffDigest.hpp"
#include "Quorvel/model/HierarchicalOrder.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using Entry = quorvel::HierarchicalOrderEntry<int, std::string>;

// A package with `count` changed glyph files, its font info and order, and a few loose files.
std::vector<Entry> packageStatus(int count) {
    std::vector<Entry> entries;
    entries.reserve(std::size_t(count) + 4);
    for (int i = 0; i < count; ++i) {
        // Starting at 10000 keeps the numbers at five digits for the counts used here, so text
        // order matches number order: i = 0 gives uni10000.glyph and i = 19999 gives
        // uni29999.glyph.
        entries.push_back({i, {"Fonts", "Sans.glyphspackage", "glyphs", "uni" + std::to_string(10000 + i) + ".glyph"}});
    }
    entries.push_back({count, {"Fonts", "Sans.glyphspackage", "fontinfo.plist"}});
    entries.push_back({count + 1, {"Fonts", "Sans.glyphspackage", "order.plist"}});
    entries.push_back({count + 2, {"README.md"}});
    return entries;
}

// The entries are built before the loop, so the timing covers the ordering alone. A leaf yields 1
// and a parent 1 plus the sum of its children, so a folder holding 1000 files yields 1001.
void ModelHierarchicalOrder(benchmark::State& state) {
    const auto entries = packageStatus(int(state.range(0)));
    for (auto _ : state) {
        auto nodes = quorvel::hierarchicalOrder<std::size_t>(
            std::span<const Entry>(entries),
            [](std::vector<std::size_t> children, std::span<const std::string>, const std::string&) {
                std::size_t total = 1;
                for (auto child : children) {
                    total += child;
                }
                return total;
            },
            [](int, const std::string&) { return std::size_t(1); });
        benchmark::DoNotOptimize(nodes);
    }
    // Counts input entries rather than tree nodes: 1003 per iteration for an argument of 1000.
    state.SetItemsProcessed(state.iterations() * std::int64_t(entries.size()));
}
BENCHMARK(ModelHierarchicalOrder)->Arg(1000)->Arg(20000);

// The paths, object id and content are made before the loop and never change, so each iteration
// digests the same input and setup stays untimed.
void ModelWorkingTreeDigest(benchmark::State& state) {
    const std::string bytes(std::size_t(state.range(0)), 'x');
    const auto head = *quorvel::RelativeFilePath::raw("Sans.glyphs");
    const auto file = *quorvel::AbsoluteFilePath::raw("/repo/Sans.glyphs");
    const auto oid = quorvel::git::OID::parseFull(std::string(40, 'a'));
    for (auto _ : state) {
        auto digest = quorvel::DiffDigest::structural(head, oid, file, bytes);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// 8 << 20 is 8388608, so the content is 8 MiB.
BENCHMARK(ModelWorkingTreeDigest)->Arg(8 << 20);

} // namespace
