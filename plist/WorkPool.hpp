#pragma once

// A parallel loop for the structural difference, private to this layer: the elements of a parallel array are
// compared on the calling thread and on helper threads at once.
//
//     detail::parallelFor(count, [&](std::size_t i) { results[i] = compare(i); });   // returns when all are done
//
// The helpers (one fewer than the cores) start on first use and are never stopped. They stand outside the
// background-work door (foundation/BackgroundWork.hpp) on purpose: the caller works through its own loop and waits
// for the last item, so no work of a loop outlives the call, and idle helpers hold nothing to drain at quit.

#include <cstddef>
#include <functional>

namespace quorvel::detail {

/// Runs body(i) for every i below `count`, on the calling thread and on the pool's threads, and returns when all
/// have finished. The calling thread works through the items itself, so nested calls from pool threads cannot
/// wait for each other. `body` must not throw.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

} // namespace quorvel::detail
