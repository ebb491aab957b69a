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
        // Work not started is cancelled (it never runs), work running is awaited.
        BackgroundWork::shared().addShutdownStep([made] {
            std::vector<QFuture<void>> futures;
            {
                auto& state = tracked();
                std::lock_guard lock(state.mutex);
                state.shutDown = true;
                futures.swap(state.futures);
            }
            for (auto& future : futures) {
                future.cancel();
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
