#pragma once

// The engine's one pool of background threads. Work handed to it answers a future that, unlike std::async's,
// never blocks when dropped, and it can be cancelled before it starts:
//
//     std::stop_source stop;
//     auto parsed = WorkPool::shared().submit([text] { return PropertyList::decode(text); }, stop.get_token());
//     stop.request_stop(); // not started yet: the work never runs, parsed.get() throws CancellationError
//
// Work that takes a std::stop_token receives the same token, to check between its own steps. Work must not
// wait for other work of the same pool: with every thread waiting, the awaited work would never start.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/CancellationError.hpp"

namespace quorvel {

class WorkPool {
public:
    /// The process-wide pool: one thread per core, at least two, started on first use.
    static WorkPool& shared();

    explicit WorkPool(std::size_t threadCount);
    /// Work not yet started fails with CancellationError; running work is awaited.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    /// Runs `work` on a pool thread; the future holds its result or exception, or CancellationError when
    /// `stop` was requested (or the pool ended) before it started.
    template <class Work> auto submit(Work&& work, std::stop_token stop = {}) {
        using Callable = std::decay_t<Work>;
        using Result = decltype(invokeWork(std::declval<Callable&>(), std::stop_token{}));
        struct Job {
            Callable work;
            std::stop_token stop;
            std::promise<Result> promise;
        };
        auto job = std::make_shared<Job>(Job{Callable(std::forward<Work>(work)), std::move(stop), {}});
        auto future = job->promise.get_future();
        enqueue([job](bool poolEnding) {
            try {
                if (poolEnding || job->stop.stop_requested()) {
                    throw CancellationError();
                }
                if constexpr (std::is_void_v<Result>) {
                    invokeWork(job->work, job->stop);
                    job->promise.set_value();
                } else {
                    job->promise.set_value(invokeWork(job->work, job->stop));
                }
            } catch (...) {
                job->promise.set_exception(std::current_exception());
            }
        });
        return future;
    }

    std::size_t threadCount() const noexcept { return threads_.size(); }

private:
    template <class Callable> static decltype(auto) invokeWork(Callable& work, std::stop_token stop) {
        if constexpr (std::is_invocable_v<Callable&, std::stop_token>) {
            return std::invoke(work, std::move(stop));
        } else {
            (void)stop;
            return std::invoke(work);
        }
    }

    void enqueue(std::function<void(bool poolEnding)> job);
    void work();

    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::function<void(bool)>> queue_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

} // namespace quorvel
