/*
 * Runs the items of a loop on the calling thread and on a process-wide set of detached threads.
 * parallelFor queues the same loop once per helper, then claims items itself; a claim is one
 * atomic increment, so each index goes to one thread. The caller then sleeps until the finished
 * count reaches the item count.
 */
#include "plist/WorkPool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::detail {

namespace {

/// One parallel loop: items are claimed through `next`; `finished` counts the items done.
struct Loop {
    std::size_t count;
    // Borrowed from the caller of parallelFor. A helper that takes the loop from the queue late
    // finds next at or past count and does not follow this pointer.
    const std::function<void(std::size_t)>* body;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::mutex lock;
    std::condition_variable allDone;

    /// Works through unclaimed items; true when it finished the last one.
    void work() {
        std::size_t done = 0;
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            (*body)(i);
            ++done;
        }
        // With 5 items, a thread that did 3 after another had added 2 gets 2 back, and 2 + 3 ends
        // the loop.
        if (done > 0 && finished.fetch_add(done, std::memory_order_acq_rel) + done == count) {
            // Taking the lock keeps the notification from falling between the waiter's check of
            // the count and its sleep, where it would be lost.
            std::lock_guard guard(lock);
            allDone.notify_all();
        }
    }
};

class Pool {
public:
    Pool() {
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency()) - 1;
        for (unsigned i = 0; i < threads; ++i) {
            std::thread([this] { run(); }).detach();
        }
        threadCount_ = threads;
    }

    unsigned threadCount() const noexcept { return threadCount_; }

    void post(std::shared_ptr<Loop> loop, unsigned helpers) {
        {
            std::lock_guard guard(lock_);
            for (unsigned i = 0; i < helpers; ++i) {
                queue_.push_back(loop);
            }
        }
        wake_.notify_all();
    }

private:
    [[noreturn]] void run() {
        while (true) {
            std::shared_ptr<Loop> loop;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [&] { return !queue_.empty(); });
                loop = std::move(queue_.front());
                queue_.pop_front();
            }
            loop->work();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Loop>> queue_;
    unsigned threadCount_ = 0;
};

Pool& pool() {
    // Never destroyed: its detached threads may still wait on it while the process exits.
    static Pool* instance = new Pool();
    return *instance;
}

} // namespace

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count == 0) {
        return;
    }
    auto loop = std::make_shared<Loop>();
    loop->count = count;
    loop->body = &body;
    // The caller takes a share, so 3 items want at most 2 helpers, and a single item posts
    // nothing.
    const auto helpers = static_cast<unsigned>(std::min<std::size_t>(pool().threadCount(), count - 1));
    if (helpers > 0) {
        pool().post(loop, helpers);
    }
    loop->work();
    std::unique_lock guard(loop->lock);
    loop->allDone.wait(guard, [&] { return loop->finished.load(std::memory_order_acquire) == count; });
}

} // namespace quorvel::detail
