// The working-copy status of a large font package against `git status --porcelain -uall` on the same tree: the
// first call of a freshly opened repository (what a designer waits for when a window opens) and a repeated one,
// with our peak memory; and the first call of a fresh process, in processor time as well as wall time.

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/FontCorpus.hpp"
#include "bench/GitWorkspace.hpp"
#include "bench/MeasuredChild.hpp"
#include "bench/PeakMemory.hpp"
#include "bench/ProcessCounters.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "git/Library.hpp"
#include "git/Repository.hpp"

namespace {

namespace fs = std::filesystem;

/// `fileCount` committed `.glyph` files in one package folder, every 50th then changed and 50 new ones untracked.
class GlyphRepository : public quorvel::bench::GitWorkspace {
public:
    explicit GlyphRepository(int fileCount) {
        const auto glyphs = tree() / "Font.glyphspackage" / "glyphs";
        fs::create_directories(glyphs);
        for (int i = 0; i < fileCount; ++i) {
            std::ofstream(glyphs / ("glyph" + std::to_string(i) + ".glyph")) << glyph(i, "");
        }
        // No automatic gc: packing the 50,000 new objects in the background would run beside the timed calls.
        git("init -q -b main && git config gc.auto 0 && git add -A && git commit -q -m base");
        for (int i = 0; i < fileCount; i += 50) {
            std::ofstream(glyphs / ("glyph" + std::to_string(i) + ".glyph")) << glyph(i, "moved");
        }
        for (int i = 0; i < 50; ++i) {
            std::ofstream(glyphs / ("new" + std::to_string(i) + ".glyph")) << glyph(i, "new");
        }
        status(); // a first run refreshes the index's stat data, as git users see it
    }

