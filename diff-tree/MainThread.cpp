#include "diff-tree/MainThread.hpp"

#include <memory>
#include <mutex>
#include <thread>

namespace quorvel {

namespace {

// Dynamic initialisation of this object file runs before main, on the thread that starts the process.
const std::thread::id processThread = std::this_thread::get_id();

struct CheckerStore {
    std::mutex mutex;
    std::shared_ptr<const MainThread::Checker> checker;
};

thread_local int mainThreadConfinements = 0;

CheckerStore& store() {
    static CheckerStore instance;
    return instance;
}

} // namespace

bool MainThread::isCurrent() {
    if (mainThreadConfinements > 0) {
        return true;
    }
    auto& s = store();
    std::shared_ptr<const Checker> checker;
    {
        std::lock_guard lock(s.mutex);
        checker = s.checker;
    }
    return checker ? (*checker)() : std::this_thread::get_id() == processThread;
}

void MainThread::setChecker(Checker checker) {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    s.checker = checker ? std::make_shared<const Checker>(std::move(checker)) : nullptr;
}

} // namespace quorvel

namespace quorvel {

MainThread::Confinement::Confinement() {
    ++mainThreadConfinements;
}

MainThread::Confinement::~Confinement() {
    --mainThreadConfinements;
}

} // namespace quorvel
