// What a designer feels in the window: the longest time the GUI thread's event loop stops answering while the
// details of a font with a change of every node open in the structural diff view and rows are ticked, each tick
// writing the index. A 1 ms timer on the GUI thread measures the gaps between its turns. Counters: longest_stall_ms
// (the whole sequence; longest_stall_cpu_ms: the GUI thread's processor time within it), opening_stall_ms (until the
// tree is presented and painted), tick_call_ms (the longest tick call itself), sequence_seconds (opening and every
// tick's write); longest_stall_wait_ms is the GUI thread's time within it waiting for a core, so that what is
// left of the stall is time it slept.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "Quorvel/diff-container/DiffViewController.hpp"
#include "Quorvel/diff-container/DiffVisualViewController.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"
#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "bench/Application.hpp"
#include "bench/FontCorpus.hpp"
#include "bench/FontEdits.hpp"
#include "bench/GitWorkspace.hpp"
#include "git/Library.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using Clock = std::chrono::steady_clock;

/// The longest gap between two turns of a 1 ms timer on the GUI thread while it lives, less the interval, and the
/// GUI thread's processor time within it: a stall with little of it is one where the thread slept (a lock, a
/// future, a semaphore) or waited for a core.
class StallMonitor {
public:
    StallMonitor() : schedulerStatistics_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { turn(); });
        last_ = Clock::now();
        lastProcessor_ = threadProcessorTime();
        lastWaiting_ = waitingTime();
        timer_.start();
    }
    ~StallMonitor() {
        if (schedulerStatistics_ >= 0) {
            ::close(schedulerStatistics_);
        }
    }
    StallMonitor(const StallMonitor&) = delete;
    StallMonitor& operator=(const StallMonitor&) = delete;
    double longestMilliseconds() {
        turn();
        return std::max(0.0, std::chrono::duration<double, std::milli>(longest_).count() - 1);
    }
    /// The GUI thread's processor time during the longest gap.
    double longestProcessorMilliseconds() const {
        return std::chrono::duration<double, std::milli>(longestProcessor_).count();
    }
    /// The GUI thread's time during the longest gap ready to run but waiting for a core (0 where the system does
    /// not tell).
    double longestWaitingMilliseconds() const {
        return std::chrono::duration<double, std::milli>(longestWaiting_).count();
    }

private:
    static std::chrono::nanoseconds threadProcessorTime() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
    /// The second figure of the thread's scheduler statistics: nanoseconds spent runnable on a run queue.
    std::chrono::nanoseconds waitingTime() const {
        char text[128];
        const auto got = schedulerStatistics_ < 0 ? -1 : ::pread(schedulerStatistics_, text, sizeof text - 1, 0);
        if (got <= 0) {
            return {};
        }
        text[got] = 0;
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) {
            return {};
        }
        return std::chrono::nanoseconds(waiting);
    }
    void turn() {
        const auto now = Clock::now();
        const auto processor = threadProcessorTime();
        const auto waiting = waitingTime();
        if (now - last_ > longest_) {
            longest_ = now - last_;
            longestProcessor_ = processor - lastProcessor_;
            longestWaiting_ = waiting - lastWaiting_;
        }
        last_ = now;
        lastProcessor_ = processor;
        lastWaiting_ = waiting;
    }

    QTimer timer_;
    Clock::time_point last_;
    std::chrono::nanoseconds lastProcessor_{};
    Clock::duration longest_{};
    std::chrono::nanoseconds longestProcessor_{};
    int schedulerStatistics_ = -1;
    std::chrono::nanoseconds lastWaiting_{};
    std::chrono::nanoseconds longestWaiting_{};
};

/// Serves the event loop until `done` holds.
void serveUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

/// The first changed items below the root, breadth first, up to `count`: the rows a designer ticks.
std::vector<std::shared_ptr<DiffItem>> tickedItems(const std::shared_ptr<DiffItem>& root, std::size_t count) {
    std::vector<std::shared_ptr<DiffItem>> level{root};
    while (!level.empty()) {
        std::vector<std::shared_ptr<DiffItem>> next;
        for (const auto& item : level) {
            for (const auto& child : item->changedChildItems()) {
                next.push_back(child);
            }
        }
        if (next.size() >= count) {
            next.resize(count);
            return next;
        }
        level = std::move(next);
    }
    return {};
}