    void status() const { git("status --porcelain -uall > /dev/null"); }

private:
    static std::string glyph(int i, const std::string& variant) {
        std::string text = "{\nglyphname = g" + std::to_string(i) + variant + ";\nlayers = (\n{\nlayerId = m01;\n";
        for (int n = 0; n < 20; ++n) {
            text += "nodes = (\n(" + std::to_string(100 + n) + "," + std::to_string(i % 700) + ",l)\n);\n";
        }
        return text + "width = 600;\n}\n);\nunicode = " + std::to_string(1000 + i) + ";\n}\n";
    }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Each iteration opens the repository afresh and reads its status twice (the first call, then a repeated one);
/// `git status` runs twice in the same iteration, its process start-up included as users pay it. The time shown
/// is ours; `ratio_to_git` is the worse of the first and the repeated call against git's mean. `peak_mb` is the most
/// memory our two calls took above what the process held before (a whole `git status` peaks at about 17 MB at
/// 50,000 files, as `time -f %M` tells: a child of this process would carry this process's peak into git's).
void GitStatus(benchmark::State& state) {
    quorvel::git::initialize();
    const GlyphRepository repo(static_cast<int>(state.range(0)));
    const auto path = *quorvel::AbsoluteFilePath::raw(repo.tree().string());
    std::size_t rows = 0;
    double first = 0;
    double repeated = 0;
    double theirs = 0;
    double peak = 0;
    for (auto _ : state) {
        const quorvel::bench::PeakMemory memory;
        auto start = std::chrono::steady_clock::now();
        const auto repository = quorvel::git::Repository::open(path);
        rows = repository->status().files.size();
        first += secondsSince(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(repository->status());
        repeated += secondsSince(start);
        peak = std::max(peak, memory.megabytes());

        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        repo.status();
        repo.status();
        theirs += secondsSince(start) / 2;
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["git_seconds"] = theirs / static_cast<double>(state.iterations());
    state.counters["first_ratio_to_git"] = first / theirs;
    state.counters["repeated_ratio_to_git"] = repeated / theirs;
    state.counters["ratio_to_git"] = std::max(first, repeated) / theirs;
    state.counters["peak_mb"] = peak;
}

// Real time: the status pass stats files on worker threads.
BENCHMARK(GitStatus)->Arg(5000)->Arg(25000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);

/// What a plain loop that only looks at each file below `tree` costs: one fstatat per file, in the index's order
/// (by path), from its folder's descriptor, spread over as many threads as the status's pass takes (the processors
/// this process may use, at most 8); processor seconds. Every status, git's too, looks at each tracked file once:
/// this is the part of its cost that no status can do without.
double bareLooks(const fs::path& tree) {
    std::vector<std::pair<std::string, std::string>> files; // folder, name
    for (auto at = fs::recursive_directory_iterator(tree); at != fs::recursive_directory_iterator(); ++at) {
        if (at->path().filename() == ".git") {
            at.disable_recursion_pending();
        } else if (at->is_regular_file()) {
            files.emplace_back(at->path().parent_path().string(), at->path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    cpu_set_t set;
    std::size_t cpus = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cpus = static_cast<std::size_t>(CPU_COUNT(&set));
    }
    const auto threads = std::clamp<std::size_t>(std::min(cpus, files.size() / 1000 + 1), 1, 8);
    const auto look = [&files, threads](std::size_t part) {
        std::string open;
        int folder = -1;
        for (std::size_t i = part * files.size() / threads; i < (part + 1) * files.size() / threads; ++i) {
            if (files[i].first != open) {
                if (folder >= 0) {
                    close(folder);
                }
                open = files[i].first;
                folder = ::open(open.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
            struct stat info {};
            benchmark::DoNotOptimize(fstatat(folder, files[i].second.c_str(), &info, AT_SYMLINK_NOFOLLOW));
        }
        if (folder >= 0) {
            close(folder);
        }
    };
    const double start = quorvel::bench::processorSecondsSoFar();
    {
        // The calling thread takes a part, as the pass's does: a process of one thread looks up descriptors
        // without counting references.
        std::vector<std::jthread> helpers;
        for (std::size_t part = 1; part < threads; ++part) {
            helpers.emplace_back(look, part);
        }
        look(0);
    }
    return quorvel::bench::processorSecondsSoFar() - start;
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// The status's first call in a fresh process (this executable run again, see runFirstStatusChild) beside
/// `git status --porcelain -uall` run the same way in each iteration: wall and processor seconds (user and system
/// of all threads), medians. The time shown is our first call's. The call is timed from the repository's opening;
/// `process_cpu_ratio_to_git` counts our whole process, its loading of every layer's libraries included;
/// `bare_looks_cpu_ratio_to_git` is a plain loop's look at each file (bareLooks), which every status pays.
void GitStatusFreshProcess(benchmark::State& state) {
    quorvel::git::initialize();
    const GlyphRepository repo(static_cast<int>(state.range(0)));
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto environment = repo.environment();
    std::vector<double> first;
    std::vector<double> firstProcessor;
    std::vector<double> repeated;
    std::vector<double> repeatedProcessor;
    std::vector<double> process;
    std::vector<double> theirs;
    std::vector<double> theirProcessor;
    std::vector<double> looks;
    double rows = 0;
    for (auto _ : state) {
        const auto ours = quorvel::bench::MeasuredChild::run(
            {self, std::string(quorvel::bench::firstStatusChildFlag), repo.tree().string()}, repo.tree(), environment);
        std::array<double, 5> times{};
        if (!ours ||
            !(std::istringstream(ours->output) >> times[0] >> times[1] >> times[2] >> times[3] >> times[4] >> rows)) {
            state.SkipWithError("the first-status child failed");
            return;
        }
        const auto git =
            quorvel::bench::MeasuredChild::run({"git", "status", "--porcelain", "-uall"}, repo.tree(), environment);
        if (!git) {
            state.SkipWithError("git status failed");
            return;
        }
        state.SetIterationTime(times[0]);
        first.push_back(times[0]);
        firstProcessor.push_back(times[1]);
        repeated.push_back(times[2]);
        repeatedProcessor.push_back(times[3]);
        looks.push_back(times[4]);
        process.push_back(ours->processorSeconds);
        theirs.push_back(git->seconds);
        theirProcessor.push_back(git->processorSeconds);
    }
    const double git = medianOf(theirs);
    const double gitProcessor = medianOf(theirProcessor);
    state.counters["rows"] = rows;
    state.counters["git_seconds"] = git;
    state.counters["git_cpu_seconds"] = gitProcessor;
    state.counters["first_cpu_seconds"] = medianOf(firstProcessor);
    state.counters["first_ratio_to_git"] = medianOf(first) / git;
    state.counters["first_cpu_ratio_to_git"] = medianOf(firstProcessor) / gitProcessor;
    state.counters["repeated_ratio_to_git"] = medianOf(repeated) / git;
    state.counters["repeated_cpu_ratio_to_git"] = medianOf(repeatedProcessor) / gitProcessor;
    state.counters["process_cpu_ratio_to_git"] = medianOf(process) / gitProcessor;
    state.counters["bare_looks_cpu_ratio_to_git"] = medianOf(looks) / gitProcessor;
}

BENCHMARK(GitStatusFreshProcess)
    ->Arg(5000)
    ->Arg(25000)
    ->Arg(50000)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace quorvel::bench {

int runFirstStatusChild(const char* tree) {
    try {
        quorvel::git::initialize();
        const auto start = std::chrono::steady_clock::now();
        const double processorStart = quorvel::bench::processorSecondsSoFar();
        const auto repository = quorvel::git::Repository::open(*quorvel::AbsoluteFilePath::raw(tree));
        const auto rows = repository->status().files.size();
        const double firstProcessor = quorvel::bench::processorSecondsSoFar() - processorStart;
        const double first = secondsSince(start);
        const auto again = std::chrono::steady_clock::now();
        const double againProcessor = quorvel::bench::processorSecondsSoFar();
        benchmark::DoNotOptimize(repository->status());
        const double repeatedProcessor = quorvel::bench::processorSecondsSoFar() - againProcessor;
        const double repeated = secondsSince(again);
        std::cout << first << " " << firstProcessor << " " << repeated << " " << repeatedProcessor << " "
                  << bareLooks(tree) << " " << rows << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "quorvel-bench: " << error.what() << "\n";
        return 1;
    }
}

} // namespace quorvel::bench
