// Structural diff of whole fonts with the Glyphs format's array handlers, on the pairs PlistDiff measures: a
// font against a copy with every hundredth glyph changed (its first layer's width).

#include "bench/FontCorpus.hpp"
#include "bench/FontEdits.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "plist/PropertyListDiff.hpp"

#include <string>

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

const int registered = [] {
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
