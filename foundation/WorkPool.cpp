#include "foundation/WorkPool.hpp"

#include <algorithm>

namespace quorvel {

WorkPool& WorkPool::shared() {
    static WorkPool pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

WorkPool::WorkPool(std::size_t threadCount) {
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < std::max<std::size_t>(threadCount, 1); ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

WorkPool::~WorkPool() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    available_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void WorkPool::enqueue(std::function<void(bool)> job) {
    {
        std::lock_guard lock(mutex_);
        if (!ending_) {
            queue_.push_back(std::move(job));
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
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            ending = ending_;
        }
        job(ending);
    }
}

} // namespace quorvel
