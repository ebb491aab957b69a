// The host's font model: opening a font, the file representation and SHA-1 of every layer on all cores (what the
// working diff computes for a HEAD font), and saving unchanged (which must give the same bytes): files, packages and
// UFOs.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/FontCorpus.hpp"
#include "bench/GitWorkspace.hpp"
#include "bench/ProcessCounters.hpp"
#include "foundation/Digest.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"
#include "host/OverlapRemoval.hpp"
#include "plist/PropertyList.hpp"
#include "testing/ComponentChain.hpp"

namespace quorvel::bench {

namespace {

namespace fs = std::filesystem;

double sourceBytes(const FontSource& font) {
    if (font.kind == FontSource::Kind::glyphsFile) {
        return static_cast<double>(fs::file_size(font.path));
    }
    double total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(font.path)) {
        if (entry.is_regular_file()) {
            total += static_cast<double>(entry.file_size());
        }
    }
    return total;
}

void fontOpen(benchmark::State& state, const FontSource& source) {
    for (auto _ : state) {
        auto font = host::GSFont::open(source.path);
        benchmark::DoNotOptimize(font->countOfGlyphs());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(sourceBytes(source) * static_cast<double>(state.iterations())));
}

/// The page faults of this process so far.
/// Seconds of the best of five rounds parsing the font's property-list files, as the warm parse does.
double warmParseSeconds(const FontSource& source) {
    const auto texts = propertyListTexts(source);
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& text : texts) {
            auto value = PropertyList::decode(text);
            benchmark::DoNotOptimize(value);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

/// Seconds Debian's python3-glyphslib takes for its first load of the font in a fresh process (the import not
/// counted); none without the module, for a file it cannot load, and for a package or UFO (it reads neither).
/// With `touchingNodes`, the load also reads every node's position; with `processor`, the seconds are processor
/// time.
std::optional<double> glyphsLibFirstLoadSeconds(const FontSource& source, bool touchingNodes, bool processor = false) {
    if (source.kind != FontSource::Kind::glyphsFile) {
        return std::nullopt;
    }
    static const char* const script = R"(
import sys, time
import glyphsLib
path = sys.stdin.read()
clock = time.process_time if sys.argv[1].endswith("-cpu") else time.perf_counter
start = clock()
with open(path, encoding="utf-8") as f:
    font = glyphsLib.load(f)
if sys.argv[1].startswith("nodes"):
    total = 0.0
    for glyph in font.glyphs:
        for layer in glyph.layers:
            for path in layer.paths:
                for node in path.nodes:
                    total += node.position.x
print(clock() - start)
)";
    return pythonSeconds(script, std::string(touchingNodes ? "nodes" : "open") + (processor ? "-cpu" : ""),
                         source.path.string());
}

/// The first open of the font in a fresh process: each iteration runs this executable again, which opens the
/// font once and reports the time and the page faults of that open alone (the process's start not counted). With
/// `touchingNodes` (FontOpenFirstNodes), the open includes reading every node of every layer, as glyphsLib's does.
void fontOpenFirst(benchmark::State& state, const FontSource& source, bool touchingNodes) {
    const std::string command = shellQuoted(fs::read_symlink("/proc/self/exe").string()) + " " +
                                std::string(touchingNodes ? firstOpenNodesChildFlag : firstOpenChildFlag);
    std::vector<double> seconds;
    std::vector<double> processorSeconds; // the open's processor time, which a busy machine does not stretch
    double faults = 0;
    for (auto _ : state) {
        const auto output = runCommand(command, source.path.string());
        double childSeconds = 0;
        long childFaults = 0;
        double childProcessorSeconds = 0;
        if (!output || !(std::istringstream(*output) >> childSeconds >> childFaults >> childProcessorSeconds)) {
            state.SkipWithError("the first-open child failed");
            return;
        }
        state.SetIterationTime(childSeconds);
        seconds.push_back(childSeconds);
        processorSeconds.push_back(childProcessorSeconds);
        faults += static_cast<double>(childFaults);
    }
    const double iterations = static_cast<double>(state.iterations());
    const double bytes = sourceBytes(source);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * iterations));
    // The median: on a shared machine one open in five may wait for a core, and the ratios would follow it.
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    state.counters["median_ms"] = median * 1000;
    std::sort(processorSeconds.begin(), processorSeconds.end());
    const double medianProcessor = processorSeconds[processorSeconds.size() / 2];
    state.counters["median_cpu_ms"] = medianProcessor * 1000;
    state.counters["faults_per_open"] = faults / iterations;
    // Every run sets the same counters, as the CSV output requires; a figure that has no meaning for this font (a
    // UFO's XML has no warm parse) or could not be taken (no glyphsLib) is 0, and glyphsLib_missing tells which.
    // The goal: a first open reads at least a fifth of the warm parse rate of the same bytes.
    state.counters["fraction_of_warm_parse_rate"] =
        source.kind != FontSource::Kind::ufo ? warmParseSeconds(source) / median : 0.0;
    const auto theirs = glyphsLibFirstLoadSeconds(source, touchingNodes);
    const auto theirProcessor = theirs ? glyphsLibFirstLoadSeconds(source, touchingNodes, true) : std::nullopt;
    state.counters["glyphsLib_missing"] = theirs ? 0 : 1;
    state.counters["glyphsLib_seconds"] = theirs.value_or(0.0);
    state.counters["speedup_over_glyphsLib"] = theirs ? *theirs / median : 0.0;
    state.counters["ratio_to_glyphsLib"] = theirs ? median / *theirs : 0.0;
    state.counters["cpu_ratio_to_glyphsLib"] = theirProcessor ? medianProcessor / *theirProcessor : 0.0;
}

