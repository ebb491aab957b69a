#pragma once

// The queue of one repository's operations: reads run side by side, a write runs alone.
//
//     OperationQueue<git::Repository> queue(openHandle, 4);
//     QFuture<Status> status = queue.read([](git::Repository& repository) { return repository.status(); });
//     queue.write([](git::Repository& repository) { repository.index().write(); }).waitForFinished();
//
// Operations start in the order they were added. A read starts when no write runs; a write starts when every
// operation added before it has finished, and nothing added after it starts before it has finished.
//
// Each running operation has a handle of its own (libgit2 allows one thread per repository handle): idle
// handles are reused by later reads, a write gets a freshly opened one, and after a write every older handle
// is dropped, so no handle keeps an index or object cache from before the write.
//
// An operation that adds a read to its own queue (on its own thread) gets it run at once with its own handle,
// since waiting in line could wait for ever behind a write added meanwhile. Adding a write from inside an
// operation of the same queue is a programming error and throws std::logic_error.
//
// Cancelling an operation's future (QFuture::cancel) before it starts skips its body, and the future holds
// CancellationError; a running body notices it at its own checkCancellation() calls.
//
// The queue runs operations on threads of its own and joins them: when it is destroyed, each of them has ended
// entirely, its thread-exit clean-up included. A QThreadPool (Qt 6.4) returns from waitForDone while its threads
// are still ending, and one still ending when the program exits never releases Qt's data for it.

#include <QFuture>
#include <QPromise>

#include "foundation/CancellationError.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel {

template <class Handle> class OperationQueue {
public:
    /// Opens a handle; `forWrite` is true when it must see the repository's state as it is now on disk.
    using HandleSource = std::function<std::shared_ptr<Handle>(bool forWrite)>;

    /// A thread idle for `idleExpiry` ends.
    OperationQueue(HandleSource source, int maximumThreadCount,
                   std::chrono::milliseconds idleExpiry = std::chrono::seconds(30))
        : source_(std::move(source)), maximumThreadCount_(std::max(1, maximumThreadCount)), idleExpiry_(idleExpiry) {}
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;
    /// Waits for every operation added before, then for the end of the queue's threads.
    ~OperationQueue() {
        waitUntilIdle();
        std::list<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            threads = std::move(threads_);
        }
        workAdded_.notify_all();
        for (auto& thread : threads) {
            thread.join();
        }
    }

    /// Adds a read; its future holds the body's value or exception.
    template <class Body> auto read(Body&& body) { return add(false, std::forward<Body>(body)); }
    /// Adds a write (a barrier).
    template <class Body> auto write(Body&& body) { return add(true, std::forward<Body>(body)); }

    /// Blocks until no operation is waiting or running.
    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return isIdle(); });
    }

    /// When an operation is waiting or running, calls `then` on the thread of the last of them to end and answers
    /// true; answers false, never calling it, when none is. For an owner that must not wait for them (the GUI thread).
    bool callAfterOperations(std::function<void()> then) {
        std::lock_guard lock(mutex_);
        if (isIdle()) {
            return false;
        }
        idleCallbacks_.push_back(std::move(then));
        return true;
    }

    /// Each operation added from now on holds what `track` answers until it has ended and released what it holds, so
    /// that an owner waiting for the process's background work waits for the queue's too.
    void trackOperations(std::function<std::shared_ptr<void>()> track) {
        std::lock_guard lock(mutex_);
        track_ = std::move(track);
    }

    /// Whether the calling thread runs an operation of this queue.
    bool isRunningOperation() const { return current() != nullptr; }

    /// Throws CancellationError when the future of the operation running on the calling thread (of any queue)
    /// was cancelled; does nothing outside an operation.
    static void checkCancellation() {
        const auto& running = runningOnThisThread();
        if (!running.empty() && running.back().isCanceled && running.back().isCanceled()) {
            throw CancellationError();
        }
    }

    /// Handles opened so far (for tests of the handle discipline).
    std::uint64_t openedHandleCount() const {
        std::lock_guard lock(mutex_);
        return openedHandles_;
    }

