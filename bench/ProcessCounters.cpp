/*
 * Turns kernel totals for the whole process into plain numbers, keeping no state between calls.
 */
#include "bench/ProcessCounters.hpp"

#include <sys/resource.h>
#include <time.h>

namespace quorvel::bench {

double processorSecondsSoFar() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long pageFaultsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Adds faults served without disk access and those needing it.
    return usage.ru_minflt + usage.ru_majflt;
}

} // namespace quorvel::bench
