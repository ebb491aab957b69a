// What a designer waits for when staging parts of a font, on first use, beside what git takes for the same job:
// a fresh coordinator builds the staging tree of a font with every hundredth glyph changed (DiffTreeStageFirst,
// against `git diff` of the file), and stages one glyph's change end to end (StageOneGlyph: status read,
// structural diff, tree, index write; against `git diff` + `git apply --cached` of that glyph's hunk). The
// *Growth variants run the same on the font repeated 1, 2, 4 and 8 times, so that costs that grow faster than
// the file show.

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "bench/Application.hpp"
#include "bench/FontCorpus.hpp"
#include "bench/FontEdits.hpp"
#include "bench/GitWorkspace.hpp"
#include "bench/MeasuredChild.hpp"
#include "bench/ProcessCounters.hpp"
#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "git/Index.hpp"
#include "git/Library.hpp"
#include "testing/ApplicationEnd.hpp"
#include "testing/IndexUpdate.hpp"

#include <QCoreApplication>
#include <QScopeGuard>

namespace quorvel::bench::staging {

namespace fs = std::filesystem;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The mean of `runs` timed runs.
double meanSecondsOf(int runs, const std::function<void()>& run) {
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        total += secondsSince(start);
    }
    return total / runs;
}

/// A repository whose font (repeated `times` over) is committed, with every hundredth glyph changed in the
/// working tree (at least two).
class EditedFontRepository : public GitWorkspace {
public:
    EditedFontRepository(const FontSource& font, int times) : fileName_(font.name) {
        const std::string text = readFile(font.path);
        const auto parsed = repeatedFont(PropertyList::decode(std::string_view(text)), times);
        original_ = times == 1 ? text : parsed.encoded() + "\n";
        // Small fonts get at least two changes, so that staging one of them stages part of the file.
        const auto* glyphs = parsed.find("glyphs");
        const std::size_t count = glyphs ? glyphs->count() : 0;
        edited_ = withChangedGlyphs(parsed, changed_, std::clamp<std::size_t>(count / 2, 1, 100)).encoded() + "\n";
        git("init -q -b main");
        std::ofstream(tree() / fileName_, std::ios::binary) << original_;
        git("add -A && git commit -q -m base");
        std::ofstream(tree() / fileName_, std::ios::binary | std::ios::trunc) << edited_;
        git("status --porcelain > /dev/null"); // refreshes the index's stat data for both sides alike
        // A designer's index keeps the committed entry's stat data; `git reset -- <file>` would drop it.
        fs::copy_file(tree() / ".git/index", root() / "index.saved");
        git::initialize();
    }

    const std::string& fileName() const { return fileName_; }
    const std::string& original() const { return original_; }
    std::size_t changedGlyphs() const { return changed_; }

    /// A coordinator of its own, as a new window opens one.
    std::shared_ptr<GitCoordinator> freshCoordinator() const {
        return GitCoordinator::make(git::Repository::open(*AbsoluteFilePath::raw(tree().string())));
    }

    /// The file's status row, read as the working copy reads it; none when the file shows no change.
    std::optional<StatusEntry> row(GitCoordinator& coordinator) const {
        const auto files =
            coordinator.read([](git::Repository& repository) { return repository.status().files; }).result();
        for (const auto& file : files) {
            if (file.path.handle(git::StatusArea::workingTree).string() == fileName_) {
                return StatusEntry{
                    StatusEntry::View::system(file.path), fileName_, 0, file.status, StatusEntry::Role::leaf, file.oid};
            }
        }
        return std::nullopt;
    }

    /// Puts the index back as it was before any staging: HEAD's version of the file, with its stat data.
    void resetIndex() const {
        fs::copy_file(root() / "index.saved", tree() / ".git/index", fs::copy_options::overwrite_existing);
    }

    /// Removes the loose object `hexID` (the staged blob), so that the next staging writes it as a first one does.
    void forgetObject(const std::string& hexID) const {
        fs::remove(tree() / ".git/objects" / hexID.substr(0, 2) / hexID.substr(2, 38));
    }

private:
    std::string fileName_;
    std::string original_;
    std::string edited_;
    std::size_t changed_ = 0;
};

