// Partial staging of a whole font: build the diff item tree of a font and a copy with every hundredth glyph
// changed (the pair PlistDiff measures), stage half of the changes and write the staged text, as the Git
// coordinator does when the designer ticks a checkbox. The difference itself is computed once, outside the loop,
// with the Glyphs format's array handlers; its own cost is PlistDiff's and GlyphsFormat's to report.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "bench/FontCorpus.hpp"
#include "bench/FontEdits.hpp"
#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/DiffItem.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "plist/PropertyListDiff.hpp"

namespace quorvel::bench {
namespace {

/// `git diff --no-index` of the same two texts, what a designer compares staging with: seconds per run (the
/// best of five, process start included) beside ours.
void compareWithGitDiff(benchmark::State& state, const std::string& source, const std::string& target,
                        double ourSeconds) {
    ScratchFolder scratch;
    std::ofstream(scratch.path() / "a.glyphs", std::ios::binary) << source;
    std::ofstream(scratch.path() / "b.glyphs", std::ios::binary) << target;
    const std::string command = "cd '" + scratch.path().string() +
                                "' && GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git diff --no-index "
                                "a.glyphs b.glyphs > /dev/null";
    double best = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // git diff exits with 1 when the files differ.
        if (!runCommand(command, {}, {0, 1})) {
            state.counters["git_missing"] = 1;
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    state.counters["git_diff_seconds"] = best;
    state.counters["ratio_to_git_diff"] = ourSeconds / best;
}

/// The font with its glyphs `times` over (the file as it is for 1).
void stage(benchmark::State& state, const FontSource& font, int times) {
    const std::string file = readFile(font.path);
    const auto source = repeatedFont(PropertyList::decode(file), times);
    const std::string text = times == 1 ? file : source.encoded() + "\n";
    std::size_t changed = 0;
    const auto target = PropertyList::decode(withChangedGlyphs(source, changed).encoded());
    const PropertyList::Diff::Context context(ArrayDiffHandlers::font());
    const auto diff = PropertyList::Diff::compute(Delta<PropertyList>::transition(source, target), context);
    const DiffItem::OpenStepWriteOptions lineFeed{DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed};

    std::size_t staged = 0;
    std::size_t written = 0;
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto root = DiffItem::create(diff);
        const auto changes = root->changedTerminalItems(DeltaSide::target);
        staged = 0;
        for (std::size_t i = 0; i < changes.size(); i += 2) {
            changes[i]->updateStagingState(true);
            ++staged;
        }
        auto blob = root->openStepPropertyList(DiffItem::CodingRepresentation::staged, lineFeed);
        written = blob.size();
        benchmark::DoNotOptimize(blob);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["changedGlyphs"] = static_cast<double>(changed);
    state.counters["stagedChanges"] = static_cast<double>(staged);
    compareWithGitDiff(state, text, target.encoded() + "\n", ours / static_cast<double>(state.iterations()));
    state.counters["stagedBytes"] = static_cast<double>(written);
}

/// A font whose second half of glyphs is new (absent from the source side): the tree is built, one added glyph is
/// staged, and the staged paths and text are written, as staging a glyph of a font that grew does. The added
/// glyphs are values on one side only, whose items follow their size.
void stageAddedGlyph(benchmark::State& state, const FontSource& font) {
    const std::string text = readFile(font.path);
    const auto target = PropertyList::decode(text);
    auto source = target;
    auto* glyphs = source.findMutable("glyphs");
    const std::size_t count = glyphs ? glyphs->count() : 0;
    for (std::size_t i = count; i > count / 2; --i) {
        glyphs->removeElement(i - 1);
    }
    const PropertyList::Diff::Context context(ArrayDiffHandlers::font());
    const auto diff = PropertyList::Diff::compute(Delta<PropertyList>::transition(source, target), context);
    const DiffItem::OpenStepWriteOptions lineFeed{DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed};
    std::size_t written = 0;
    for (auto _ : state) {
        auto root = DiffItem::create(diff);
        const auto dictionary = root->asDictionary();
        const auto array = dictionary ? dictionary->array("glyphs", DeltaSide::target) : nullptr;
        if (!array || array->changedChildItems().isEmpty()) {
            state.SkipWithError("no added glyph");
            return;
        }
        array->changedChildItems()[0]->updateStagingState(true);
        benchmark::DoNotOptimize(root->stagedPaths());
        written = root->openStepPropertyList(DiffItem::CodingRepresentation::staged, lineFeed).size();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["added_glyphs"] = static_cast<double>(count - count / 2);
    state.counters["stagedBytes"] = static_cast<double>(written);
}

const int registeredDiffTreeBenchmarks = [] {
    registerFontBenchmark(
        "DiffTreeStageAddedGlyph", stageAddedGlyph, isGlyphsFile,
        [](benchmark::internal::Benchmark* registered) { registered->Unit(benchmark::kMillisecond); });
    registerFontBenchmark(
        "DiffTreeStage", [](benchmark::State& state, const FontSource& font) { stage(state, font, 1); }, isGlyphsFile);
    // At 1, 2, 4 and 8 times the glyphs: the tree's cost must follow the change, not grow faster than the file.
    registerFontBenchmark(
        "DiffTreeStageGrowth",
        [](benchmark::State& state, const FontSource& font) { stage(state, font, static_cast<int>(state.range(0))); },
        isGlyphsFile,
        [](benchmark::internal::Benchmark* registered) {
            registered->ArgName("times")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
        });
    return 0;
}();

} // namespace
} // namespace quorvel::bench
