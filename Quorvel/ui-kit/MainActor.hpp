#pragma once

// The main actor is the Qt application's thread.

#include <functional>

namespace quorvel {

/// Runs the work at once on the main thread (it has finished on return); from any other thread, queues it to
/// the main thread and returns without waiting.
void runOnMainActor(std::function<void()> work);

/// Whether the caller runs on the application's thread: the engine's one notion of it (MainThread).
bool isMainThread();

} // namespace quorvel