/// The changed glyph items of a font's tree, in file order.
std::vector<std::shared_ptr<DiffItem>> changedGlyphItems(const std::shared_ptr<DiffItem>& root) {
    const auto dictionary = root ? root->asDictionary() : nullptr;
    const auto glyphs = dictionary ? dictionary->array("glyphs", DeltaSide::target) : nullptr;
    return glyphs ? glyphs->changedChildItems().toVector() : std::vector<std::shared_ptr<DiffItem>>{};
}

void diffTreeStageFirst(benchmark::State& state, const FontSource& font, int times) {
    const EditedFontRepository repository(font, times);
    const auto row = repository.row(*repository.freshCoordinator());
    if (!row) {
        state.SkipWithError("the edited font shows no change");
        return;
    }
    const DiffItem::OpenStepWriteOptions lineFeed{DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed};
    std::size_t written = 0;
    double ours = 0;
    double treeSeconds = 0; // the display diff and the tree, before staging and writing
    for (auto _ : state) {
        auto coordinator = repository.freshCoordinator();
        const auto start = std::chrono::steady_clock::now();
        const auto resolved = coordinator->resolveDiffItem(*row);
        if (!resolved || !resolved->second) {
            state.SkipWithError("no structural diff");
            return;
        }
        treeSeconds += secondsSince(start);
        const auto changes = resolved->second->changedTerminalItems(DeltaSide::target);
        for (std::size_t i = 0; i < changes.size(); i += 2) {
            changes[i]->updateStagingState(true);
        }
        written = resolved->second->openStepPropertyList(DiffItem::CodingRepresentation::staged, lineFeed).size();
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        ours += seconds;
    }
    const double theirs =
        meanSecondsOf(5, [&] { repository.git("diff -- " + shellQuoted(repository.fileName()) + " > /dev/null"); });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(repository.original().size()));
    state.counters["changed_glyphs"] = static_cast<double>(repository.changedGlyphs());
    state.counters["staged_bytes"] = static_cast<double>(written);
    state.counters["git_diff_seconds"] = theirs;
    state.counters["tree_seconds"] = treeSeconds / static_cast<double>(state.iterations());
    state.counters["ratio_to_git_diff"] = ours / static_cast<double>(state.iterations()) / theirs;
}

/// The header of a unified diff and its first hunk: the patch of the first changed glyph alone.
std::string firstHunk(const std::string& patch) {
    const auto first = patch.find("\n@@");
    if (first == std::string::npos) {
        return {};
    }
    const auto next = patch.find("\n@@", first + 1);
    return patch.substr(0, next == std::string::npos ? patch.size() : next + 1);
}

void stageOneGlyph(benchmark::State& state, const FontSource& font, int times) {
    application(); // staging is served by the main thread's event loop
    const EditedFontRepository repository(font, times);
    const auto quotedName = shellQuoted(repository.fileName());
    std::vector<DiffItem::Path> glyphPaths;
    {
        const auto coordinator = repository.freshCoordinator();
        const auto row = repository.row(*coordinator);
        const auto resolved = row ? coordinator->resolveDiffItem(*row) : std::nullopt;
        for (const auto& item : changedGlyphItems(resolved ? resolved->second : nullptr)) {
            glyphPaths.push_back(item->path());
        }
    }
    if (glyphPaths.size() < 2) {
        state.SkipWithError("fewer than two changed glyphs: staging one would stage the whole file");
        return;
    }
    const auto relative = *RelativeFilePath::checked(repository.fileName());
    const auto stageFirstGlyph = [&](GitCoordinator& coordinator, const StatusEntry& row) {
        StagingActions actions;
        actions.partial.emplace(relative, StagingActions::Partial{row, {{glyphPaths.front(), true}}});
        testing::updateIndex(coordinator, actions);
    };
    // Untimed, to learn the staged blob's id: each timed run, ours and git's, then writes that blob afresh.
    repository.resetIndex();
    {
        const auto coordinator = repository.freshCoordinator();
        stageFirstGlyph(*coordinator, *repository.row(*coordinator));
    }
    const std::string stagedID = repository.git("rev-parse :" + quotedName).substr(0, 40);
    double ours = 0;
    double statusSeconds = 0;
    for (auto _ : state) {
        repository.resetIndex();
        repository.forgetObject(stagedID);
        auto coordinator = repository.freshCoordinator();
        const auto start = std::chrono::steady_clock::now();
        const auto row = repository.row(*coordinator);
        statusSeconds += secondsSince(start);
        stageFirstGlyph(*coordinator, *row);
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        ours += seconds;
    }
    const std::string staged = repository.git("show :" + quotedName);

    // git: the file's diff, then its first hunk (that glyph's change) applied to the index.
    repository.resetIndex();
    const auto patchPath = repository.root() / "one-glyph.patch";
    std::ofstream(patchPath, std::ios::binary) << firstHunk(repository.git("diff -- " + quotedName));
    const std::string apply = "apply --cached " + shellQuoted(patchPath.string());
    double theirs = 0;
    constexpr int gitRuns = 5;
    for (int run = 0; run < gitRuns; ++run) {
        repository.resetIndex();
        repository.forgetObject(stagedID);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(repository.git("diff -- " + quotedName));
        repository.git(apply);
        theirs += secondsSince(start);
    }
    theirs /= gitRuns;
    state.counters["same_index_blob"] = repository.git("show :" + quotedName) == staged ? 1 : 0;
    repository.resetIndex();
    state.counters["changed_glyphs"] = static_cast<double>(repository.changedGlyphs());
    state.counters["git_seconds"] = theirs;
    state.counters["status_seconds"] = statusSeconds / static_cast<double>(state.iterations());
    state.counters["ratio_to_git"] = ours / static_cast<double>(state.iterations()) / theirs;
}

