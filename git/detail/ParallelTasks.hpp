#pragma once

// Private to git/: the status pass's work spread over a few threads.

#include <atomic>
#include <cstddef>
#include <functional>

namespace quorvel::git::detail {

/// Runs `task(i)` for i in [0, count) on up to `workerCount` threads, the calling one included; a task that
/// throws sets `failed`.
void runParallel(std::size_t count, std::size_t weight, std::atomic<bool>& failed,
                 const std::function<void(std::size_t)>& task);

} // namespace quorvel::git::detail
