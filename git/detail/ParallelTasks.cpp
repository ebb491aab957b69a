/*
 * Spreads numbered tasks over a few threads, the caller's included; each claims its next index
 * from one shared atomic counter.
 */
#include "git/detail/ParallelTasks.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace quorvel::git::detail {

namespace {

std::size_t workerCount(std::size_t work) {
    cpu_set_t set;
    std::size_t cpus = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cpus = static_cast<std::size_t>(CPU_COUNT(&set));
    }
    // One thread, plus one per full thousand of work, within the CPUs: 2,500 gives 3 on four CPUs.
    return std::clamp<std::size_t>(std::min(cpus, work / 1000 + 1), 1, 8);
}

} // namespace

void runParallel(std::size_t count, std::size_t weight, std::atomic<bool>& failed,
                 const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (auto i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                failed = true;
            }
        }
    };
    // Declared after `next` and `work`, so the helpers are joined before what they refer to goes
    // away.
    std::vector<std::jthread> helpers;
    for (std::size_t n = 1; n < std::min(workerCount(weight), count); ++n) {
        helpers.emplace_back(work);
    }
    work();
}

} // namespace quorvel::git::detail
