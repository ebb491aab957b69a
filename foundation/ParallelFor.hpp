#pragma once

// The engine's one parallel loop: a body for every index below a count, on the calling thread and on idle threads
// of a named pool, returning once all have run.
//
//     parallelFor(BackgroundPool::parsing, glyphs.size(), [&](std::size_t index) { digest(*glyphs[index]); });
//
// The caller takes part: it works through the indices itself and never waits for a helper the pool has not
// started, so a loop called from a thread of any pool, its own included, and loops nested in a body finish even
// when every thread of the pool is busy. A body must not wait for other work of the pool.

#include <cstddef>
#include <functional>

namespace quorvel {

class WorkPool;
enum class BackgroundPool;

/// Runs body(i) for every i below `count` (see above). The first exception a body throws stops the indices not
/// yet begun and reaches the caller once every running body has ended.
void parallelFor(WorkPool& pool, std::size_t count, const std::function<void(std::size_t)>& body);
/// The same on the shared registry's named pool; after its shutdown the caller runs every index itself.
void parallelFor(BackgroundPool pool, std::size_t count, const std::function<void(std::size_t)>& body);

/// The cores this process may run on (its affinity, as `taskset` sets it): more threads than that only take turns.
std::size_t usableCores();

} // namespace quorvel
