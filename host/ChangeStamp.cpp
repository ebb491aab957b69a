/*
 * Issues change stamps and counts from process-wide atomics, without locks.
 */
#include "host/ChangeStamp.hpp"

#include <atomic>
#include <chrono>
#include <cmath>

namespace quorvel::host {

double ChangeStamp::now() {
    static std::atomic<double> last{0.0};
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const double wall = std::chrono::duration<double>(since).count() - referenceDateOffset;
    double previous = last.load(std::memory_order_relaxed);
    double next = 0;
    do {
        // If the clock stalls or steps back, the next representable double keeps stamps rising. A
        // failed exchange reloads previous, so next is computed again.
        next = wall > previous ? wall : std::nextafter(previous, INFINITY);
    } while (!last.compare_exchange_weak(previous, next, std::memory_order_relaxed));
    return next;
}

std::uint64_t ChangeStamp::nextCount() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace quorvel::host
