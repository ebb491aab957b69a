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

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/CancellationError.hpp"

namespace quorvel {

class WorkPool {
public:
    /// The parsing pool of the shared BackgroundWork registry: one thread per core, at least two.
    static WorkPool& shared();

    explicit WorkPool(std::size_t threadCount);
    /// Work not yet started fails with CancellationError; running work is awaited.
    ~WorkPool();
    /// Ends the pool early, as the destructor does, and asks running work to stop through its token; work
    /// submitted afterwards fails at once with CancellationError. Idempotent; not from a thread of this pool.
    void shutdown();
    bool isShutDown() const;
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    /// Runs `work` on a pool thread; the future holds its result or exception, or CancellationError when
    /// `stop` was requested (or the pool ended) before it started.
    template <class Work> auto submit(Work&& work, std::stop_token stop = {}) {
        using Callable = std::decay_t<Work>;
        using Result = decltype(invokeWork(std::declval<Callable&>(), std::stop_token{}));
        struct Job {
            explicit Job(Callable&& w) : work(std::move(w)) {}
            Callable work;
            std::stop_token stop;
            std::promise<Result> promise;
            // The caller's stop request or the pool's shutdown, whichever comes first, stops the work.
            std::stop_source joined;
            std::optional<std::stop_callback<RequestStop>> fromCaller, fromPool;
        };
        auto job = std::make_shared<Job>(Callable(std::forward<Work>(work)));
        job->fromCaller.emplace(stop, RequestStop{job->joined});
        job->fromPool.emplace(endingStop_.get_token(), RequestStop{job->joined});
        job->stop = job->joined.get_token();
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
    /// True on a thread of this pool.
    bool isCurrent() const;
    /// The work running now.
    std::size_t activeCount() const;
    /// Waits until no work is queued or running, at most `timeout`; true when none is.
    bool waitForDone(std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

private:
    struct RequestStop {
        std::stop_source target;
        void operator()() { target.request_stop(); }
    };

    template <class Callable> static decltype(auto) invokeWork(Callable& work, std::stop_token stop) {
        if constexpr (std::is_invocable_v<Callable&, std::stop_token>) {
            return std::invoke(work, std::move(stop));
        } else {
            (void)stop;
            return std::invoke(work);
        }
    }

    void enqueue(std::function<void(bool poolEnding)> job);
    void end(bool stopRunningWork);
    void work();

    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    std::stop_source endingStop_;
    std::deque<std::function<void(bool)>> queue_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> threadIDs_; // set by the constructor: joined threads_ no longer tell their ids
};

} // namespace quorvel
