/*
 * Keeps jobs in one queue that a fixed set of threads drains, with the queue, the running count
 * and the ending flag all guarded by mutex_. A job leaves the queue and counts as running under
 * one lock, so waitForDone() cannot see it as neither. Shutdown sets the flag, requests stop,
 * wakes the threads and joins them; jobs still queued are run with true, which makes submit()'s
 * wrapper fail their futures.
 */
#include "foundation/WorkPool.hpp"

#include <algorithm>

#include "foundation/BackgroundWork.hpp"

namespace quorvel {

WorkPool& WorkPool::shared() {
    return BackgroundWork::shared().pool(BackgroundPool::parsing);
}

WorkPool::WorkPool(std::size_t threadCount) {
    threads_.reserve(threadCount);
    // A count of 0 still starts one thread, since queued work would otherwise never run.
    for (std::size_t i = 0; i < std::max<std::size_t>(threadCount, 1); ++i) {
        threads_.emplace_back([this] { work(); });
        threadIDs_.push_back(threads_.back().get_id());
    }
}

bool WorkPool::isCurrent() const {
    return std::find(threadIDs_.begin(), threadIDs_.end(), std::this_thread::get_id()) != threadIDs_.end();
}

WorkPool::~WorkPool() {
    shutdown();
}

void WorkPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    endingStop_.request_stop();
    available_.notify_all();
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

bool WorkPool::isShutDown() const {
    std::lock_guard lock(mutex_);
    return ending_;
}

std::size_t WorkPool::activeCount() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

bool WorkPool::waitForDone(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto done = [this] { return running_ == 0 && queue_.empty(); };
    // Waited for without a deadline, because adding the largest duration to the current time would
    // overflow.
    if (timeout == std::chrono::milliseconds::max()) {
        idle_.wait(lock, done);
        return true;
    }
    return idle_.wait_for(lock, timeout, done);
}

void WorkPool::enqueue(std::function<void(bool)> job) {
    {
        std::lock_guard lock(mutex_);
        if (!ending_) {
            queue_.push_back(std::move(job));
            // A moved-from function has an unspecified state; clearing it lets the test below tell
            // a queued job from a refused one.
            job = nullptr;
        }
    }
    if (job) {
        job(true); // the pool is ending: fail at once rather than never
        return;
    }
    available_.notify_one();
}

void WorkPool::work() {
    for (;;) {
        std::function<void(bool)> job;
        bool ending = false;
        {
            std::unique_lock lock(mutex_);
            available_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            // An empty queue here means the pool is ending; a thread leaves only once the queue is
            // drained.
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            ending = ending_;
            ++running_;
        }
        job(ending);
        job = nullptr; // what the work held is let go before it counts as done
        const std::lock_guard lock(mutex_);
        if (--running_ == 0 && queue_.empty()) {
            idle_.notify_all();
        }
    }
}

} // namespace quorvel
