#include "Quorvel/platform/BackgroundThreads.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace quorvel::qt::detail {

namespace {

struct QtWork {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t outstanding = 0;
    bool shutDown = false;
};

QtWork& qtWork() {
    static auto* state = [] {
        auto* made = new QtWork; // used by work that may end after static destruction began
        // Every piece of work still queued or running is awaited, never cancelled: code awaiting its future (a
        // coroutine resumed on the main thread) reads its result, and a cancelled future has none. Later work is
        // refused.
        BackgroundWork::shared().addShutdownStep([made] {
            std::unique_lock lock(made->mutex);
            made->shutDown = true;
            made->ended.wait(lock, [made] { return made->outstanding == 0; });
        });
        return made;
    }();
    return *state;
}

} // namespace

CountedWork::CountedWork() {
    auto& state = qtWork();
    const std::lock_guard lock(state.mutex);
    counted = !state.shutDown && !BackgroundWork::shared().isShutDown();
    if (counted) {
        ++state.outstanding;
    }
}

void CountedWork::end() {
    if (!std::exchange(counted, false)) {
        return;
    }
    auto& state = qtWork();
    const std::lock_guard lock(state.mutex);
    if (--state.outstanding == 0) {
        state.ended.notify_all();
    }
}

void prepareThread() {
    thread_local bool prepared = false;
    if (prepared || !QCoreApplication::instance()) {
        return;
    }
    prepared = true;
    if (!QThread::currentThread()->eventDispatcher()) {
        QEventLoop made; // makes the thread's event dispatcher
    }
}

} // namespace quorvel::qt::detail