void layerDigests(benchmark::State& state, const FontSource& source) {
    auto font = host::GSFont::open(source.path);
    const auto& glyphs = font->glyphs();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::int64_t layers = 0;
    for (const auto& glyph : glyphs) {
        layers += static_cast<std::int64_t>(glyph->countOfLayers()) + 1;
    }
    double wallSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> digestBytes{0};
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                std::size_t bytes = 0;
                for (std::size_t i = next++; i < glyphs.size(); i = next++) {
                    for (const auto& layer : glyphs[i]->layers()) {
                        bytes += Digest::of(Digest::Algorithm::sha1, layer->representation()).size();
                    }
                    bytes +=
                        Digest::of(Digest::Algorithm::sha1, glyphs[i]->representation(host::GSGlyph::withoutLayers))
                            .size();
                }
                digestBytes += bytes;
            });
        }
        for (auto& worker : workers) {
            worker.join();
        }
        benchmark::DoNotOptimize(digestBytes.load());
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(layers * static_cast<std::int64_t>(state.iterations()));
    state.counters["threads"] = threads;
    // The work runs on other threads: the rate that counts is per second of elapsed time.
    state.counters["digests_per_second_elapsed"] =
        wallSeconds > 0 ? static_cast<double>(layers) * static_cast<double>(state.iterations()) / wallSeconds : 0;
}

/// The files under a folder, by relative path.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
        }
    }
    return files;
}

/// A UFO saved unchanged onto a copy of itself: every file compared, none written.
void ufoSave(benchmark::State& state, const FontSource& source) {
    const fs::path copy = fs::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()) + ".ufo");
    auto font = host::GSFont::open(source.path);
    font->save(copy);
    for (auto _ : state) {
        font->save(copy);
    }
    if (filesUnder(copy) != filesUnder(source.path)) {
        state.SkipWithError("saved files differ from the UFO");
    }
    std::error_code ec;
    fs::remove_all(copy, ec);
    state.SetBytesProcessed(static_cast<std::int64_t>(sourceBytes(source) * static_cast<double>(state.iterations())));
}

void fontSave(benchmark::State& state, const FontSource& source) {
    if (source.kind == FontSource::Kind::ufo) {
        ufoSave(state, source);
        return;
    }
    auto font = host::GSFont::open(source.path);
    bool checked = false;
    for (auto _ : state) {
        if (source.kind == FontSource::Kind::glyphsFile) {
            auto text = font->fileText();
            if (!checked && text != readFile(source.path)) {
                state.SkipWithError("saved bytes differ from the file");
                break;
            }
            benchmark::DoNotOptimize(text.size());
        } else {
            auto files = font->packageFiles();
            if (!checked) {
                for (const auto& [relative, bytes] : files) {
                    if (bytes != readFile(source.path / relative)) {
                        state.SkipWithError(("saved bytes differ from " + relative).c_str());
                        break;
                    }
                }
            }
            benchmark::DoNotOptimize(files.size());
        }
        checked = true;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(sourceBytes(source) * static_cast<double>(state.iterations())));
}

/// Removing the overlaps of every layer's outline (components resolved), curves kept.
void overlapRemoval(benchmark::State& state, const FontSource& source) {
    auto font = host::GSFont::open(source.path);
    std::vector<QPainterPath> outlines;
    for (const auto& glyph : font->glyphs()) {
        for (const auto& layer : glyph->layers()) {
            if (auto outline = layer->copyDecomposedLayer()->bezierPath(); !outline.isEmpty()) {
                outlines.push_back(std::move(outline));
            }
        }
    }
    for (auto _ : state) {
        for (const auto& outline : outlines) {
            benchmark::DoNotOptimize(host::removeOverlaps(outline).elementCount());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(outlines.size()) * state.iterations());
}

/// A designer's save: one glyph changed, the package saved in place (compare every file, replace one, flush).
void packageSaveOneEdit(benchmark::State& state, const FontSource& source) {
    const fs::path copy =
        fs::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()) + ".glyphspackage");
    auto font = host::GSFont::open(source.path);
    font->save(copy);
    auto glyph = font->glyphAtIndex(font->countOfGlyphs() / 2);
    int color = 0;
    for (auto _ : state) {
        glyph->setColorIndex(color++ % 2);
        font->save(copy);
    }
    std::error_code ec;
    fs::remove_all(copy, ec);
    state.SetBytesProcessed(static_cast<std::int64_t>(sourceBytes(source) * static_cast<double>(state.iterations())));
}