void mainThreadStall(benchmark::State& state, const bench::FontSource& font) {
    bench::application();
    // Installed for the benchmark program's whole run, as the plug-in does. Without the registered defaults the
    // outline's rows are one pixel high and every paint draws all of them.
    static const auto schema = ItemTransformers::installInCoordinator();
    Preferences::registerDefaults();
    const std::string original = bench::readFile(font.path);
    std::size_t moved = 0;
    const std::string edited = bench::withMovedNodes(PropertyList::decode(std::string_view(original)), moved).encoded();
    constexpr std::size_t ticks = 6;
    double longest = 0;
    double longestProcessor = 0; // the GUI thread's processor time within the longest stall
    double longestWaiting = 0;   // and its time waiting for a core
    double presenting = 0;
    double tickCall = 0;
    double sequence = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::GitWorkspace workspace;
        workspace.git("init -q -b main");
        std::ofstream(workspace.tree() / font.name, std::ios::binary) << original;
        workspace.git("add -A && git commit -q -m base");
        std::ofstream(workspace.tree() / font.name, std::ios::binary | std::ios::trunc) << edited;
        git::initialize();
        auto coordinator =
            GitCoordinator::make(git::Repository::open(*AbsoluteFilePath::raw(workspace.tree().string())));
        const auto files =
            coordinator->read([](git::Repository& repository) { return repository.status().files; }).result();
        if (files.size() != 1) {
            state.SkipWithError("expected one changed file");
            return;
        }
        const StatusEntry entry{StatusEntry::View::system(files[0].path),
                                font.name,
                                0,
                                files[0].status,
                                StatusEntry::Role::leaf,
                                files[0].oid};
        const auto result = coordinator->displayDiff(entry, git::StagingStatus::Side::y, std::nullopt).result();
        const DisplayDiff* diff = result ? result->uncachedContent() : nullptr;
        if (!diff || !std::holds_alternative<OutlineDiff>(diff->content)) {
            state.SkipWithError("expected a structural diff");
            return;
        }
        DiffViewController view;
        view.resize(1000, 800);
        view.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        const auto start = Clock::now();
        StallMonitor monitor;
        bool presented = false;
        QCoro::connect(view.present({diff->content, StagingPresentation{diff->info, coordinator}, std::nullopt}), &view,
                       [&] { presented = true; });
        serveUntil([&] { return presented; });
        QCoreApplication::processEvents(); // the first paint of the rows
        presenting = std::max(presenting, monitor.longestMilliseconds());
        auto* outline = view.visualViewController()->outlineViewController();
        const auto root = outline ? outline->rootDiffItem() : nullptr;
        if (!root) {
            state.SkipWithError("no tree was presented");
            return;
        }
        int written = 0;
        QObject::connect(outline, &DiffOutlineViewController::indexWriteDidFinish, [&] { ++written; });
        int expected = 0;
        for (const auto& item : tickedItems(root, ticks)) {
            const auto tickStart = Clock::now();
            outline->setStaging({item}, true);
            tickCall = std::max(tickCall, std::chrono::duration<double, std::milli>(Clock::now() - tickStart).count());
            ++expected;
            serveUntil([&] { return written == expected; });
        }
        // Served, not blocked on: the GUI thread waiting for the queue here would count as the window's stall.
        const auto drained = coordinator->queue().write([](git::Repository&) {});
        serveUntil([&] { return drained.isFinished(); });
        QCoreApplication::processEvents();
        if (const double stall = monitor.longestMilliseconds(); stall > longest) {
            longest = stall;
            longestProcessor = monitor.longestProcessorMilliseconds();
            longestWaiting = monitor.longestWaitingMilliseconds();
        }
        sequence += std::chrono::duration<double>(Clock::now() - start).count();

        state.PauseTiming();
        view.hide();
        coordinator.reset();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_stall_cpu_ms"] = longestProcessor;
    state.counters["longest_stall_wait_ms"] = longestWaiting;
    state.counters["opening_stall_ms"] = presenting;
    state.counters["tick_call_ms"] = tickCall;
    state.counters["moved_nodes"] = static_cast<double>(moved);
    state.counters["ticks"] = static_cast<double>(ticks);
    state.counters["sequence_seconds"] = sequence / static_cast<double>(state.iterations());
}

/// The largest glyphs file of the corpus (ties: the first by name): the sequence costs seconds per font.
bool isLargestGlyphsFile(const bench::FontSource& font) {
    static const fs::path largest = [] {
        fs::path found;
        std::uintmax_t size = 0;
        for (const auto& candidate : bench::fontCorpus()) {
            if (bench::isGlyphsFile(candidate) && fs::file_size(candidate.path) > size) {
                size = fs::file_size(candidate.path);
                found = candidate.path;
            }
        }
        return found;
    }();
    return font.path == largest;
}

[[maybe_unused]] const int registeredMainThreadStall = bench::registerFontBenchmark(
    "MainThreadStall", mainThreadStall, isLargestGlyphsFile, [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    });

} // namespace
