// The coordinator on real data beside git itself: the versions of a font file in real histories against
// `git log --follow`, and a font's display diff (HEAD against a working copy with 1% of its glyphs changed)
// against `git diff`. Histories are Git bundles in $QUORVEL_HISTORIES (default ../shared/fixtures/histories).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "bench/FontCorpus.hpp"
#include "bench/FontEdits.hpp"
#include "bench/GitWorkspace.hpp"
#include "git/Library.hpp"
#include "host/GSFont.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

/// A workspace whose working tree the coordinator opens.
class Workspace : public bench::GitWorkspace {
public:
    std::shared_ptr<GitCoordinator> coordinator() const {
        quorvel::git::initialize();
        return GitCoordinator::make(quorvel::git::Repository::open(*AbsoluteFilePath::raw(tree().string())));
    }
};

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The mean time of a git command over at most ten runs: a process costs tens of milliseconds, so running it as often
/// as a fast measured loop runs (thousands of times) would take many minutes.
double gitMeanSeconds(benchmark::IterationCount iterations, const std::function<void()>& run) {
    const auto runs = std::clamp<benchmark::IterationCount>(iterations, 1, 10);
    double total = 0;
    for (benchmark::IterationCount i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        total += seconds(start);
    }
    return total / static_cast<double>(runs);
}

fs::path historiesFolder() {
    if (const char* env = std::getenv("QUORVEL_HISTORIES"); env && *env) {
        return env;
    }
    return fs::path(QUORVEL_SOURCE_DIR).parent_path() / "shared" / "fixtures" / "histories";
}

/// The font file (.glyphs or .glyphspackage) changed by most commits of the history.
std::string busiestFontFile(const Workspace& workspace) {
    std::map<std::string, int> counts;
    std::istringstream names(workspace.git("log --format= --name-only"));
    for (std::string line; std::getline(names, line);) {
        if (const auto package = line.find(".glyphspackage/"); package != std::string::npos) {
            ++counts[line.substr(0, package + std::string_view(".glyphspackage").size())];
        } else if (line.ends_with(".glyphs")) {
            ++counts[line];
        }
    }
    std::string busiest;
    int most = 0;
    for (const auto& [name, count] : counts) {
        if (count > most) {
            busiest = name;
            most = count;
        }
    }
    return busiest;
}

void recordHistory(benchmark::State& state, const fs::path& bundle) {
    Workspace workspace;
    workspace.git("clone -q '" + bundle.string() + "' .");
    const std::string file = busiestFontFile(workspace);
    if (file.empty()) {
        state.SkipWithError("no font file in the history");
        return;
    }
    const auto coordinator = workspace.coordinator();
    const auto path = *RelativeFilePath::checked(file);
    std::size_t records = 0;
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        records = coordinator->loadRecords(path, std::nullopt, 1 << 30).result().size();
        ours += seconds(start);
        benchmark::DoNotOptimize(records);
    }
    const double theirs = gitMeanSeconds(
        state.iterations(), [&] { workspace.git("log --follow --format=%H -- '" + file + "' > /dev/null"); });
    state.counters["records"] = static_cast<double>(records);
    state.counters["commits"] = std::stod(workspace.git("rev-list --count HEAD"));
    state.counters["git_seconds"] = theirs;
    state.counters["ratio_to_git"] = ours / static_cast<double>(state.iterations()) / theirs;
}

