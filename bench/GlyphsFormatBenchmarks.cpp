// Structural diff of whole fonts with the Glyphs format's array handlers, on the pairs PlistDiff measures: a
// font against a copy with every hundredth glyph changed (its first layer's width).

#include "bench/FontCorpus.hpp"
#include "bench/FontEdits.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "plist/PropertyListDiff.hpp"

#include <string>
#include <vector>

namespace quorvel::bench {

namespace {

/// `shared`: the copy shares every unchanged subtree with the original, as an edited font does; otherwise the
/// font is parsed twice, so that no subtree is shared and every array goes through its handler.
void glyphsDiff(benchmark::State& state, const FontSource& font, bool shared) {
    const std::string text = readFile(font.path);
    const auto source = PropertyList::decode(text);
    std::size_t changed = 0;
    const auto target = withChangedGlyphs(shared ? source : PropertyList::decode(text), changed);
    const auto delta = Delta<PropertyList>::transition(source, target);
    const PropertyList::Diff::Context context(ArrayDiffHandlers::font());
    for (auto _ : state) {
        auto result = PropertyList::Diff::compute(delta, context);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["changedGlyphs"] = static_cast<double>(changed);
}

/// Format 2's node texts of a long outline against an edited copy: every other node moved, a third of them gone,
/// so the handler scores every pair (2,400 × 1,600 nodes). Arg 0: each text split once (the table's handler);
/// arg 1: the per-pair scorer, which splits both texts for each pair.
void BM_NodeTextAlignment(benchmark::State& state) {
    std::vector<PropertyList> source;
    std::vector<PropertyList> target;
    for (int i = 0; i < 2400; ++i) {
        const auto node = [](int x, int y, bool curve) {
            const auto text = std::to_string(x) + " " + std::to_string(y) + (curve ? " CURVE SMOOTH" : " LINE");
            return PropertyList(std::string_view(text));
        };
        source.push_back(node(i * 7, i % 50, i % 3 == 0));
        if (i % 3 != 1) {
            target.push_back(node(i * 7 + (i % 2), i % 50, i % 3 == 0));
        }
    }
    const auto handler = state.range(0) == 0 ? ArrayDiffHandlers::nodeTextHandler()
                                             : ArrayDiffHandlers::scoringHandler(ArrayDiffHandlers::nodeTextScore);
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler.unifiedDifferenceProcessor(std::nullopt, source, target));
    }
    state.counters["cells"] = static_cast<double>(source.size() * target.size());
}

} // namespace

BENCHMARK(BM_NodeTextAlignment)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

namespace {

const int registeredGlyphsFormatBenchmarks = [] {
    registerFontBenchmark(
        "GlyphsDiff", [](benchmark::State& state, const FontSource& font) { glyphsDiff(state, font, true); },
        isGlyphsFile);
    registerFontBenchmark(
        "GlyphsDiffUnshared", [](benchmark::State& state, const FontSource& font) { glyphsDiff(state, font, false); },
        isGlyphsFile);
    return 0;
}();

} // namespace

} // namespace quorvel::bench
