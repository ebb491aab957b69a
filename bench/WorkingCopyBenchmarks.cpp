// The working copy's status pass: status, tree with package members and glyph names, HEAD corrections and
// ordering with the glyph order, for a package of n glyph files of which 1% changed, beside `git status`: the
// first pass of a freshly opened repository (the repository window opening) and a repeated one, with peak memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>

#include <benchmark/benchmark.h>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/working-copy/WorkingCopy.hpp"
#include "bench/FontCorpus.hpp"
#include "bench/GitWorkspace.hpp"
#include "bench/MeasuredChild.hpp"
#include "bench/PeakMemory.hpp"
#include "git/Library.hpp"
#include "host/GlyphFileName.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

class Workspace : public bench::GitWorkspace {
public:
    void write(const fs::path& relative, const std::string& content) const {
        fs::create_directories((tree() / relative).parent_path());
        std::ofstream(tree() / relative, std::ios::binary | std::ios::trunc) << content;
    }
};

std::string glyphName(std::int64_t i) {
    // Appended rather than "g" + std::to_string(i), which GCC 12 warns of falsely (-Wrestrict) at -O2.
    std::string name = "g";
    name += std::to_string(i);
    if (i % 3 == 0) {
        name[0] = 'G'; // capitals get the file-name underscore
    }
    return name;
}

/// A package of `count` glyph files, committed, with 1% of them changed (at least one); answers how many changed.
std::int64_t makeGlyphPackage(const Workspace& workspace, std::int64_t count) {
    workspace.git("init -q > /dev/null");
    std::string order = "(\n";
    for (std::int64_t i = 0; i < count; ++i) {
        const auto name = glyphName(i);
        order += name + ",\n";
        workspace.write("Font.glyphspackage/glyphs/" + host::glyphFileNameForName(name),
                        "{\nglyphname = " + name + ";\nlayers = (\n{\nlayerId = m01;\nwidth = 600;\n}\n);\n}\n");
    }
    workspace.write("Font.glyphspackage/order.plist", order + ")\n");
    workspace.write("Font.glyphspackage/fontinfo.plist", "{\n.formatVersion = 3;\nunitsPerEm = 1000;\n}\n");
    workspace.git("add -A > /dev/null");
    workspace.git("commit -q -m initial > /dev/null");
    const std::int64_t changed = std::max<std::int64_t>(1, count / 100);
    for (std::int64_t i = 0; i < changed; ++i) {
        const auto name = glyphName(i * 100);
        workspace.write("Font.glyphspackage/glyphs/" + host::glyphFileNameForName(name),
                        "{\nglyphname = " + name + ";\nlayers = (\n{\nlayerId = m01;\nwidth = 601;\n}\n);\n}\n");
    }
    workspace.git("status --porcelain > /dev/null"); // refreshes the index's stat data for both sides alike
    return changed;
}

void workingCopyStatus(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    Workspace workspace;
    const std::int64_t changed = makeGlyphPackage(workspace, count);
    git::initialize();
    const auto path = *AbsoluteFilePath::raw(workspace.tree().string());
    std::size_t rows = 0;
    double first = 0;
    double repeated = 0;
    double theirs = 0;
    double peak = 0;
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        const bench::PeakMemory memory;
        auto start = std::chrono::steady_clock::now();
        const auto workingCopy = WorkingCopy::make(GitCoordinator::make(git::Repository::open(path)));
        const auto pass = workingCopy->computePass({});
        first += since(start);
        peak = std::max(peak, memory.megabytes());
        rows = pass ? pass->tree.size() : 0;
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(workingCopy->computePass({}));
        repeated += since(start);

        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        workspace.git("status --porcelain > /dev/null");
        workspace.git("status --porcelain > /dev/null");
        theirs += since(start) / 2;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["changed"] = static_cast<double>(changed);
    state.counters["root_rows"] = static_cast<double>(rows);
    state.counters["git_seconds"] = theirs / static_cast<double>(state.iterations());
    state.counters["first_ratio_to_git"] = first / theirs;
    state.counters["repeated_ratio_to_git"] = repeated / theirs;
    state.counters["ratio_to_git"] = std::max(first, repeated) / theirs;
    state.counters["peak_mb"] = peak;
}