[[maybe_unused]] const int registeredHistories = [] {
    std::error_code error;
    for (const auto& item : fs::directory_iterator(historiesFolder(), error)) {
        if (item.path().extension() == ".bundle") {
            benchmark::RegisterBenchmark(
                ("RecordHistory/" + item.path().stem().string()).c_str(),
                [bundle = item.path()](benchmark::State& state) { recordHistory(state, bundle); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    return 0;
}();

/// A repository whose font (its glyphs `times` over) is committed, with 1% of its glyphs changed in the working tree.
class EditedFontWorkspace : public Workspace {
public:
    EditedFontWorkspace(const bench::FontSource& font, int times) : name_(font.name) {
        const std::string text = bench::readFile(font.path);
        const PropertyList parsed = bench::repeatedFont(PropertyList::decode(std::string_view(text)), times);
        original_ = times == 1 ? text : parsed.encoded() + "\n";
        const std::string edited = bench::withChangedGlyphs(parsed, changed_).encoded();
        git("init -q -b main");
        std::ofstream(tree() / name_, std::ios::binary) << original_;
        git("add -A && git commit -q -m base");
        std::ofstream(tree() / name_, std::ios::binary | std::ios::trunc) << edited;
        git("status --porcelain > /dev/null");
    }

    /// The font's status row as `coordinator` reads it; none unless the font is the one changed file.
    std::optional<StatusEntry> row(GitCoordinator& coordinator) const {
        const auto files =
            coordinator.read([](git::Repository& repository) { return repository.status().files; }).result();
        if (files.size() != 1) {
            return std::nullopt;
        }
        return StatusEntry{
            StatusEntry::View::system(files[0].path), name_, 0, files[0].status, StatusEntry::Role::leaf, files[0].oid};
    }

    /// The mean time of `git diff` of the font.
    double gitDiffSeconds(benchmark::IterationCount iterations) const {
        return gitMeanSeconds(iterations, [&] { git("diff -- '" + name_ + "' > /dev/null"); });
    }

    void count(benchmark::State& state) const {
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original_.size()));
        state.counters["changed_glyphs"] = static_cast<double>(changed_);
    }

private:
    std::string name_;
    std::string original_;
    std::size_t changed_ = 0;
};

std::optional<DisplayDiffResult> displayDiff(GitCoordinator& coordinator, const StatusEntry& row) {
    return coordinator.displayDiff(row, git::StagingStatus::Side::y, std::nullopt).result();
}

/// The display diff of the font with its glyphs `times` over (the file as it is for 1).
void fileDiff(benchmark::State& state, const bench::FontSource& font, int times) {
    const EditedFontWorkspace workspace(font, times);
    const auto coordinator = workspace.coordinator();
    const auto row = workspace.row(*coordinator);
    if (!row) {
        state.SkipWithError("expected one changed file");
        return;
    }
    bool structural = false;
    double ours = 0;
    // Untimed: a coordinator's first diff costs more than a later one (FileDiffFirst measures it). The large sizes
    // run once or twice, the small ones hundreds of times: a timed first call weighed on the large ones alone.
    benchmark::DoNotOptimize(displayDiff(*coordinator, *row));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = displayDiff(*coordinator, *row);
        ours += seconds(start);
        structural = result && result->uncachedContent() &&
                     std::holds_alternative<OutlineDiff>(result->uncachedContent()->content);
        benchmark::DoNotOptimize(result);
    }
    const double theirs = workspace.gitDiffSeconds(state.iterations());
    workspace.count(state);
    state.counters["outline"] = structural ? 1 : 0;
    state.counters["git_seconds"] = theirs;
    state.counters["ratio_to_git"] = ours / static_cast<double>(state.iterations()) / theirs;
}

/// The first display diff of a fresh coordinator (a window just opened), beside a later one of the same
/// coordinator: their ratio shows what a first diff pays on its own.
void fileDiffFirst(benchmark::State& state, const bench::FontSource& font) {
    const EditedFontWorkspace workspace(font, 1);
    if (!workspace.row(*workspace.coordinator())) {
        state.SkipWithError("expected one changed file");
        return;
    }
    double first = 0;
    double later = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto coordinator = workspace.coordinator();
        const auto row = workspace.row(*coordinator);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(displayDiff(*coordinator, *row));
        first += seconds(start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(displayDiff(*coordinator, *row));
        later += seconds(start);
        state.ResumeTiming();
    }
    const double theirs = workspace.gitDiffSeconds(state.iterations());
    workspace.count(state);
    state.counters["later_seconds"] = later / static_cast<double>(state.iterations());
    state.counters["first_to_later"] = first / later;
    state.counters["ratio_to_git"] = first / static_cast<double>(state.iterations()) / theirs;
}

/// The HEAD snapshot a working diff compares with: the font of the file's version at HEAD, read from the
/// repository (not the shared cache) as each HEAD change does.
void headSnapshotLoad(benchmark::State& state, const bench::FontSource& font) {
    const std::string original = bench::readFile(font.path);
    Workspace workspace;
    workspace.git("init -q -b main");
    std::ofstream(workspace.tree() / font.name, std::ios::binary) << original;
    workspace.git("add -A && git commit -q -m base");
    const auto coordinator = workspace.coordinator();
    const Record::ID id{*git::OID::parseFull(workspace.git("rev-parse HEAD").substr(0, 40)),
                        *RelativeFilePath::checked(font.name)};
    for (auto _ : state) {
        const auto loaded = coordinator->loadFont(id).result();
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.size()));
}

[[maybe_unused]] const int registeredFileDiffs =
    // The diff compares glyphs on worker threads: the calling thread's CPU time would leave most of it out.
    (bench::registerFontBenchmark(
         "FileDiff", [](benchmark::State& state, const bench::FontSource& font) { fileDiff(state, font, 1); },
         bench::isGlyphsFile,
         [](benchmark::internal::Benchmark* registered) { registered->UseRealTime()->Unit(benchmark::kMillisecond); }),
     // The same at 1, 2, 4 and 8 times the glyphs: a cost that grows faster than the file shows here.
     bench::registerFontBenchmark(
         "FileDiffGrowth",
         [](benchmark::State& state, const bench::FontSource& font) {
             fileDiff(state, font, static_cast<int>(state.range(0)));
         },
         bench::isGlyphsFile,
         [](benchmark::internal::Benchmark* registered) {
             registered->UseRealTime()->Unit(benchmark::kMillisecond)->ArgName("times")->Arg(1)->Arg(2)->Arg(4)->Arg(8);
         }),
     bench::registerFontBenchmark(
         "FileDiffFirst", fileDiffFirst, bench::isGlyphsFile,
         [](benchmark::internal::Benchmark* registered) { registered->UseRealTime()->Unit(benchmark::kMillisecond); }),
     bench::registerFontBenchmark("HeadSnapshotLoad", headSnapshotLoad, bench::isGlyphsFile,
                                  [](benchmark::internal::Benchmark* registered) { registered->UseRealTime(); }));

} // namespace