/// A fresh process stages half the changed glyphs of a font twice, each time from the status row through the
/// diff and its tree to the index written: the first staging pays for the process's fresh memory (pages, arenas,
/// buffers), the second is the same work later in a session. Each iteration runs this executable afresh on the
/// same repository (see runFirstStagingChild); wall and processor seconds are medians, memory the largest peak.
void stageFreshProcess(benchmark::State& state, const FontSource& font, int times) {
    const EditedFontRepository repository(font, times);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string input = repository.tree().string() + "\n" + repository.fileName() + "\n" +
                              (repository.root() / "index.saved").string() + "\n";
    // Wall and processor seconds and page faults of the first staging, then of the later one: one run each.
    constexpr std::array<const char*, 6> names{"first_seconds", "first_cpu_seconds", "first_page_faults",
                                               "later_seconds", "later_cpu_seconds", "later_page_faults"};
    std::array<std::vector<double>, names.size()> runs;
    double peak = 0;
    for (auto _ : state) {
        const auto child =
            MeasuredChild::run({self, std::string(firstStagingChildFlag)}, repository.tree(), std::nullopt, input);
        std::array<double, names.size()> values{};
        std::istringstream output(child ? child->output : std::string());
        for (auto& value : values) {
            output >> value;
        }
        if (!child || !output) {
            state.SkipWithError("the first-staging child failed");
            return;
        }
        state.SetIterationTime(values[0]);
        for (std::size_t i = 0; i < names.size(); ++i) {
            runs[i].push_back(values[i]);
        }
        peak = std::max(peak, child->peakBytes);
    }
    std::array<double, names.size()> medians{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // On a shared machine one run in a few waits for a core.
        std::sort(runs[i].begin(), runs[i].end());
        medians[i] = runs[i][runs[i].size() / 2];
        state.counters[names[i]] = medians[i];
    }
    state.counters["first_to_later"] = medians[0] / medians[3];
    state.counters["file_mb"] = static_cast<double>(repository.original().size()) / 1e6;
    state.counters["child_peak_mb"] = peak / 1e6;
}

using Sized = void (*)(benchmark::State&, const FontSource&, int);

/// Registers `run` once per font at its own size, and as "<family>Growth" at 1, 2, 4 and 8 times its glyphs.
void registerWithGrowth(const std::string& family, Sized run) {
    const auto configure = [](benchmark::internal::Benchmark* registered) {
        registered->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    };
    registerFontBenchmark(
        family, [run](benchmark::State& state, const FontSource& font) { run(state, font, 1); }, isGlyphsFile,
        configure);
    registerFontBenchmark(
        family + "Growth",
        [run](benchmark::State& state, const FontSource& font) { run(state, font, static_cast<int>(state.range(0))); },
        isGlyphsFile,
        [configure](benchmark::internal::Benchmark* registered) {
            configure(registered);
            registered->ArgName("times")->Arg(1)->Arg(2)->Arg(4)->Arg(8);
        });
}

