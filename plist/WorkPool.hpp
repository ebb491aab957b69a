#pragma once

// The background threads on which the structural difference compares the elements of a parallel array (private
// to this layer). Started once, on first use, and kept for the life of the process.

#include <cstddef>
#include <functional>

namespace quorvel::detail {

/// Runs body(i) for every i below `count`, on the calling thread and on the pool's threads, and returns when all
/// have finished. The calling thread works through the items itself, so nested calls from pool threads cannot
/// wait for each other. `body` must not throw.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

} // namespace quorvel::detail