// Real time: the pass reads status and glyph names on worker threads. The time shown is ours, first and repeated
// pass; `peak_mb` is the first pass's memory above what the process held before.
BENCHMARK(workingCopyStatus)
    ->Name("WorkingCopyStatus")
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(25000)
    ->Arg(50000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/// The repository window's first pass in a fresh process, beside `git status` run the same way: wall and
/// processor seconds, and the peak memory of each whole process (and ours above what the process held before the
/// pass). Each iteration runs this executable afresh (see runFirstPassChild).
void workingCopyFirstPass(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    Workspace workspace;
    const std::int64_t changed = makeGlyphPackage(workspace, count);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<double> ours;
    std::vector<double> ourProcessor;
    std::vector<double> theirs;
    std::vector<double> theirProcessor;
    double ourPeak = 0;
    double ourPeakAbove = 0;
    double theirPeak = 0;
    for (auto _ : state) {
        const auto child = bench::MeasuredChild::run({self, std::string(bench::firstPassChildFlag)}, workspace.tree(),
                                                     std::nullopt, workspace.tree().string());
        double seconds = 0;
        double processor = 0;
        double startBytes = 0;
        if (!child || !(std::istringstream(child->output) >> seconds >> processor >> startBytes)) {
            state.SkipWithError("the first-pass child failed");
            return;
        }
        const auto git = bench::MeasuredChild::run({"git", "status", "--porcelain"}, workspace.tree(), std::nullopt);
        if (!git) {
            state.SkipWithError("git status failed");
            return;
        }
        state.SetIterationTime(seconds);
        ours.push_back(seconds);
        ourProcessor.push_back(processor);
        theirs.push_back(git->seconds);
        theirProcessor.push_back(git->processorSeconds);
        ourPeak = std::max(ourPeak, child->peakBytes);
        ourPeakAbove = std::max(ourPeakAbove, child->peakBytes - startBytes);
        theirPeak = std::max(theirPeak, git->peakBytes);
    }
    // Medians: on a shared machine one run in a few waits for a core.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["changed"] = static_cast<double>(changed);
    state.counters["first_seconds"] = median(ours);
    state.counters["first_cpu_seconds"] = median(ourProcessor);
    state.counters["git_seconds"] = median(theirs);
    state.counters["git_cpu_seconds"] = median(theirProcessor);
    state.counters["ratio_to_git"] = median(ours) / median(theirs);
    state.counters["cpu_ratio_to_git"] = median(ourProcessor) / median(theirProcessor);
    state.counters["peak_mb"] = ourPeak / 1e6;
    state.counters["peak_above_start_mb"] = ourPeakAbove / 1e6;
    state.counters["git_peak_mb"] = theirPeak / 1e6;
}

BENCHMARK(workingCopyFirstPass)
    ->Name("WorkingCopyFirstPass")
    ->Arg(5000)
    ->Arg(50000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace quorvel::bench {

int runFirstPassChild() {
    std::string tree;
    std::getline(std::cin, tree);
    try {
        git::initialize();
        const double startBytes = peakResidentBytes();
        timespec processorStart{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processorStart);
        const auto start = std::chrono::steady_clock::now();
        const auto workingCopy =
            WorkingCopy::make(GitCoordinator::make(git::Repository::open(*AbsoluteFilePath::raw(tree))));
        benchmark::DoNotOptimize(workingCopy->computePass({}));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        timespec processorEnd{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processorEnd);
        const double processor = static_cast<double>(processorEnd.tv_sec - processorStart.tv_sec) +
                                 static_cast<double>(processorEnd.tv_nsec - processorStart.tv_nsec) * 1e-9;
        std::cout << seconds << " " << processor << " " << startBytes << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "quorvel-bench: " << error.what() << "\n";
        return 1;
    }
}

} // namespace quorvel::bench
