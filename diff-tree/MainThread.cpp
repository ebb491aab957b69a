#include "diff-tree/MainThread.hpp"

#include <memory>
#include <thread>

namespace quorvel {

namespace {

// Dynamic initialisation of this object file runs before main, on the thread that starts the process.
const std::thread::id processThread = std::this_thread::get_id();

thread_local int mainThreadConfinements = 0;

Hook<const MainThread::Checker>& installedChecker() {
    static Hook<const MainThread::Checker> hook;
    return hook;
}

} // namespace

bool MainThread::isCurrent() {
    if (mainThreadConfinements > 0) {
        return true;
    }
    const auto checker = installedChecker().get();
    return checker && *checker ? (*checker)() : std::this_thread::get_id() == processThread;
}

HookInstallation MainThread::installChecker(Checker checker) {
    return installedChecker().install(std::make_shared<const Checker>(std::move(checker)));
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
