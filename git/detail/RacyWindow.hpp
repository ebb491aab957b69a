#pragma once

// Private to git/: whether what was read from a file or folder may be kept for later, as Git treats "racily
// clean" entries: a change within the file system's clock tick of the read would leave its times as they were.
// Times with a fraction of a second show a fine clock (a tick of milliseconds); whole seconds may come from a
// clock of one or two seconds.

#include <chrono>
#include <cstdint>
#include <ctime>

namespace quorvel::git::detail {

struct RacyWindow {
    /// How long before the read both times must lie: `coarse` for whole seconds, `fine` when either time has a
    /// fraction of a second.
    std::chrono::nanoseconds coarse = std::chrono::seconds(3);
    std::chrono::nanoseconds fine = std::chrono::milliseconds(100);

    static std::int64_t nanoseconds(const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    }

    /// Whether the modification and change times (nanoseconds) lie far enough before `readAt` (CLOCK_REALTIME).
    bool settled(std::int64_t modified, std::int64_t changed, const timespec& readAt) const {
        const bool fineClock = modified % 1'000'000'000 != 0 || changed % 1'000'000'000 != 0;
        const auto before = nanoseconds(readAt) - (fineClock ? fine : coarse).count();
        return modified < before && changed < before;
    }
};

} // namespace quorvel::git::detail
