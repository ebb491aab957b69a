#pragma once

// The one notion of "the main thread" for the diff item tree. Staging, writing and the staging symbol of debug
// texts belong to it. By default it is the thread that started the process; the Qt layer installs its own
// test (the GUI thread) with setChecker, so that every layer answers alike.

#include <functional>

namespace quorvel {

class MainThread {
public:
    using Checker = std::function<bool()>;

    /// Whether the calling thread is the main thread.
    static bool isCurrent();

    /// Replaces the test; an empty checker restores the default (the thread that started the process).
    static void setChecker(Checker checker);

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

} // namespace quorvel
