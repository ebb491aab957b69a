#include "Quorvel/platform/BackgroundThreads.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include <QThread>

namespace quorvel::qt {

namespace {

struct Tracked {
    std::mutex mutex;
    std::vector<QFuture<void>> futures;
    bool shutDown = false;
};

Tracked& tracked() {
    static auto* state = new Tracked; // used by work that may end after static destruction began
    return *state;
}

int qtThreadCount(BackgroundPool pool) {
    const int cores = std::max(1, QThread::idealThreadCount());
    return pool == BackgroundPool::indexing ? std::max(1, cores / 2) : std::max(2, cores);
}

} // namespace

QThreadPool& backgroundThreads(BackgroundPool pool) {
    static const std::array<QThreadPool*, 4> pools = [] {
        std::array<QThreadPool*, 4> made{};
        for (std::size_t index = 0; index < made.size(); ++index) {
            const auto pool = static_cast<BackgroundPool>(index);
            // The Git pool's Qt work keeps Qt's own pool, which test programs and Qt's helpers already drain.
            if (pool == BackgroundPool::git) {
                made[index] = QThreadPool::globalInstance();
                continue;
            }
            made[index] = new QThreadPool;
            made[index]->setMaxThreadCount(qtThreadCount(pool));
        }
        // Every piece of work still queued or running is awaited, never cancelled: code awaiting its future (a
        // coroutine resumed on the main thread) reads its result, and a cancelled future has none. Later work is
        // refused.
        BackgroundWork::shared().addShutdownStep([made] {
            {
                auto& state = tracked();
                std::lock_guard lock(state.mutex);
                state.shutDown = true;
                state.futures.clear();
            }
            for (auto* pool : made) {
                if (pool) {
                    pool->waitForDone();
                }
            }
        });
        return made;
    }();
    return *pools[static_cast<std::size_t>(pool)];
}

bool track(const QFuture<void>& future) {
    auto& state = tracked();
    std::unique_lock lock(state.mutex);
    if (state.shutDown) {
        lock.unlock();
        QFuture<void>(future).cancel();
        return false;
    }
    std::erase_if(state.futures, [](const QFuture<void>& kept) { return kept.isFinished(); });
    state.futures.push_back(future);
    return true;
}

} // namespace quorvel::qt
