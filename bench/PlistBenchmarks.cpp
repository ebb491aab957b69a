// Property lists over the font corpus: parse, write back (checked byte for byte) and structural diff.

#include "bench/FontCorpus.hpp"
#include "bench/FontEdits.hpp"
#include "bench/ProcessCounters.hpp"
#include "plist/Access.hpp"
#include "plist/PropertyListDiff.hpp"

#include "foundation/UnifiedDifference.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::bench {

namespace {

/// Seconds Debian's python3-openstep-plist takes to parse every file once: warm (the best round after one to warm
/// up, over at least five rounds and half a second, as the warm parse on our side is the best of its rounds) or
/// cold (the first round of a fresh process). None without the module.
std::optional<double> openstepPlistSeconds(const std::vector<std::filesystem::path>& paths, bool cold) {
    static const char* const script = R"(
import sys, time
import openstep_plist
cold = sys.argv[1] == "cold"
texts = []
for line in sys.stdin.read().splitlines():
    with open(line, encoding="utf-8") as f:
        texts.append(f.read())
def one_round():
    start = time.perf_counter()
    for text in texts:
        openstep_plist.loads(text)
    return time.perf_counter() - start
if cold:
    print(one_round())
else:
    one_round()
    best = None
    rounds = 0
    spent = 0.0
    while rounds < 5 or spent < 0.5:
        seconds = one_round()
        best = seconds if best is None else min(best, seconds)
        rounds += 1
        spent += seconds
    print(best)
)";
    std::string list;
    for (const auto& path : paths) {
        list += path.string() + "\n";
    }
    return pythonSeconds(script, cold ? "cold" : "warm", list);
}

void compareWithOpenstepPlist(benchmark::State& state, const FontSource& font, double ourSecondsPerRound, bool cold) {
    // The same counters in every run, as the CSV output requires: 0 where the figure could not be taken.
    const auto theirs = openstepPlistSeconds(propertyListPaths(font), cold);
    state.counters["openstep_plist_missing"] = theirs ? 0 : 1;
    state.counters["openstep_plist_seconds"] = theirs.value_or(0.0);
    state.counters["speedup_over_openstep_plist"] = theirs ? *theirs / ourSecondsPerRound : 0.0;
}

std::int64_t totalBytes(const std::vector<std::string>& texts) {
    std::int64_t total = 0;
    for (const auto& text : texts) {
        total += static_cast<std::int64_t>(text.size());
    }
    return total;
}

void parse(benchmark::State& state, const FontSource& font) {
    const auto texts = propertyListTexts(font);
    // Each iteration is one round over the files; the comparison takes the best round on both sides, so that
    // other work on the machine weighs on neither.
    double bestRound = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& text : texts) {
            auto value = PropertyList::decode(text);
            benchmark::DoNotOptimize(value);
        }
        bestRound =
            std::min(bestRound, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(texts));
    state.counters["best_round_seconds"] = bestRound;
    compareWithOpenstepPlist(state, font, bestRound, false);
    // The parsed tree against the file: the arena's bytes plus the root word.
    double treeBytes = 0;
    for (const auto& text : texts) {
        const auto value = PropertyList::decode(text);
        const auto word = detail::Access::word(value);
        treeBytes += 8 + ((word & (detail::arenaBit)) ? static_cast<double>(detail::arenaOf(word)->usedBytes()) : 0);
    }
    state.counters["treePerFileByte"] = treeBytes / static_cast<double>(totalBytes(texts));
}

/// A first parse in fresh memory, as a user waits for it: the values of the last round are freed, and the heap and
/// the memory the parser keeps for later parses handed back to the system (untimed), so each round's pages are new
/// and fault in.
void parseCold(benchmark::State& state, const FontSource& font) {
    const auto texts = propertyListTexts(font);
    std::vector<PropertyList> values;
    values.reserve(texts.size());
    double timed = 0;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        values.clear();
        detail::releaseCachedParseMemory();
        malloc_trim(0);
        state.ResumeTiming();
        const long faultsBefore = pageFaultsSoFar();
        const auto start = std::chrono::steady_clock::now();
        for (const auto& text : texts) {
            values.push_back(PropertyList::decode(text));
        }
        timed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        faults += pageFaultsSoFar() - faultsBefore;
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(texts));
    state.counters["faults_per_round"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
    compareWithOpenstepPlist(state, font, timed / static_cast<double>(state.iterations()), true);
}

void write(benchmark::State& state, const FontSource& font) {
    const auto texts = propertyListTexts(font);
    std::vector<PropertyList> values;
    for (const auto& text : texts) {
        values.push_back(PropertyList::decode(text));
    }
    std::string buffer;
    for (auto _ : state) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            buffer.clear();
            values[i].encode(buffer);
            buffer += '\n';
            if (buffer != texts[i]) {
                state.SkipWithError(("written bytes differ from the file (text " + std::to_string(i) + ")").c_str());
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(texts));
}

/// Glyphs matched by name and compared in parallel, as the font's diff context does.
const PropertyList::Diff::Context& glyphsContext() {
    static const PropertyList::Diff::Context context([] {
        PropertyList::Diff::Context::ArrayDiffHandler byName;
        byName.prefersConcurrentProcessing = true;
        byName.unifiedDifferenceProcessor = [](const std::optional<Delta<PropertyList>>&,
                                               std::span<const PropertyList> source,
                                               std::span<const PropertyList> target) {
            auto name = [](const PropertyList& glyph) {
                return glyph.find("glyphname") ? glyph.find("glyphname")->asString() : std::nullopt;
            };
            return std::optional(unifiedDifference(source, target, name));
        };
        using Handlers = PropertyList::Diff::Context::ArrayDiffHandlers;
        return Handlers{{"glyphs", Handlers::Router::terminal(byName)}};
    }());
    return context;
}

void diff(benchmark::State& state, const FontSource& font) {
    const std::string text = readFile(font.path);
    const auto source = PropertyList::decode(text);
    std::size_t changed = 0;
    // Parsed from text, as two versions of a file are: nothing is shared between the sides.
    const auto target = PropertyList::decode(withChangedGlyphs(source, changed).encoded());
    const auto delta = Delta<PropertyList>::transition(source, target);
    // Glyphs are compared on several threads: the rate per second of wall time is the one that counts.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto result = PropertyList::Diff::compute(delta, glyphsContext());
        benchmark::DoNotOptimize(result);
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    state.counters["wallBytesPerSecond"] =
        static_cast<double>(state.iterations()) * static_cast<double>(text.size()) / wall.count();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["changedGlyphs"] = static_cast<double>(changed);
}

const int registeredPlistBenchmarks = [] {
    registerFontBenchmark("PlistParse", parse, isGlyphsSource);
    registerFontBenchmark("PlistParseCold", parseCold, isGlyphsSource);
    registerFontBenchmark("PlistWrite", write, isGlyphsSource);
    registerFontBenchmark("PlistDiff", diff, isGlyphsFile);
    return 0;
}();

} // namespace

} // namespace quorvel::bench
