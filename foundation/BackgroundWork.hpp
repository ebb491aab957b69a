#pragma once

// The one door for work off the main thread: a few named pools behind one entry point, and one registry that the
// application stops at quit.
//
//     auto parsed = runInBackground(BackgroundPool::parsing, [text] { return PropertyList::decode(text); });
//     BackgroundGroup removals(BackgroundPool::git);   // work waited for or cancelled together
//     removals.start([folder] { fs::remove_all(folder); });
//     …
//     BackgroundWork::shared().shutdown();  // at quit: running work is asked to stop and awaited, queued work is
//                                           // cancelled, work submitted later fails at once with CancellationError
//
// Layers with futures of their own (Qt's) run on the same pools and hand the registry what must stop first with
// addShutdownStep. Work must not wait for other work of its own pool (see WorkPool).

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

#include "foundation/WorkPool.hpp"

namespace quorvel {

/// What a pool runs. Work that waits for other work goes to another pool than the work it waits for.
enum class BackgroundPool {
    git,       ///< HEAD loads and file removals of the Git side; may wait for the parsing pool
    indexing,  ///< changeset indexing, half the cores, so that it yields to work a person waits for
    exporting, ///< proof font exports
    parsing,   ///< the engine: parses, diff trees, cached fonts; never waits for another pool
    pictures,  ///< profile pictures, whose network answers may be slow; waits for no other pool
};

class BackgroundWork {
public:
    /// The registry of the process; shutdown() ends it.
    static BackgroundWork& shared();

    BackgroundWork();
    /// Ends the pools as shutdown() does, without the shutdown steps: at static destruction what they would stop
    /// may be gone already.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    /// The named pool, started on first use; after shutdown a pool that refuses all work.
    WorkPool& pool(BackgroundPool which);

    /// Runs `work` on the named pool (see WorkPool::submit); after shutdown the future fails with
    /// CancellationError and the work never runs.
    template <class Work> auto run(BackgroundPool which, Work&& work, std::stop_token stop = {}) {
        return pool(which).submit(std::forward<Work>(work), std::move(stop));
    }

    /// Runs `step` at shutdown before the pools end, latest first (a layer stops its own futures there); at once
    /// when shut down already.
    void addShutdownStep(std::function<void()> step);
    /// Runs the shutdown steps, then ends every pool: running work is asked to stop and awaited, queued work is
    /// cancelled. Idempotent; not from a pool thread.
    void shutdown();
    /// shutdown(), then waits for the endings outside the pools, on a helper thread while the calling thread, which
    /// work may still hand results to and wait for, keeps serving them: `serve` runs one round of its event loop,
    /// `wake` ends a round that waits for events.
    void shutdownServing(const std::function<void()>& serve, const std::function<void()>& wake);
    bool isShutDown() const;
    /// Waits until no work is queued or running on the pools started so far, nor ends outside them (endingOutside),
    /// at most `timeout` for each; true when none is.
    bool waitForDone(std::chrono::milliseconds timeout = std::chrono::milliseconds::max());
    /// Counts an ending that runs outside the pools while the answer lives (an object whose own threads finish
    /// their work before it ends), so that waitForDone awaits it too.
    std::shared_ptr<void> endingOutside();

private:
    void end(bool runSteps);

    mutable std::mutex mutex_;
    std::array<std::unique_ptr<WorkPool>, 5> pools_;
    std::vector<std::function<void()>> steps_;
    bool shutDown_ = false;
    std::condition_variable outsideEnded_;
    std::size_t endingOutside_ = 0;
};

/// The shared registry's run().
template <class Work> auto runInBackground(BackgroundPool which, Work&& work, std::stop_token stop = {}) {
    return BackgroundWork::shared().run(which, std::forward<Work>(work), std::move(stop));
}

/// Work of one kind on a named pool, cancelled and awaited together (Qt Creator's future synchroniser).
class BackgroundGroup {
public:
    explicit BackgroundGroup(BackgroundPool pool, BackgroundWork& registry = BackgroundWork::shared());
    /// Waits for the group's work.
    ~BackgroundGroup();
    BackgroundGroup(const BackgroundGroup&) = delete;
    BackgroundGroup& operator=(const BackgroundGroup&) = delete;

    /// Runs `work` (which may take the group's std::stop_token); its result is dropped. Refused work (after
    /// shutdown) never runs.
    template <class Work> void start(Work&& work) {
        auto tracked = std::make_shared<Outstanding>(state_);
        (void)registry_.run(
            pool_,
            [tracked, work = std::forward<Work>(work)](std::stop_token stop) mutable {
                if constexpr (std::is_invocable_v<Work&, std::stop_token>) {
                    work(std::move(stop));
                } else {
                    (void)stop;
                    work();
                }
            },
            state_->token());
    }
    /// Work not yet started never starts and running work sees a stop request; work started later runs.
    void cancel();
    /// Returns when every work started so far has ended or been cancelled.
    void waitForDone();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t outstanding = 0;
        std::stop_source stop;
        std::stop_token token() {
            std::lock_guard lock(mutex);
            return stop.get_token();
        }
    };
    // Counts a work from its start until the pool lets go of it, run or cancelled.
    struct Outstanding {
        explicit Outstanding(std::shared_ptr<State> state);
        ~Outstanding();
        Outstanding(const Outstanding&) = delete;
        Outstanding& operator=(const Outstanding&) = delete;
        std::shared_ptr<State> state;
    };

    BackgroundWork& registry_;
    BackgroundPool pool_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace quorvel
