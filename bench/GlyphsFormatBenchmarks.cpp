// Structural diff of whole fonts with the Glyphs format's array handlers, on the pairs PlistDiff measures: a
// font against a copy with every hundredth glyph changed (its first layer's width).

#include "bench/FontCorpus.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "plist/PropertyListDiff.hpp"

#include <string>

namespace quorvel::bench {

namespace {

PropertyList withChangedGlyphs(const PropertyList& font, std::size_t* changed) {
    PropertyList copy = font;
    *changed = 0;
    auto* glyphs = copy.findMutable("glyphs");
    for (std::size_t i = 0; glyphs && i < glyphs->count(); i += 100) {
        auto* glyph = glyphs->elementMutable(i);
        auto* layers = glyph->findMutable("layers");
        auto* layer = layers ? layers->elementMutable(0) : nullptr;
        if (layer && layer->isDictionary()) {
            layer->set("width", PropertyList::integer(12345));
        } else if (glyph->isDictionary()) {
            glyph->set("note", "changed");
        }
        ++*changed;
    }
    return copy;
}

/// `shared`: the copy shares every unchanged subtree with the original, as an edited font does; otherwise the
/// font is parsed twice, so that no subtree is shared and every array goes through its handler.
void glyphsDiff(benchmark::State& state, const FontSource& font, bool shared) {
    const std::string text = readFile(font.path);
    const auto source = PropertyList::decode(text);
    std::size_t changed = 0;
    const auto target = withChangedGlyphs(shared ? source : PropertyList::decode(text), &changed);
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
