#pragma once

// What this process has spent so far, read before and after a piece of work:
//
//     const double before = processorSecondsSoFar();
//     work();
//     const double spent = processorSecondsSoFar() - before;

namespace quorvel::bench {

/// The processor seconds of this process so far: user and system time of all its threads.
double processorSecondsSoFar();

/// The page faults of this process so far (pages brought in ahead by a system call count too).
long pageFaultsSoFar();

} // namespace quorvel::bench
