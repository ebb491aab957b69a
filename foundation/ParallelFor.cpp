#include "foundation/ParallelFor.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <sched.h>

#include "foundation/BackgroundWork.hpp"
#include "foundation/WorkPool.hpp"

namespace quorvel {

namespace {

// One call's indices, claimed one at a time by the caller and the helpers that start before it has ended.
struct ParallelLoop {
    ParallelLoop(std::size_t count, const std::function<void(std::size_t)>& body) : count(count), body(&body) {}

    const std::size_t count;
    const std::function<void(std::size_t)>* body; // valid while the caller waits, so only for counted helpers
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t helping = 0;
    bool ended = false; // the caller ran out of indices: a helper starting now finds nothing and must not start
    std::exception_ptr error;

    void work() {
        for (auto index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
            try {
                (*body)(index);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!error) {
                    error = std::current_exception();
                }
                next.store(count);
            }
        }
    }

    void help() {
        {
            const std::lock_guard lock(mutex);
            if (ended) {
                return;
            }
            ++helping;
        }
        work();
        const std::lock_guard lock(mutex);
        if (--helping == 0) {
            idle.notify_all();
        }
    }
};

} // namespace

void parallelFor(WorkPool& pool, std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count == 0) {
        return;
    }
    auto loop = std::make_shared<ParallelLoop>(count, body);
    const std::size_t helpers = std::min({count - 1, pool.threadCount(), usableCores() - 1});
    for (std::size_t helper = 0; helper < helpers; ++helper) {
        // Not awaited: a helper the pool starts late, or refuses after its shutdown, leaves its share to the caller.
        (void)pool.submit([loop] { loop->help(); });
    }
    loop->work();
    std::unique_lock lock(loop->mutex);
    loop->ended = true;
    loop->idle.wait(lock, [&] { return loop->helping == 0; });
    if (loop->error) {
        std::rethrow_exception(loop->error);
    }
}

void parallelFor(BackgroundPool pool, std::size_t count, const std::function<void(std::size_t)>& body) {
    parallelFor(BackgroundWork::shared().pool(pool), count, body);
}

std::size_t usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace quorvel
