// IndexHistory/<history>: the changesets of every version of every font file of a real history (the Git
// bundles in $QUORVEL_HISTORIES, default ../shared/fixtures/histories), computed cold (empty caches, cache files
// written), then warm from the cache files (memory cache emptied), reading through the Git coordinator's queue;
// `git log -p` over the same files is timed in the same run.

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/changesets/GitChangesetCoordinator.hpp"
#include "bench/GitWorkspace.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "git/Library.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path historiesDirectory() {
    if (const char* env = std::getenv("QUORVEL_HISTORIES"); env && *env) {
        return env;
    }
    return fs::path(QUORVEL_SOURCE_DIR).parent_path() / "shared" / "fixtures" / "histories";
}

/// A clone of one bundle in a workspace of its own, with its own caches folder.
class History : public quorvel::bench::GitWorkspace {
public:
    explicit History(const fs::path& bundle) {
        setenv("XDG_CACHE_HOME", caches().c_str(), 1);
        git("clone -q " + quorvel::bench::shellQuoted(bundle.string()) + " .");
    }
    fs::path caches() const { return root() / "caches"; }
};

void indexHistory(benchmark::State& state, const fs::path& bundle) {
    quorvel::git::initialize();
    const History history(bundle);
    // Font files of HEAD, and every commit that touched each, newest first, as the versions palette lists them.
    std::vector<std::string> fonts;
    std::istringstream files(history.git("ls-files"));
    for (std::string line; std::getline(files, line);) {
        if (line.ends_with(".glyphs")) {
            fonts.push_back(line);
        }
    }
    std::vector<quorvel::Record> records;
    for (const auto& font : fonts) {
        std::istringstream commits(history.git("log --format=%H -- " + quorvel::bench::shellQuoted(font)));
        for (std::string line; std::getline(commits, line);) {
            quorvel::Record record;
            record.commit.id = *quorvel::git::OID::parseFull(line);
            record.filePath = *quorvel::RelativeFilePath::raw(font);
            records.push_back(record);
        }
    }
    // Reads go through the Git coordinator's queue, as in the plug-in.
    auto coordinator = quorvel::GitChangesetCoordinator::make(quorvel::GitCoordinator::make(
        quorvel::git::Repository::open(*quorvel::AbsoluteFilePath::raw(history.tree().string()))));

    double cold = 0, warm = 0, gitLog = 0;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(history.caches(), ec);
        quorvel::ChangesetStore::memoryCache().removeAll();
        auto start = Clock::now();
        auto reporter = quorvel::ProgressReporter::make({static_cast<std::int64_t>(records.size()), 0});
        quorvel::ChangesetStore::cacheChangesets(records, 1, *coordinator, *reporter);
        cold += std::chrono::duration<double>(Clock::now() - start).count();

        quorvel::ChangesetStore::memoryCache().removeAll();
        start = Clock::now();
        reporter = quorvel::ProgressReporter::make({static_cast<std::int64_t>(records.size()), 0});
        quorvel::ChangesetStore::cacheChangesets(records, 1, *coordinator, *reporter);
        warm += std::chrono::duration<double>(Clock::now() - start).count();

        start = Clock::now();
        for (const auto& font : fonts) {
            benchmark::DoNotOptimize(history.git("log -p -- " + quorvel::bench::shellQuoted(font)).size());
        }
        gitLog += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["versions"] = static_cast<double>(records.size());
    state.counters["cold_seconds"] = cold / iterations;
    state.counters["warm_seconds"] = warm / iterations;
    state.counters["git_log_seconds"] = gitLog / iterations;
    state.counters["ratio_to_git_log"] = cold / gitLog;
    state.counters["warm_ratio_to_git_log"] = warm / gitLog;
}

[[maybe_unused]] const int registeredChangesetBenchmarks = [] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(historiesDirectory(), ec)) {
        if (entry.path().extension() == ".bundle") {
            const auto bundle = entry.path();
            benchmark::RegisterBenchmark(("IndexHistory/" + bundle.stem().string()).c_str(),
                                         [bundle](benchmark::State& state) { indexHistory(state, bundle); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    return 0;
}();

} // namespace
