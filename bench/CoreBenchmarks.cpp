// The working diff on real fonts: the HEAD snapshot's digests of every glyph on all cores (what a HEAD re-read
// computes after a commit), and the font view's question for each visible glyph cell at a redraw, answered from
// the live digest cache, and the badges of every glyph after an edit, at growing font sizes.

#include <algorithm>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/WorkingDiff.hpp"
#include "bench/FontCorpus.hpp"
#include "bench/FontEdits.hpp"
#include "host/GSFont.hpp"

namespace quorvel::bench {

namespace {

using core::WorkingDiff;

// A host whose writers digests can compare.
void useDigestingHost() {
    auto versions = core::BuildVersions::current();
    versions.hostVersion = 3343;
    core::BuildVersions::setCurrent(versions);
}

/// A working diff of the font at `path` whose HEAD snapshot is `head`; none when HEAD cannot be digested.
std::shared_ptr<WorkingDiff> workingDiffOver(const std::shared_ptr<const host::GSFont>& head,
                                             const std::filesystem::path& path) {
    auto digest = WorkingDiff::makeHeadDigest(*head, git::OID::null(), path.string());
    if (!digest) {
        return nullptr;
    }
    auto diff = WorkingDiff::make();
    diff->setDocumentFileURL(path);
    diff->settleHeadSnapshotState({FontSnapshotState::Available{std::make_shared<const FontSnapshot>(
        FontSnapshot{std::make_shared<const Immutable<host::GSFont>>(head), *std::move(digest)})}});
    return diff;
}

void workingDiffHead(benchmark::State& state, const FontSource& source) {
    useDigestingHost();
    const auto font = host::GSFont::open(source.path);
    const auto path = source.path.string();
    std::size_t digested = 0;
    for (auto _ : state) {
        auto digest = WorkingDiff::makeHeadDigest(*font, git::OID::null(), path);
        digested = digest ? digest->glyphs.size() : 0;
        benchmark::DoNotOptimize(digest);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * font->glyphs().size()));
    state.counters["glyphs"] = static_cast<double>(digested);
}

// A font view of 12 rows of 10 cells: the glyphs it shows after each redraw.
constexpr std::size_t visibleCells = 120;

void headDifferencePerVisibleGlyph(benchmark::State& state, const FontSource& source) {
    useDigestingHost();
    const std::shared_ptr<const host::GSFont> head = host::GSFont::open(source.path);
    const auto open = host::GSFont::open(source.path);
    const auto diff = workingDiffOver(head, source.path);
    if (!diff) {
        state.SkipWithError("no HEAD digest");
        return;
    }
    const auto& glyphs = open->glyphs();
    const auto shown = std::min(visibleCells, glyphs.size());
    for (std::size_t index = 0; index < shown; ++index) {
        (void)diff->headDifference(*glyphs[index]); // the first redraw fills the live digest cache
    }
    for (auto _ : state) {
        for (std::size_t index = 0; index < shown; ++index) {
            benchmark::DoNotOptimize(diff->headDifference(*glyphs[index]));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * shown));
}

/// Re-badging the whole font view after an edit: one glyph changed, then every glyph's badge asked for, on the
/// font with its glyphs `state.range(0)` times over. Items are glyphs: the rate should not fall as the font grows.
void rebadgeAfterEdit(benchmark::State& state, const FontSource& source) {
    useDigestingHost();
    const std::string text = readFile(source.path);
    const auto times = static_cast<int>(state.range(0));
    const std::string repeated =
        times == 1 ? text : repeatedFont(PropertyList::decode(std::string_view(text)), times).encoded() + "\n";
    const std::shared_ptr<const host::GSFont> head = host::GSFont::fromFileText(repeated);
    const auto open = host::GSFont::fromFileText(repeated);
    const auto diff = workingDiffOver(head, source.path);
    if (!diff) {
        state.SkipWithError("no HEAD digest");
        return;
    }
    const auto& glyphs = open->glyphs();
    for (const auto& glyph : glyphs) {
        (void)diff->headDifference(*glyph); // the first showing fills the live digest cache
    }
    std::size_t edit = 0;
    std::size_t modified = 0;
    // The same glyph each time: editing the next one would leave every glyph edited after a thousand runs at 1x but
    // a tenth of them at 8x (which runs fewer times), and an edited glyph is judged sooner than an unchanged one.
    for (auto _ : state) {
        glyphs.front()->setColorIndex(static_cast<int>(edit % 10 + 1));
        ++edit;
        modified = 0;
        for (const auto& glyph : glyphs) {
            modified += diff->headDifference(*glyph) == WorkingDiff::HeadDifference::modified ? 1 : 0;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * glyphs.size()));
    state.counters["glyphs"] = static_cast<double>(glyphs.size());
    state.counters["modified"] = static_cast<double>(modified);
}

const int registeredCoreBenchmarks =
    (registerFontBenchmark("WorkingDiffHead", workingDiffHead, isGlyphsSource),
     registerFontBenchmark("HeadDifferencePerVisibleGlyph", headDifferencePerVisibleGlyph, isGlyphsSource),
     registerFontBenchmark(
         "RebadgeAfterEditGrowth", rebadgeAfterEdit, isGlyphsFile, [](benchmark::internal::Benchmark* registered) {
             registered->ArgName("times")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
         }));

} // namespace

} // namespace quorvel::bench
