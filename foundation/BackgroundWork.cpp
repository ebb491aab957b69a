/*
 * Keeps one lazily created worker pool per kind of background work, and ends them all together.
 * The first ending marks the registry as shut down under its lock, then runs the registered steps
 * and shuts the pools down with the lock released. Waiting covers the started pools first, then
 * endings counted outside them. Groups keep their own count of outstanding work and a replaceable
 * stop source in shared state.
 */
#include "foundation/BackgroundWork.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace quorvel {

namespace {

std::size_t backgroundThreadCount(BackgroundPool which) {
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    switch (which) {
    case BackgroundPool::git:
        // HEAD loads wait for the coordinator and the parsing pool; a few at a time keep those from starving.
        return 4;
    case BackgroundPool::indexing:
        // With 8 cores this gives 4 threads; with one core the division gives 0, which is raised
        // to 1.
        return std::max<std::size_t>(1, cores / 2);
    case BackgroundPool::exporting:
    case BackgroundPool::parsing:
        return std::max<std::size_t>(2, cores);
    case BackgroundPool::pictures:
        // Each waits for a network answer, not for the processor.
        return 4;
    }
    return 1;
}

} // namespace

BackgroundWork& BackgroundWork::shared() {
    static BackgroundWork registry;
    return registry;
}

BackgroundWork::BackgroundWork() = default;

BackgroundWork::~BackgroundWork() {
    end(false);
}

WorkPool& BackgroundWork::pool(BackgroundPool which) {
    std::lock_guard lock(mutex_);
    auto& pool = pools_[static_cast<std::size_t>(which)];
    if (!pool) {
        // A pool first requested after shutdown is still created, so the caller gets a valid
        // reference, but it is ended before anyone can use it.
        pool = std::make_unique<WorkPool>(shutDown_ ? 1 : backgroundThreadCount(which));
        if (shutDown_) {
            pool->shutdown();
        }
    }
    return *pool;
}

void BackgroundWork::addShutdownStep(std::function<void()> step) {
    {
        std::lock_guard lock(mutex_);
        if (!shutDown_) {
            steps_.push_back(std::move(step));
            return;
        }
    }
    // Too late to register, so the step runs now on the caller's thread, outside the lock, and may
    // itself use the registry.
    step();
}

void BackgroundWork::shutdown() {
    end(true);
}

void BackgroundWork::shutdownServing(const std::function<void()>& serve, const std::function<void()>& wake) {
    std::atomic<bool> ended = false;
    std::thread ending([this, &ended, &wake] {
        shutdown();
        // Endings outside the pools may still hand their last references to the serving thread.
        waitForDone();
        // The flag must be set before wake, so that a serve call returning because of it finds the
        // loop finished.
        ended = true;
        wake();
    });
    while (!ended) {
        serve();
    }
    ending.join();
}

void BackgroundWork::end(bool runSteps) {
    std::vector<std::function<void()>> steps;
    std::vector<WorkPool*> started;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) {
            return;
        }
        shutDown_ = true;
        steps.swap(steps_);
        for (auto& pool : pools_) {
            if (pool) {
                started.push_back(pool.get());
            }
        }
    }
    // Last registered runs first. The destructor passes false, which drops the steps unrun.
    for (auto step = steps.rbegin(); runSteps && step != steps.rend(); ++step) {
        (*step)();
    }
    // The pools are kept, ended: references handed out stay valid and refuse work.
    for (auto* pool : started) {
        pool->shutdown();
    }
}

bool BackgroundWork::isShutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
}

bool BackgroundWork::waitForDone(std::chrono::milliseconds timeout) {
    std::vector<WorkPool*> started;
    {
        std::lock_guard lock(mutex_);
        for (auto& pool : pools_) {
            if (pool) {
                started.push_back(pool.get());
            }
        }
    }
    if (!std::all_of(started.begin(), started.end(),
                     [timeout](WorkPool* pool) { return pool->waitForDone(timeout); })) {
        return false;
    }
    std::unique_lock lock(mutex_);
    const auto ended = [this] { return endingOutside_ == 0; };
    // Handled apart because wait_for adds the timeout to the current time, which would overflow
    // for the maximum.
    if (timeout == std::chrono::milliseconds::max()) {
        outsideEnded_.wait(lock, ended);
        return true;
    }
    return outsideEnded_.wait_for(lock, timeout, ended);
}

std::shared_ptr<void> BackgroundWork::endingOutside() {
    {
        std::lock_guard lock(mutex_);
        ++endingOutside_;
    }
    // The pointer owns nothing: its deleter lowers the count when the last copy goes, so the
    // registry must outlive every copy.
    return std::shared_ptr<void>(this, [](BackgroundWork* registry) {
        std::lock_guard lock(registry->mutex_);
        if (--registry->endingOutside_ == 0) {
            registry->outsideEnded_.notify_all();
        }
    });
}

BackgroundGroup::Outstanding::Outstanding(std::shared_ptr<State> tracked) : state(std::move(tracked)) {
    std::lock_guard lock(state->mutex);
    ++state->outstanding;
}

BackgroundGroup::Outstanding::~Outstanding() {
    std::lock_guard lock(state->mutex);
    if (--state->outstanding == 0) {
        state->idle.notify_all();
    }
}

BackgroundGroup::BackgroundGroup(BackgroundPool pool, BackgroundWork& registry) : registry_(registry), pool_(pool) {}

// Waits for outstanding work without requesting a stop; call cancel first to shorten it.
BackgroundGroup::~BackgroundGroup() {
    waitForDone();
}

void BackgroundGroup::cancel() {
    std::lock_guard lock(state_->mutex);
    state_->stop.request_stop();
    // A stopped source stays stopped, so a new one lets the group be used again.
    state_->stop = std::stop_source();
}

void BackgroundGroup::waitForDone() {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->outstanding == 0; });
}

} // namespace quorvel
