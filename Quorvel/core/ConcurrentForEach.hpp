#pragma once

// Runs a body for every index below a count on the calling thread and the global thread pool's idle threads, and
// returns once all have run; the first exception of a body stops the rest and is rethrown to the caller.
//
//     concurrentForEach(glyphs.size(), [&](std::size_t index) { digest(*glyphs[index]); });
//
// Instead of QtConcurrent's map: its kernel is handed to pooled threads, and deleted by the last of them, under
// synchronisation inside Debian's Qt, which ThreadSanitizer cannot see, so `make tsan` reported the kernel's
// own fields. Here the only hand-over through Qt is the pool's start of a task, and it is told to ThreadSanitizer;
// everything else goes through std::mutex and std::atomic, which it sees. The caller never waits for a task the
// pool has not started (the pool may be full of callers like it): the caller works through the indices itself,
// and a task that starts after the work is done does nothing.

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>

#include "foundation/ThreadHandOver.hpp"

namespace quorvel::core {

template <class Body> void concurrentForEach(std::size_t count, Body&& body) {
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t running = 0;
        bool finished = false;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    const auto work = [&shared = *shared, &body, count] {
        for (std::size_t index = shared.next++; index < count; index = shared.next++) {
            try {
                body(index);
            } catch (...) {
                const std::lock_guard lock(shared.mutex);
                if (!shared.error) {
                    shared.error = std::current_exception();
                }
                shared.next = count;
            }
        }
    };
    auto* pool = QThreadPool::globalInstance();
    const auto helpers =
        std::min<std::size_t>(count > 0 ? count - 1 : 0, static_cast<std::size_t>(std::max(0, pool->maxThreadCount())));
    // One token for every call: a task cannot read which call it belongs to before it has received the hand-over.
    static const char handOverToken = 0;
    // A task of our own, not a function that Qt's pool would store (and free) in memory it allocates after the
    // hand-over was announced.
    class Task final : public QRunnable {
    public:
        Task(std::shared_ptr<Shared> shared, std::remove_const_t<decltype(work)> work)
            : shared_(std::move(shared)), work_(std::move(work)) {}
        void run() override {
            receiveHandOver(&handOverToken);
            {
                const std::lock_guard lock(shared_->mutex);
                if (shared_->finished) {
                    return; // the work was done without this task, and its body may be gone
                }
                ++shared_->running;
            }
            work_();
            const std::lock_guard lock(shared_->mutex);
            if (--shared_->running == 0) {
                shared_->idle.notify_all();
            }
        }

    private:
        std::shared_ptr<Shared> shared_;
        std::remove_const_t<decltype(work)> work_;
    };
    for (std::size_t helper = 0; helper < helpers; ++helper) {
        auto* task = new Task(shared, work); // the pool deletes it once run
        announceHandOver(&handOverToken);
        pool->start(task);
    }
    work();
    std::unique_lock lock(shared->mutex);
    shared->finished = true;
    shared->idle.wait(lock, [&] { return shared->running == 0; });
    if (shared->error) {
        std::rethrow_exception(shared->error);
    }
}

} // namespace quorvel::core
