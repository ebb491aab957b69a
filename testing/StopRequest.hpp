#pragma once

// Work a test hands to a pool that must run until it is asked to stop, without polling on a clock.
//
//     pool.submit([](std::stop_token token) { quorvel::testing::waitForStopRequest(token); return 7; }, stop);

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace quorvel::testing {

/// Blocks until a stop is requested through `token`; at once when it already was.
inline void waitForStopRequest(const std::stop_token& token) {
    std::mutex mutex;
    std::condition_variable_any requested;
    std::unique_lock lock(mutex);
    requested.wait(lock, token, [] { return false; });
}

} // namespace quorvel::testing
