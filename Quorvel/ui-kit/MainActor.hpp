#pragma once

// The main actor is the Qt application's thread: isMainThread() and QUORVEL_ASSERT_MAIN_THREAD (the engine's one
// notion of it, diff-tree/MainThread.hpp) tell and check it.

#include <functional>

#include "diff-tree/MainThread.hpp"

namespace quorvel {

/// Runs the work at once on the main thread (it has finished on return); from any other thread, queues it to
/// the main thread and returns without waiting. Either way the work, and what it captured, ends on the main thread
/// once it has run.
void runOnMainActor(std::function<void()> work);

} // namespace quorvel