private:
    struct Job {
        std::shared_ptr<void> tracked; // first, so released after everything the operation holds
        bool barrier;
        std::function<void(Handle&)> run;
        std::function<void(std::exception_ptr)> fail; // when no handle could be opened
        std::function<bool()> isCanceled;
    };
    struct Running {
        const OperationQueue* queue;
        Handle* handle;
        bool barrier;
        std::function<bool()> isCanceled;
    };
    struct PooledHandle {
        std::shared_ptr<Handle> handle;
        std::uint64_t generation = 0;
    };

    static std::vector<Running>& runningOnThisThread() {
        thread_local std::vector<Running> running;
        return running;
    }
    const Running* current() const {
        const auto& running = runningOnThisThread();
        for (auto it = running.rbegin(); it != running.rend(); ++it) {
            if (it->queue == this) {
                return &*it;
            }
        }
        return nullptr;
    }

    template <class Body> auto add(bool barrier, Body&& body) {
        using Result = std::invoke_result_t<Body&, Handle&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        auto job = [promise, body = std::forward<Body>(body)](Handle& handle) mutable {
            try {
                if (promise->isCanceled()) {
                    throw CancellationError();
                }
                if constexpr (std::is_void_v<Result>) {
                    body(handle);
                } else {
                    promise->addResult(body(handle));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        };
        auto fail = [promise](std::exception_ptr error) {
            promise->setException(std::move(error));
            promise->finish();
        };
        if (const Running* running = current()) {
            if (barrier && !running->barrier) {
                throw std::logic_error("a write cannot be awaited inside a read of the same repository");
            }
            job(*running->handle);
            return future;
        }
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(Job{track_ ? track_() : nullptr, barrier, std::move(job), std::move(fail),
                                   [promise] { return promise->isCanceled(); }});
            startReadyJobs();
        }
        return future;
    }

    // Under the lock: starts what the discipline allows, from the front of the line.
    void startReadyJobs() {
        while (!pending_.empty() && !writeRunning_) {
            Job& next = pending_.front();
            if (next.barrier) {
                if (runningReads_ > 0) {
                    return;
                }
                writeRunning_ = true;
            } else {
                ++runningReads_;
            }
            start(std::move(next));
            pending_.pop_front();
        }
    }

    // Under the lock: hands a started job to an idle thread, or to a new one while there are fewer than allowed;
    // otherwise a busy thread takes it when its operation ends.
    void start(Job job) {
        ++unfinishedJobs_;
        ready_.push_back(std::move(job));
        if (ready_.size() <= static_cast<std::size_t>(idleThreads_)) {
            workAdded_.notify_one();
            return;
        }
        if (threadCount_ >= maximumThreadCount_) {
            return;
        }
        try {
            threads_.emplace_back([this] { work(); });
            ++threadCount_;
        } catch (const std::system_error&) {
            if (threadCount_ > 0) {
                return; // a running thread takes it later
            }
            // No thread can run it: it fails instead of waiting for ever.
            Job failed = std::move(ready_.back());
            ready_.pop_back();
            --unfinishedJobs_;
            if (failed.barrier) {
                writeRunning_ = false;
            } else {
                --runningReads_;
            }
            failed.fail(std::current_exception());
            if (isIdle()) {
                idle_.notify_all();
            }
        }
    }

    // A thread of the queue: runs started jobs, and ends when the queue ends or after a while without work.
    void work() {
        joinEndedThreads();
        std::unique_lock lock(mutex_);
        while (true) {
            if (!ready_.empty()) {
                {
                    Job job = std::move(ready_.front());
                    ready_.pop_front();
                    lock.unlock();
                    run(std::move(job));
                }
                lock.lock();
                // Counted only now: the job's captures and any dropped handle are gone when the queue is idle.
                --unfinishedJobs_;
                if (isIdle()) {
                    idle_.notify_all();
                    if (!idleCallbacks_.empty()) {
                        auto callbacks = std::move(idleCallbacks_);
                        idleCallbacks_.clear();
                        lock.unlock();
                        for (auto& callback : callbacks) {
                            callback();
                        }
                        callbacks.clear();
                        lock.lock();
                    }
                }
                continue;
            }
            if (stopping_) {
                break;
            }
            ++idleThreads_;
            const bool hasWork = workAdded_.wait_for(lock, idleExpiry_, [&] { return !ready_.empty() || stopping_; });
            --idleThreads_;
            if (!hasWork) {
                break;
            }
        }
        --threadCount_;
        endedThreads_.push_back(std::this_thread::get_id());
    }

    // Joins the threads that ended, on a new thread of the queue: one that adds work (the GUI thread) never waits for
    // a thread's exit. Taken out under the lock, which an ended thread held for the last time when it listed itself.
    void joinEndedThreads() {
        std::list<std::thread> ended;
        {
            std::lock_guard lock(mutex_);
            for (const auto id : endedThreads_) {
                const auto found = std::find_if(threads_.begin(), threads_.end(),
                                                [id](const std::thread& thread) { return thread.get_id() == id; });
                if (found != threads_.end()) {
                    ended.splice(ended.end(), threads_, found);
                }
            }
            endedThreads_.clear();
        }
        for (auto& thread : ended) {
            thread.join();
        }
    }

    void run(Job job) {
        const bool barrier = job.barrier;
        PooledHandle handle = perform(std::move(job));
        finish(std::move(handle), barrier);
    }

    // Takes the job by value so that its captures are released before the queue hears that it has finished.
    PooledHandle perform(Job job) {
        PooledHandle handle;
        try {
            handle = checkOut(job.barrier);
        } catch (...) {
            job.fail(std::current_exception());
            return handle;
        }
        auto& running = runningOnThisThread();
        running.push_back({this, handle.handle.get(), job.barrier, job.isCanceled});
        job.run(*handle.handle);
        running.pop_back();
        return handle;
    }

    bool isIdle() const { return pending_.empty() && unfinishedJobs_ == 0; }

    PooledHandle checkOut(bool barrier) {
        {
            std::lock_guard lock(mutex_);
            if (!barrier && !idleHandles_.empty()) {
                PooledHandle handle = std::move(idleHandles_.back());
                idleHandles_.pop_back();
                return handle;
            }
            ++openedHandles_;
        }
        const std::uint64_t generation = this->generation();
        return {source_(barrier), generation};
    }

    std::uint64_t generation() {
        std::lock_guard lock(mutex_);
        return generation_;
    }

    void finish(PooledHandle handle, bool barrier) {
        std::shared_ptr<Handle> dropped;
        {
            std::lock_guard lock(mutex_);
            if (barrier) {
                // Every handle opened before the write may hold state from before it; the write's own is current.
                ++generation_;
                idleHandles_.clear();
                handle.generation = generation_;
                writeRunning_ = false;
            } else {
                --runningReads_;
            }
            if (handle.handle && handle.generation == generation_) {
                idleHandles_.push_back(std::move(handle));
            } else {
                dropped = std::move(handle.handle);
            }
            startReadyJobs();
        }
    }

    const HandleSource source_;
    const int maximumThreadCount_;
    const std::chrono::milliseconds idleExpiry_;
    std::function<std::shared_ptr<void>()> track_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::condition_variable workAdded_;
    std::deque<Job> pending_;
    std::deque<Job> ready_;  // started, waiting for a thread
    int unfinishedJobs_ = 0; // started and not yet done with
    std::list<std::thread> threads_;
    std::vector<std::thread::id> endedThreads_;
    int threadCount_ = 0;
    int idleThreads_ = 0;
    bool stopping_ = false;
    int runningReads_ = 0;
    bool writeRunning_ = false;
    std::vector<PooledHandle> idleHandles_;
    std::vector<std::function<void()>> idleCallbacks_;
    std::uint64_t generation_ = 0;
    std::uint64_t openedHandles_ = 0;
};

} // namespace quorvel