/// The same save on a package made of a .glyphs file: packages of hundreds of glyphs, whose files a save compares,
/// links and removes.
void packageOfFileSaveOneEdit(benchmark::State& state, const FontSource& source) {
    const fs::path package =
        fs::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()) + "-of-file.glyphspackage");
    for (const auto& [relative, bytes] : host::GSFont::open(source.path)->packageFiles()) {
        fs::create_directories((package / relative).parent_path());
        std::ofstream(package / relative, std::ios::binary) << bytes;
    }
    packageSaveOneEdit(state, {package.filename().string(), package, FontSource::Kind::glyphsPackage});
    std::error_code ec;
    fs::remove_all(package, ec);
}

/// Drawing every layer of a doubling chain (bounds and decomposed copy): g<i> uses g<i+1> twice. A chain of 9 draws
/// every copy (512 triangles from g0); one of 40 reaches the resolution bound from every glyph before g31.
void BM_ComponentChain(benchmark::State& state) {
    const auto font =
        host::GSFont::fromFileText(host::fixtures::componentChainText(static_cast<int>(state.range(0)), true));
    std::int64_t layers = 0;
    for (auto _ : state) {
        for (const auto& glyph : font->glyphs()) {
            for (const auto& layer : glyph->layers()) {
                benchmark::DoNotOptimize(layer->bounds());
                benchmark::DoNotOptimize(layer->copyDecomposedLayer());
                ++layers;
            }
        }
    }
    state.SetItemsProcessed(layers);
}

BENCHMARK(BM_ComponentChain)->Arg(9)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace

int runFirstOpenChild(bool touchingNodes) {
    std::string path;
    std::getline(std::cin, path);
    try {
        const long faultsBefore = pageFaultsSoFar();
        const double processorBefore = processorSecondsSoFar();
        const auto start = std::chrono::steady_clock::now();
        auto font = host::GSFont::open(path);
        benchmark::DoNotOptimize(font->countOfGlyphs());
        if (touchingNodes) {
            double total = 0;
            for (const auto& glyph : font->glyphs()) {
                for (const auto& layer : glyph->layers()) {
                    for (const auto& shape : layer->shapes()) {
                        if (const auto* path = dynamic_cast<const host::GSPath*>(shape.get())) {
                            for (const auto& node : path->nodes()) {
                                total += node->position().x();
                            }
                        }
                    }
                }
            }
            benchmark::DoNotOptimize(total);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << seconds << " " << pageFaultsSoFar() - faultsBefore << " "
                  << processorSecondsSoFar() - processorBefore << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "quorvel-bench: " << error.what() << "\n";
        return 1;
    }
}

namespace {

bool isGlyphsPackage(const FontSource& font) {
    return font.kind == FontSource::Kind::glyphsPackage;
}

const int registeredHostBenchmarks = [] {
    registerFontBenchmark("FontOpen", fontOpen, [](const FontSource&) { return true; });
    const auto firstOpenConfiguration = [](benchmark::internal::Benchmark* registered) {
        registered->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    };
    registerFontBenchmark(
        "FontOpenFirst", [](benchmark::State& state, const FontSource& source) { fontOpenFirst(state, source, false); },
        [](const FontSource&) { return true; }, firstOpenConfiguration);
    registerFontBenchmark(
        "FontOpenFirstNodes",
        [](benchmark::State& state, const FontSource& source) { fontOpenFirst(state, source, true); }, isGlyphsFile,
        firstOpenConfiguration);
    registerFontBenchmark("LayerDigests", layerDigests, isGlyphsSource);
    registerFontBenchmark("FontSave", fontSave, [](const FontSource&) { return true; });
    registerFontBenchmark("OverlapRemoval", overlapRemoval, isGlyphsFile);
    registerFontBenchmark("PackageSaveOneEdit", packageSaveOneEdit, isGlyphsPackage);
    registerFontBenchmark("PackageOfFileSaveOneEdit", packageOfFileSaveOneEdit, isGlyphsFile);
    return 0;
}();

} // namespace

} // namespace quorvel::bench
