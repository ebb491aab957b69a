#pragma once

// The one notion of "the main thread", for the engine and the plug-in alike: the thread that started the process,
// which is the Qt application's GUI thread. Staging, writing and the staging symbol of debug texts belong to it, and
// the entry points the host or the interface calls assert it:
//
//     QUORVEL_ASSERT_MAIN_THREAD();      // stops the program, naming this place, when called from elsewhere
//
// Tests install another answer (installChecker) for as long as they need it.

#include <functional>

#include "foundation/Hook.hpp"
#include "foundation/Precondition.hpp"

namespace quorvel {

class MainThread {
public:
    using Checker = std::function<bool()>;

    /// Whether the calling thread is the main thread.
    static bool isCurrent();

    /// Answers isCurrent() with `checker` while the installation lasts (tests).
    [[nodiscard]] static HookInstallation installChecker(Checker checker);

    /// While one lives, the calling thread counts as the main thread: for work on a tree that no other thread
    /// holds (a private copy staged and written on a worker). Scopes nest; each ends on the thread that made it.
    class Confinement {
    public:
        Confinement();
        Confinement(const Confinement&) = delete;
        Confinement& operator=(const Confinement&) = delete;
        ~Confinement();
    };
};

/// Whether the caller runs on the main thread.
inline bool isMainThread() {
    return MainThread::isCurrent();
}

} // namespace quorvel

/// Stops the program, naming the place, when the caller is not on the main thread, in every build type.
#define QUORVEL_ASSERT_MAIN_THREAD() QUORVEL_PRECONDITION(::quorvel::isMainThread(), "runs on the main thread")