const int registeredStagingBenchmarks = [] {
    registerWithGrowth("DiffTreeStageFirst", diffTreeStageFirst);
    registerWithGrowth("StageOneGlyph", stageOneGlyph);
    registerFontBenchmark(
        "StageFreshProcess",
        [](benchmark::State& state, const FontSource& font) {
            stageFreshProcess(state, font, static_cast<int>(state.range(0)));
        },
        isGlyphsFile,
        [](benchmark::internal::Benchmark* registered) {
            registered->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->ArgName("times")->Arg(1)->Arg(8);
        });
    return 0;
}();

} // namespace quorvel::bench::staging

namespace quorvel::bench {

int runFirstStagingChild() {
    namespace fs = std::filesystem;
    std::string tree;
    std::string fileName;
    std::string savedIndex;
    std::getline(std::cin, tree);
    std::getline(std::cin, fileName);
    std::getline(std::cin, savedIndex);
    // Staging is served by the main thread's event loop; no widgets here, so the process holds no more than it needs.
    int argc = 1;
    char name[] = "quorvel-bench";
    char* argv[] = {name, nullptr};
    const QCoreApplication events(argc, argv);
    // The work the stagings leave on the pools (trees freed, caches kept) ends before the application does: at
    // the child's exit it crashed now and then in a pool thread still using Qt.
    const auto endWork = qScopeGuard([] { testing::endBackgroundWork(); });
    try {
        git::initialize();
        const auto relative = *RelativeFilePath::checked(fileName);
        std::optional<std::string> stagedID;
        // A coordinator of its own each time, as a new window opens one, on the index as it was before staging and
        // without the blob the staging writes: the process's memory is what differs.
        const auto staging = [&] {
            fs::copy_file(savedIndex, fs::path(tree) / ".git/index", fs::copy_options::overwrite_existing);
            if (stagedID) {
                fs::remove(fs::path(tree) / ".git/objects" / stagedID->substr(0, 2) / stagedID->substr(2));
            }
            const auto processorStart = processorSecondsSoFar();
            // Fresh memory shows as page faults: each one a trip through the kernel.
            const auto faultsStart = pageFaultsSoFar();
            const auto start = std::chrono::steady_clock::now();
            const auto coordinator = GitCoordinator::make(git::Repository::open(*AbsoluteFilePath::raw(tree)));
            const auto files =
                coordinator->read([](git::Repository& repository) { return repository.status().files; }).result();
            std::optional<StatusEntry> row;
            for (const auto& file : files) {
                if (file.path.handle(git::StatusArea::workingTree).string() == fileName) {
                    row = StatusEntry{StatusEntry::View::system(file.path),
                                      fileName,
                                      0,
                                      file.status,
                                      StatusEntry::Role::leaf,
                                      file.oid};
                }
            }
            const auto resolved = row ? coordinator->resolveDiffItem(*row) : std::nullopt;
            const auto glyphs = staging::changedGlyphItems(resolved ? resolved->second : nullptr);
            if (glyphs.size() < 2) {
                throw std::runtime_error("fewer than two changed glyphs: staging half would stage the whole file");
            }
            StagingActions::Partial partial{*row, {}};
            for (std::size_t i = 0; i < glyphs.size(); i += 2) {
                partial.actions.push_back({glyphs[i]->path(), true});
            }
            StagingActions actions;
            actions.partial.emplace(relative, std::move(partial));
            testing::updateIndex(*coordinator, actions);
            const double seconds = staging::secondsSince(start);
            const double processor = processorSecondsSoFar() - processorStart;
            const auto faults = static_cast<double>(pageFaultsSoFar() - faultsStart);
            const auto staged = coordinator
                                    ->read([&](git::Repository& repository) {
                                        return repository.index().withEntry(
                                            relative, 0, [](const git::Index::Entry& entry) { return entry.oid(); });
                                    })
                                    .result();
            if (!staged) {
                throw std::runtime_error("nothing staged");
            }
            stagedID = staged->description();
            return std::array{seconds, processor, faults};
        };
        const auto first = staging();
        const auto later = staging();
        for (const double value : first) {
            std::cout << value << " ";
        }
        for (const double value : later) {
            std::cout << value << " ";
        }
        std::cout << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "quorvel-bench: " << error.what() << "\n";
        return 1;
    }
}

} // namespace quorvel::bench
